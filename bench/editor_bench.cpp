// The program editor with a 10 MB program, the largest the file page opens
// for editing: opening it (the work copy made and the first page shown),
// moving to its last page, and committing an edited page back into the
// work copy. Goals: under 200 ms, 100 ms and 500 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/programeditfile.h"
#include "platform/system/cefs.h"

namespace {

const char* const kPath = "\\big.nc";

// A temporary root with the program, made once for the program.
struct BenchProgram {
  BenchProgram() {
    char tmpl[] = "/tmp/vantrel-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    plat::SetCeRoot(dir);
    std::string text;
    for (int i = 1; text.size() < 10485760 - 40; ++i)
      text +=
          "N" + std::to_string(i) + " G1 X" + std::to_string(i % 500) + ".125 Y" + std::to_string(i % 300) + "\r\n";
    text.resize(10485760);
    std::ofstream(plat::HostPath(kPath), std::ios::binary) << text;
  }
  ~BenchProgram() { std::filesystem::remove_all(dir); }
  std::string dir;
};

BenchProgram& Program() {
  static BenchProgram p;
  return p;
}

void BM_OpenFirstPage(benchmark::State& state) {
  Program();
  for (auto _ : state) {
    CProgramEditFile f;
    benchmark::DoNotOptimize(f.Open(kPath));
  }
}
BENCHMARK(BM_OpenFirstPage)->Unit(benchmark::kMillisecond);

void BM_LastPage(benchmark::State& state) {
  Program();
  CProgramEditFile f;
  f.Open(kPath);
  for (auto _ : state) {
    f.LoadPage(0);
    benchmark::DoNotOptimize(f.LoadPage(f.LastPage()));
  }
}
BENCHMARK(BM_LastPage)->Unit(benchmark::kMillisecond);

void BM_CommitPage(benchmark::State& state) {
  Program();
  CProgramEditFile f;
  f.Open(kPath);
  f.LoadPage(f.LastPage() / 2);
  const std::u16string edited = u"(edited)\n" + f.Text();
  for (auto _ : state) {
    f.MarkChanged();
    benchmark::DoNotOptimize(f.CommitPage(edited));
  }
}
BENCHMARK(BM_CommitPage)->Unit(benchmark::kMillisecond);

}  // namespace

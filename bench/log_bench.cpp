// Reporting an event: AddEvent followed by AppendToLogFile, as the 1 ms
// monitor and the workers do, on a full ring file. The file is written
// behind; the figure is what the reporter waits for. A second benchmark
// gives the writer's own time for one event (read, update, atomic write).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/datapaths.h"
#include "files/syslog.h"
#include "platform/system/cefs.h"
#include "platform/system/files.h"

namespace {

struct BenchRoot {
  BenchRoot() {
    char tmpl[] = "/tmp/vantrel-logbench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    plat::SetCeRoot(dir);
    ResetDataRootForTest();
    plat::CreateDirectory("\\硬盘2");
  }
  ~BenchRoot() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

void FillRing(CSysLog& log) {
  for (int i = 0; i < 200; ++i) log.AppendToLogFile(22, 0);
  log.Flush();
}

void BM_ReportEvent(benchmark::State& state) {
  BenchRoot root;
  CSysLog log;
  log.SetProgramPathSource([] { return std::string("\\硬盘2\\ProcessFile\\part.nc"); });
  FillRing(log);
  int n = 0;
  for (auto _ : state) {
    log.AddEvent(22, 0);
    log.AppendToLogFile(22, 0);
    // Keep the queue from growing without bound: what a burst of events
    // leaves behind is written out between the timed batches.
    if (++n % 1000 == 0) {
      state.PauseTiming();
      log.Flush();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_ReportEvent)->Iterations(20000);

void BM_WriteOneEvent(benchmark::State& state) {
  BenchRoot root;
  CSysLog log;
  FillRing(log);
  for (auto _ : state) {
    log.AppendToLogFile(22, 0);
    log.Flush();
  }
}
BENCHMARK(BM_WriteOneEvent)->Unit(benchmark::kMicrosecond);

}  // namespace

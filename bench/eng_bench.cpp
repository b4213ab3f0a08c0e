// Reading speed of the .eng readers, in MB of program file a second, on
// generated programs of at least 50 MB each (built once in /tmp by the
// test-side writer and kept for later runs).

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <string>

#include "interp/eng518reader.h"
#include "interp/eng519reader.h"
#include "interp/eng520reader.h"
#include "interp/eng550reader.h"
#include "interp/engsegmentstream.h"
#include "platform/system/cefs.h"
#include "tests/interp/eng_writer.h"

namespace {

// Both the generators' target and the test for a kept file: a smaller one is built again. The size
// sums below must therefore not run ahead of what the writers emit.
constexpr size_t kMinSize = 50u << 20;
const char* kRoot = "/tmp/vantrel-eng-bench";
const EngPassword kPassword = {'0', '0', '0', '0', '0', '0', '0', '0'};

int64_t HostSize(const std::string& host) {
  struct stat st {};
  return ::stat(host.c_str(), &st) == 0 ? st.st_size : -1;
}

// The CE path of a benchmark program, written when it is not there yet.
template <class Make>
std::string Program(const char* name, Make make) {
  plat::SetCeRoot(kRoot);
  const std::string ce = std::string("\\") + name;
  const std::string host = plat::HostPath(ce);
  // The cast keeps the comparison signed: against the unsigned kMinSize the -1 of a missing file
  // would become a huge number and the file would not be written. Only the size is looked at, so a
  // changed generator takes effect once the old file is deleted.
  if (HostSize(host) < int64_t(kMinSize)) engw::WriteHostFile(host, make());
  return ce;
}

float Coord(std::mt19937& rng, float span) { return std::uniform_real_distribution<float>(-span, span)(rng); }

const std::string& File518() {
  // The static runs Program once a process, on the first call. The benchmarks make that call
  // before their timed loop, so building the file is not measured.
  static const std::string path = Program("bench518.eng", [] {
    std::mt19937 rng(518);
    std::vector<engw::Block518> blocks;
    size_t size = 0;
    while (size < kMinSize) {
      engw::Block518 b{uint8_t(1 + blocks.size() % 2), uint8_t(blocks.size() % 3), {}};
      for (int i = 0; i < 2000; ++i) b.points.push_back({Coord(rng, 500), Coord(rng, 500), Coord(rng, 5)});
      // Estimated file bytes of a block, 24,014: the loop stops after 2,184 blocks, at 52,446,576
      // against the 52,428,800 wanted.
      size += 2000 * 12 + 14;
      blocks.push_back(std::move(b));
    }
    return engw::WriteEng518({}, blocks);
  });
  return path;
}

const std::string& File519() {
  static const std::string path = Program("bench519.eng", [] {
    std::mt19937 rng(519);
    std::vector<engw::Block519> blocks;
    size_t size = 0;
    while (size < kMinSize) {
      engw::Block519 b{1, 0, {Coord(rng, 500), Coord(rng, 500), -1}, {}};
      for (int i = 0; i < 2000; ++i) {
        const engw::P3 p{Coord(rng, 500), Coord(rng, 500), Coord(rng, 5)};
        if (i % 4 == 3)
          engw::Arc519(b.data, "SNABCD" [i % 6], p, { p.x + 1, p.y, p.z });
        else
          engw::Line519(b.data, p);
      }
      size += b.data.size() + 48;
      blocks.push_back(std::move(b));
    }
    return engw::WriteEng519({}, blocks);
  });
  return path;
}

const std::string& File520() {
  static const std::string path = Program("bench520.eng", [] {
    std::mt19937 rng(520);
    std::vector<engw::Block520> blocks;
    size_t size = 0;
    while (size < kMinSize) {
      engw::Block520 b;
      b.start = {Coord(rng, 500), Coord(rng, 500), -1};
      // Takes 0 to 9 in turn, so the timing does not hang on a single method.
      b.method = uint8_t(blocks.size() % 10);
      b.k1 = uint8_t(rng());
      b.k2 = uint8_t(rng());
      for (int i = 0; i < 4000; ++i) {
        switch (i % 4) {
          case 0: engw::Rec520(b.records, 0x03, {Coord(rng, 500), Coord(rng, 500)}); break;
          case 1: engw::Rec520(b.records, 0x07, {Coord(rng, 500), Coord(rng, 500), Coord(rng, 5)}); break;
          case 2: engw::Rec520(b.records, 0x10, {Coord(rng, 500), Coord(rng, 500), 1, 1}); break;
          default: engw::Rec520(b.records, 0x04, {Coord(rng, 5)}); break;
        }
      }
      size += b.records.size() + 75;
      blocks.push_back(std::move(b));
    }
    return engw::WriteEng520({}, blocks);
  });
  return path;
}

const std::string& File550() {
  static const std::string path = Program("bench550.eng", [] {
    std::mt19937 rng(550);
    const engw::Program550 p;
    engw::Bytes body;
    uint32_t count = 0;
    uint8_t props = eng::kLzmaPropsInitial;
    // The longest line, G1X-500.000Y-500.000Z-5.000F2999 with its CR and LF, has 34 characters.
    char line[96];
    while (body.size() < kMinSize) {
      engw::Block550 b;
      b.method = uint16_t(5 + count % 5);
      // The method runs through 5 to 9 and the key length through 16, 24 and 32, so the pairs
      // repeat after 15 blocks: block 4 has 9 and 24, block 15 is back at 5 and 16.
      b.keyLength = uint16_t(16 + 8 * (count % 3));
      b.chunk = 4096;
      b.gap = 1024;
      for (int i = 0; i < 32; ++i) b.key[i] = uint8_t(rng());
      while (b.text.size() < (1u << 20)) {
        std::snprintf(line, sizeof line, "G1X%.3fY%.3fZ%.3fF%d\r\n", Coord(rng, 500), Coord(rng, 500), Coord(rng, 5),
                      600 + int(rng() % 2400));
        b.text += line;
      }
      engw::AppendBlock550(body, p, b, props);
      ++count;
    }
    // The header takes the number of blocks, known only once the body is complete, so it is made
    // last and put in front.
    engw::Bytes file = engw::Header550(p, count);
    file.insert(file.end(), body.begin(), body.end());
    return file;
  });
  return path;
}

// Call it after the timed loop, when iterations() is final. The rate counts bytes of the file on
// disk, not of decoded text.
void Report(benchmark::State& state, const std::string& ce) {
  state.SetBytesProcessed(int64_t(state.iterations()) * HostSize(plat::HostPath(ce)));
}

template <class Reader>
void ReadMoves(benchmark::State& state, const std::string& ce) {
  // A new reader each time: opening, the password check and the header are part of the measured
  // time.
  for (auto _ : state) {
    Reader r;
    r.ResetState();
    if (!r.Open(ce) || !r.CheckProtection(kPassword) || !r.ReadHeader()) state.SkipWithError("open");
    size_t moves = 0;
    EngMove m;
    while (!r.IsFinished()) {
      // A failed ReadBlock ends the pass even when IsFinished is still false.
      if (r.NeedsBlock() && !r.ReadBlock()) break;
      r.NextMove(&m);
      ++moves;
    }
    benchmark::DoNotOptimize(moves);
    r.Close();
  }
  Report(state, ce);
}

void BM_Eng518(benchmark::State& state) { ReadMoves<CEng518Reader>(state, File518()); }
void BM_Eng519(benchmark::State& state) { ReadMoves<CEng519Reader>(state, File519()); }

void BM_Eng520(benchmark::State& state) {
  const std::string& ce = File520();
  for (auto _ : state) {
    CEng520Reader r;
    r.ResetState();
    if (!r.Open(ce) || !r.CheckProtection(kPassword) || !r.ReadHeader()) state.SkipWithError("open");
    size_t records = 0;
    while (r.GetBlockCount() != 0) {
      if (!r.IsBlockLoaded()) {
        int64_t size = 0;
        if (!r.ReadBlock(&size) || !r.Descramble()) break;
        // AdvanceRecord is reached only after a parsed record, so a block with none has to be
        // closed here.
        if (size == 0) r.EndBlock();
        continue;
      }
      if (!r.ParseRecord(r.GetRecordOffset())) break;
      // Must follow ParseRecord, which reads at the current offset. The loop also relies on it to
      // finish a block after its last record, as EndBlock is called here for empty blocks only.
      r.AdvanceRecord();
      ++records;
    }
    benchmark::DoNotOptimize(records);
    r.Close();
  }
  Report(state, ce);
}

void BM_Eng520Stream(benchmark::State& state) {
  const std::string& ce = File520();
  for (auto _ : state) {
    CProgSegmentStream s;
    if (!s.Init({}, ce, kPassword)) state.SkipWithError("open");
    // Set before the first segment is taken, so the whole program is read under one transform.
    s.SetTransform(90, 1, 0);
    EngSegment seg;
    size_t n = 0;
    while (s.NextTransformedSegment(&seg)) ++n;
    benchmark::DoNotOptimize(n);
  }
  Report(state, ce);
}

// parse = 0: the pre-scan's walk (lines without parsing); 1: the
// simulation's (every line parsed into a move).
void BM_Eng550(benchmark::State& state) {
  const std::string& ce = File550();
  const bool parse = state.range(0) != 0;
  // Summed over all iterations, because the rate counter divides it by the time of the whole run.
  double text = 0;
  for (auto _ : state) {
    CEng550Reader r;
    r.ResetState();
    if (!r.Open(ce) || !r.CheckProtection(kPassword) || !r.ReadHeader()) state.SkipWithError("open");
    std::string line;
    size_t lines = 0;
    for (;;) {
      // The first block is loaded through this branch too, as there is no other ReadBlock.
      if (r.GetLinePosition() >= r.GetTextSize()) {
        if (!r.ReadBlock()) break;
        text += r.GetTextSize();
        continue;
      }
      // The text is decoded in steps: more is produced only when the reader runs short, before the
      // next line is taken.
      if (!r.IsBlockDecoded() && r.NeedsMore() && !r.ResumeDecode()) break;
      if (!r.NextLine(&line, parse)) break;
      ++lines;
    }
    // The end of the program and a failure both leave the loop by a break; only the error code
    // tells them apart.
    if (r.GetError() != kEngNoError) state.SkipWithError("damaged");
    benchmark::DoNotOptimize(lines);
    r.Close();
  }
  Report(state, ce);
  state.counters["text"] = benchmark::Counter(text, benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

// The fixed count replaces the library's own search for one; each iteration already reads a whole
// program.
BENCHMARK(BM_Eng518)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Eng519)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Eng520)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Eng520Stream)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Eng550)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

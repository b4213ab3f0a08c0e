// Memory across program runs: the main frame on the simulated machine as
// the program installs it (on a manual clock, homed, the work origin at the
// machine's zero) runs the example program arcs.nc again and again, started
// as F9 starts it and finished as the machine finishes it ("自动加工完成!"),
// and once more as one repeated run (parameter 12014 with a cycle count)
// whose cycles the monitor starts by itself. The first hundred runs fill
// what is kept on purpose (the log's 200 events, the toolpath's point
// buffers); the heap in use is read after every run measured after them.
//
// Counters: "heap_bytes_per_run", the growth of the heap in use (glibc's
// mallinfo2: bytes in chunks handed out, the mapped ones too) over the
// measured runs divided by their number (see MeasureRuns), and "heap_kB",
// the heap in use at the end. The goal is 0 bytes a run. Each benchmark
// makes 1,000 runs after its hundred, the two together about a minute:
//
//   build-bench/bench/runmemory_bench

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/mainframe.h"
#include "bench/benchframe.h"
#include "app/simsetup.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "control/globals.h"
#include "control/motionframe.h"
#include "driver/drv.h"
#include "platform/system/files.h"
#include "platform/ui/uiapp.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/tempcefs.h"

namespace {

constexpr int kFillRuns = 100;
constexpr int kMeasuredRuns = 1000;
// The monitor's timer fires every 1 ms on the panel; here every 20 ms of
// machine time, which the machine's program run does not notice.
constexpr uint64_t kTickMs = 20;
// A run of arcs.nc takes 21.5 s of machine time; one still going after ten
// minutes does not end.
constexpr int kTicksPerRunLimit = 600000 / kTickMs;

size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Everything a frame needs, made once for the program: the frame started as
// the program starts it, arcs.nc loaded from the program folder.
struct Bench : BenchFrame {
  // The machine as the program installs it, on the run tests' frame: no
  // limit switches, the Z switch high above, so that the program, which
  // works round the machine's zero, stays clear of them.
  Bench()
      : BenchFrame("runmemory_bench", [](SimMachine& m) {
          for (int axis = 1; axis <= SimAxes::kAxes; ++axis)
            m.SetLimitSwitches(axis, SimAxes::kNone, SimAxes::kNone);
          m.SetOriginSwitch(3, 500.0, +1);
        }) {
    Events();
    frame->Msg().KillTimer(1);
    const std::string folder = frame->m_progFiles.CurrentFolder();
    std::ifstream in(std::string(VANTREL_EXAMPLES_DIR) + "/arcs.nc", std::ios::binary);
    std::ofstream(root.host(folder + "arcs.nc"), std::ios::binary) << in.rdbuf();
    loaded = frame->m_progFiles.LoadSelectedProgram("arcs.nc", folder) == 1;
    Machine(100);
  }
  // The monitor's runs over `ms` of machine time, as its timer makes them.
  void Machine(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += kTickMs) {
      clock.Advance(kTickMs);
      frame->OnMachineTick();
    }
  }
  // Until the run in progress has ended and the machine has come to rest
  // (the spindle's stop delay, the return after machining); false when the
  // run does not end.
  bool FinishRun(int piecesBefore) {
    for (int i = 0; i < kTicksPerRunLimit && g_piecesDone == piecesBefore; ++i) Machine(kTickMs);
    if (g_piecesDone == piecesBefore) return false;
    Machine(6000);
    Events();
    return true;
  }
  // One run as the operator makes it: F9, then the machine to the end.
  bool Run() {
    const int pieces = g_piecesDone;
    frame->OnStart();
    if (frame->m_runCtl.m_nRunState != RunState::AutoRun) return false;
    return FinishRun(pieces);
  }

  bool loaded = false;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Runs `run` (one program run; false when it failed) kFillRuns times, then
// once an iteration, and reports the heap's growth over the iterations. The
// heap in use moves up and down from one run to the next by blocks of some
// 35 and 100 kB that are taken and given back (up to 250 kB in all), so the
// growth is taken between the least heap of the first kWindow runs measured
// and the least of the last kWindow: what every run keeps raises both.
template <typename RunOnce>
void MeasureRuns(benchmark::State& state, const char* what, RunOnce run) {
  constexpr int kWindow = 50;
  if (!TheBench().loaded) return state.SkipWithError("arcs.nc did not load");
  for (int i = 0; i < kFillRuns; ++i)
    if (!run()) return state.SkipWithError("a run did not end");
  std::vector<size_t> heap;
  heap.reserve(static_cast<size_t>(state.max_iterations));
  for (auto _ : state) {
    if (!run()) return state.SkipWithError("a run did not end");
    heap.push_back(HeapInUse());
  }
  if (heap.size() < 2 * kWindow) return state.SkipWithError("too few runs");
  const size_t first = *std::min_element(heap.begin(), heap.begin() + kWindow);
  const size_t last = *std::min_element(heap.end() - kWindow, heap.end());
  const double perRun =
      (static_cast<double>(last) - static_cast<double>(first)) / static_cast<double>(heap.size() - kWindow);
  state.counters["heap_bytes_per_run"] = perRun;
  state.counters["heap_kB"] = static_cast<double>(heap.back()) / 1024.0;
  std::printf("%s: least heap in use %zu bytes over runs %d..%d, %zu over the last %d of %zu: %.1f bytes a run\n",
              what, first, kFillRuns + 1, kFillRuns + kWindow, last, kWindow, kFillRuns + heap.size(), perRun);
}

// Each run started by F9.
void BM_ProgramRuns(benchmark::State& state) {
  Bench& b = TheBench();
  b.frame->m_params.SetInt(12014, 0);
  MeasureRuns(state, "program runs", [&b] { return b.Run(); });
}
BENCHMARK(BM_ProgramRuns)->Iterations(kMeasuredRuns)->Unit(benchmark::kMillisecond);

// One repeated run: F9 once, every further cycle started by the monitor
// after the pause between cycles (one unit: 100 monitor runs).
void BM_RepeatedRuns(benchmark::State& state) {
  Bench& b = TheBench();
  b.frame->m_params.SetInt(12014, 1);
  g_cycleCount = kFillRuns + kMeasuredRuns + 1;
  g_cycleInterval = 1;
  bool first = true;
  MeasureRuns(state, "repeated runs", [&b, &first] {
    if (first) {
      first = false;
      return b.Run();
    }
    const int pieces = g_piecesDone;
    for (int i = 0; i < 1000 && b.frame->m_runCtl.m_nRunState != RunState::AutoRun; ++i) b.Machine(kTickMs);
    if (b.frame->m_runCtl.m_nRunState != RunState::AutoRun) return false;
    return b.FinishRun(pieces);
  });
  // The last cycle is left to finish: the repetition ends with a stop.
  b.frame->m_runCtl.StopRun();
  b.frame->m_params.SetInt(12014, 0);
}
BENCHMARK(BM_RepeatedRuns)->Iterations(kMeasuredRuns)->Unit(benchmark::kMillisecond);

}  // namespace

// The machine monitor: one run of the frame's 1 ms timer when nothing
// changes on the machine. The timer fires a thousand times a second, so a
// run has to stay well below 20 us for the monitor to use under 2 % of a
// core. The counter "percent_of_1ms_timer" is that share.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <memory>

#include "app/mainframe.h"
#include "app/vantrelapp.h"
#include "common/datapaths.h"
#include "driver/drv.h"
#include "platform/system/files.h"
#include "platform/ui/uiapp.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/tempcefs.h"

namespace {

// Everything a frame needs, made once for the program.
struct Bench {
  Bench() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<plat::UiApplication>(argc, argv);
    SetStorageSearchSleepForTest([](uint32_t) {});
    plat::CreateDirectories("\\硬盘2\\ProcessFile");
    machine = SimMachine::Install(clock, root.dir() + "/sim.state");
    StartDriverAndLanguage();
    frame = std::make_unique<CMainFrame>();
    frame->OnCreate();
    frame->Msg().KillTimer(1);
    for (int i = 0; i < 1000; ++i) frame->OnMachineTick();  // past the first runs
  }
  ~Bench() {
    frame.reset();
    DrvClose();
    SimMachine::Uninstall();
  }
  int argc = 1;
  char name[16] = "monitor_bench";
  char* argv[2] = {name, nullptr};
  TempCeRoot root;
  plat::ManualClock clock;
  std::unique_ptr<plat::UiApplication> app;
  std::shared_ptr<SimMachine> machine;
  std::unique_ptr<CMainFrame> frame;
};

// Runs the monitor for the benchmark's iterations and reports the time of
// a run as a percentage of the timer's 1 ms period.
void RunMonitor(benchmark::State& state, CMainFrame& frame) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) frame.OnMachineTick();
  const std::chrono::duration<double, std::milli> total = std::chrono::steady_clock::now() - start;
  if (state.iterations() > 0)
    state.counters["percent_of_1ms_timer"] = total.count() / static_cast<double>(state.iterations()) * 100.0;
}

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void BM_MonitorRunIdle(benchmark::State& state) { RunMonitor(state, *TheBench().frame); }
BENCHMARK(BM_MonitorRunIdle);

void BM_MonitorRunDuringARun(benchmark::State& state) {
  CMainFrame& frame = *TheBench().frame;
  frame.m_runCtl.SetRunState(RunState::AutoRun);
  RunMonitor(state, frame);
  frame.m_runCtl.SetRunState(RunState::Idle);
}
BENCHMARK(BM_MonitorRunDuringARun);

}  // namespace

// F8 in the whole program: the main frame on the simulated machine as the
// program installs it (homed, the work origin at the machine's zero) with
// the generated 200,000-line program (gcodegen.h) loaded from the program
// folder. One iteration is the time from the F8 key, posted to the frame as
// the keyboard posts it, until the status line says "仿真完成!" ("Simulation
// Finish!"), the Qt event loop running meanwhile: the start on the UI
// thread, the simulation thread's reading, planning and drawing into the
// toolpath view, and the end message's way back to the screen.
//
// BM_FirstF8 is the first F8 of the process, as after the program's start:
// the view's point buffers are written for the first time. BM_LaterF8 is
// each later one, after F8 has left the simulation of the one before.
//
//   simframe_bench [--benchmark_...]   (QT_QPA_PLATFORM defaults to offscreen)
//
// SIMVIEW_LINES=N in the environment generates N lines in place of 200,000.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/mainframe.h"
#include "app/simsetup.h"
#include "app/vantrelapp.h"
#include "bench/benchframe.h"
#include "bench/gcodegen.h"
#include "common/datapaths.h"
#include "common/langstr.h"
#include "control/globals.h"
#include "driver/drv.h"
#include "interp/simulation.h"
#include "platform/system/files.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/uiapp.h"
#include "view/dlgview.h"
#include "screens/maintoolbar.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/tempcefs.h"

namespace {

long ProgramLines() {
  const char* lines = std::getenv("SIMVIEW_LINES");
  const long n = lines ? std::atol(lines) : 0;
  return n > 0 ? n : 200000;
}

// A simulation still going after this long does not end.
constexpr auto kLimit = std::chrono::seconds(120);

struct Bench : BenchFrame {
  Bench() : BenchFrame("simframe_bench") {
    frame->activateWindow();
    // The start-up ends on the toolpath page.
    Until([this] { return frame->m_dlgView->isVisible(); });
    const std::string folder = frame->m_progFiles.CurrentFolder();
    loaded = WriteGeneratedProgram(root.host(folder + "generated.nc").c_str(), ProgramLines()) &&
             frame->m_progFiles.LoadSelectedProgram("generated.nc", folder) == 1;
    Events();
  }
  // The F8 key, pressed and let go, as the keyboard hands it to the window.
  static void F8() {
    plat::SendKeyStroke(VK_F1 + 7, true);
    plat::SendKeyStroke(VK_F1 + 7, false);
  }
  QString Status() const { return frame->m_wndMainToolBar->GetMessageStatic()->text(); }
  // Runs the event loop until `done`; false when the limit passed first.
  template <class Done>
  bool Until(Done done) {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
  }
  // One simulation from the key to "仿真完成!", in seconds; negative when
  // it did not end so.
  double Simulate() {
    const QString finished = QString::fromStdString(LangStr(40460));
    const int before = frame->m_runCtl.SimulationGeneration();
    const auto start = std::chrono::steady_clock::now();
    F8();
    // The message of this simulation, not the one before.
    if (!Until([&] { return frame->m_runCtl.SimulationGeneration() != before && Status() == finished; })) {
      std::fprintf(stderr, "status: %s, simulation mode %d, running %d, run state %d\n",
                   Status().toStdString().c_str(), frame->m_runCtl.m_bSimulationMode ? 1 : 0, g_simRunning ? 1 : 0,
                   static_cast<int>(frame->m_runCtl.m_nRunState.load()));
      return -1;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // The thread ends right after the message.
    if (!Until([] { return !g_simThread && !g_simRunning; })) {
      std::fprintf(stderr, "thread %d running %d after %.3f s\n", g_simThread ? 1 : 0, g_simRunning ? 1 : 0,
                   took.count());
      return -1;
    }
    return took.count();
  }
  // F8 again: the simulation mode goes, the idle screen comes back.
  bool Leave() {
    F8();
    return Until([this] { return !frame->m_runCtl.m_bSimulationMode && !g_simThread; });
  }

  bool loaded = false;
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

void Time(benchmark::State& state, bool first) {
  Bench& b = TheBench();
  if (!b.loaded) return state.SkipWithError("the program did not load");
  if (!first && !b.frame->m_runCtl.m_bSimulationMode && b.Simulate() < 0)
    return state.SkipWithError("a simulation did not end");
  for (auto _ : state) {
    if (!first && !b.Leave()) return state.SkipWithError("F8 did not leave the simulation");
    const double seconds = b.Simulate();
    if (seconds < 0) return state.SkipWithError("a simulation did not end");
    state.SetIterationTime(seconds);
  }
  state.counters["lines"] = static_cast<double>(ProgramLines());
}

// Registered first: it must be the process's first simulation.
void BM_FirstF8(benchmark::State& state) { Time(state, true); }
BENCHMARK(BM_FirstF8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LaterF8(benchmark::State& state) { Time(state, false); }
BENCHMARK(BM_LaterF8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

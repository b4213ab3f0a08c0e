// Speed of a simulation into the toolpath view: the generated 200,000-line
// G-code program (gcodegen.h) read, planned and drawn, point by point, into
// the view's off-screen path image, to its last point, as F8 does with the
// default parameters, the feed override at 100 % and the machine at the
// work origin 0. One iteration is one whole simulation; the counters give
// the points drawn and the program lines read a second. With the argument 0
// the points are counted and dropped instead: the same simulation without
// the view, to tell the reading and planning from the drawing.
//
//   simview [--benchmark_...]     (QT_QPA_PLATFORM defaults to offscreen)

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/gcodegen.h"
#include "common/uisink.h"
#include "control/runstart.h"
#include "interp/simulation.h"
#include "params/sysparam.h"
#include "platform/system/cefs.h"
#include "platform/system/timing.h"
#include "view/tracksurfaces.h"
#include "view/viewstate.h"

namespace {

constexpr long kLines = 200000;

class QuietSink final : public IUiSink {
 public:
  void ShowStatusMessage(const std::string&, int, int) override {}
  void MessageBox(const std::string&) override {}
};

// The frame's part of a simulation, reduced to the view: the points go
// into it as the frame's host puts them; the screen texts are left out.
class ViewHost final : public ISimulationHost {
 public:
  ViewHost(CTrackView& view, bool draw) : m_view(view), m_draw(draw) {}
  int RunState() override { return m_state; }
  void SetRunState(int state) override { m_state = state; }
  bool SimMode() override { return true; }
  void LeaveSimMode() override {}
  bool IsMotionAlarm() override { return false; }
  void LogEvent(int) override {}
  void ShowStatus(int, int, int) override {}
  void RestartPen() override { m_view.m_bRestartPen = 1; }
  void AddPoint(const SimViewPoint& point, bool flush) override {
    if (m_draw)
      m_view.AddSimPoint(point, flush);
    else if (!flush)
      ++m_dropped;
  }
  void AddPoints(const SimViewPoint* points, int n) override {
    if (m_draw)
      m_view.AddSimPoints(points, n);
    else
      m_dropped += n;
  }
  int Dropped() const { return m_dropped; }
  void ShowPosition(int, const float*, const float*) override {}
  void ShowPlannedTime(const std::string&) override {}
  void ShowIdlePosition(int) override {}
  void ShowStoppedLayout(bool) override {}
  void PostSimulationEnd() override {}
  void AbandonStart() override {}
  void SetCurrentLine(int line) override { m_lastLine = line; }
  void WaitBeforePoll() override { plat::Sleep(1); }
  int LastLine() const { return m_lastLine; }

 private:
  CTrackView& m_view;
  const bool m_draw;
  int m_dropped = 0;
  int m_state = 5;
  int m_lastLine = 0;
};

void BM_SimulateIntoView(benchmark::State& state) {
  // A folder of this process's own: two runs at once must not share the file.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("vantrel-simview-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "generated.nc";
  if (!WriteGeneratedProgram(file.c_str(), kLines)) {
    state.SkipWithError("cannot write the program");
    return;
  }
  plat::SetCeRoot(dir.string());
  QuietSink sink;
  SetUiSink(&sink);

  CSysParam params;
  params.SetDefaults();
  SimulationSource source;
  source.programPath = "\\generated.nc";
  source.programType = 1;  // ".nc"
  const SimulationSettings settings = MakeSimulationSettings(params, source);
  // The feed override at 100 %.
  g_simStepsShort = 1000;
  g_simStepsLong = 3000;

  ResetViewState();
  g_viewMode = 7;
  g_viewColors.background = kDefaultBackground;
  g_viewColors.path = kDefaultPath;
  g_viewColors.text = kDefaultText;
  CTrackView view;
  // The redraw thread redraws only when the view changes, which it does not
  // while a simulation draws.
  view.Init(std::make_unique<CTrackImages>(), false);

  int points = 0, lastLine = 0;
  for (auto _ : state) {
    state.PauseTiming();
    view.Clear();
    view.CenterAndRedraw();
    view.RunRedrawPass();
    ViewHost host(view, state.range(0) != 0);
    state.ResumeTiming();
    g_simRunning = true;
    SimulationThread(settings, host);
    points = state.range(0) != 0 ? view.WorldCount() : host.Dropped();
    lastLine = host.LastLine();
  }
  view.ReleaseBuffers();
  SetUiSink(nullptr);
  std::filesystem::remove_all(dir);

  state.counters["points"] = points;
  state.counters["last_line"] = lastLine;
  state.counters["points_per_s"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
  if (lastLine < kLines) state.SkipWithError("the simulation ended before the program's end");
}
BENCHMARK(BM_SimulateIntoView)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

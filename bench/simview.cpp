// Speed of a simulation into the toolpath view: the generated 200,000-line
// G-code program (gcodegen.h) read, planned and drawn, point by point, into
// the view's off-screen path image, to its last point, as F8 does with the
// default parameters, the feed override at 100 % and the machine at the
// work origin 0. One iteration is one whole simulation; the counters give
// the points handed to the view and the program lines read a second (the
// view's own count starts again after it releases its buffers, so it is not
// the number drawn). With the argument 0 the points are counted and dropped
// instead: the same simulation without the view, to tell the reading and
// planning from the drawing.
//
// BM_FirstSimulationIntoView times the first simulation of a fresh view,
// as the first F8 after start: its point buffers are written for the first
// time. BM_SimulateIntoView times the later ones, after one such first
// simulation that is not counted.
//
// BM_ViewOfSimulatedPoints times the view's side alone: the points of one
// such simulation are recorded once, as the simulation hands them over,
// and each iteration hands the same calls to the view again. On a shared
// machine the difference of two whole simulations varies by more than the
// view's part; this measures that part directly.
//
//   simview [--benchmark_...]     (QT_QPA_PLATFORM defaults to offscreen)
//
// SIMVIEW_LINES=N in the environment generates N lines in place of 200,000:
// a short program for an instruction count under callgrind, e.g.
//   SIMVIEW_LINES=20000 valgrind --tool=callgrind
//     --toggle-collect='*SimulationThread*' simview
//     --benchmark_filter=SimulateIntoView/1   (one command line)

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsimhost.h"
#include "bench/gcodegen.h"
#include "common/uisink.h"
#include "control/runstartrecords.h"
#include "interp/simulation.h"
#include "params/sysparam.h"
#include "platform/system/cefs.h"
#include "platform/system/timing.h"
#include "view/tracksurfaces.h"
#include "view/viewstate.h"

namespace {

// The program's length: 200,000 lines unless SIMVIEW_LINES says otherwise.
long ProgramLines() {
  const char* lines = std::getenv("SIMVIEW_LINES");
  const long n = lines ? std::atol(lines) : 0;
  return n > 0 ? n : 200000;
}
const long kLines = ProgramLines();

// One call of the simulation to its host's view side: points (one with
// its flush flag, or a batch) or the pen's restart.
struct ViewCall {
  int first = 0, count = 0;
  bool batch = false, flush = false, restartPen = false;
};
struct RecordedView {
  std::vector<SimViewPoint> points;
  std::vector<ViewCall> calls;
};

// The frame's part of a simulation, reduced to the view: the points go
// into it as the frame's host puts them; the screen texts are left out.
// Without drawing the points are counted and dropped, or recorded.
class ViewHost final : public QuietSimulationHost {
 public:
  ViewHost(CTrackView& view, bool draw, RecordedView* record = nullptr)
      : m_view(view), m_draw(draw), m_record(record) {}
  void RestartPen() override {
    m_view.m_bRestartPen = 1;
    if (m_record) m_record->calls.push_back({0, 0, false, false, true});
  }
  void AddPoint(const SimViewPoint& point, bool flush) override {
    if (m_draw) m_view.AddSimPoint(point, flush);
    ++m_handed;
    Record(&point, 1, false, flush);
  }
  void AddPoints(const SimViewPoint* points, int n) override {
    if (m_draw) m_view.AddSimPoints(points, n);
    m_handed += n;
    Record(points, n, true, false);
  }
  // Every point the simulation handed over, drawn or dropped.
  long Handed() const { return m_handed; }
  void WaitBeforePoll() override { plat::Sleep(1); }

 private:
  void Record(const SimViewPoint* points, int n, bool batch, bool flush) {
    if (!m_record) return;
    m_record->calls.push_back({static_cast<int>(m_record->points.size()), n, batch, flush, false});
    m_record->points.insert(m_record->points.end(), points, points + n);
  }

  CTrackView& m_view;
  const bool m_draw;
  RecordedView* m_record;
  long m_handed = 0;
};

// The generated program in a temporary CE root, the simulation's settings
// as F8 makes them with the default parameters, and the view's state.
class Scene {
 public:
  // A folder of this process's own: two runs at once must not share the file.
  Scene() : m_dir(std::filesystem::temp_directory_path() / ("vantrel-simview-bench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(m_dir);
    m_written = WriteGeneratedProgram((m_dir / "generated.nc").c_str(), kLines);
    plat::SetCeRoot(m_dir.string());
    SetUiSink(&m_sink);
    CSysParam params;
    params.SetDefaults();
    SimulationSource source;
    source.programPath = "\\generated.nc";
    source.programType = 1;  // ".nc"
    m_settings = MakeSimulationSettings(params, source);
    // The feed override at 100 %.
    g_simStepsShort = 1000;
    g_simStepsLong = 3000;
    ResetViewState();
    g_viewMode = 7;
    SetDefaultViewColors();
    FreshView();
  }
  ~Scene() {
    m_view->ReleaseBuffers();
    SetUiSink(nullptr);
    std::filesystem::remove_all(m_dir);
  }
  // False, with the benchmark's error, when the program could not be written.
  bool Ready(benchmark::State& state) const {
    if (!m_written) state.SkipWithError("cannot write the program");
    return m_written;
  }
  CTrackView& View() { return *m_view; }
  // A new view in place of the old one, as at the program's start: its
  // point buffers have not been written yet.
  void FreshView() {
    if (m_view) m_view->ReleaseBuffers();
    m_view.reset();
    m_view = std::make_unique<CTrackView>();
    // The redraw thread redraws only when the view changes, which it does
    // not while a simulation draws.
    m_view->Init(std::make_unique<CTrackImages>(), false);
  }
  const SimulationSettings& Settings() const { return m_settings; }
  // An empty view centred on the work origin, as a simulation's start
  // leaves it (its memory line counts the new run from 0).
  static void StartView(CTrackView& view) {
    view.Clear();
    view.m_nRunUnits = 0;
    view.CenterAndRedraw();
    view.RunRedrawPass();
  }

 private:
  std::filesystem::path m_dir;
  bool m_written = false;
  QuietSink m_sink;
  SimulationSettings m_settings;
  std::unique_ptr<CTrackView> m_view;
};

// One whole simulation into the view, as F8 starts it; the points handed
// over and the last line reached.
void Simulate(Scene& scene, bool draw, long* points, int* lastLine) {
  ViewHost host(scene.View(), draw);
  g_simRunning = true;
  SimulationThread(scene.Settings(), host);
  *points = host.Handed();
  *lastLine = host.LastLine();
}

void SetSimulationCounters(benchmark::State& state, long points, int lastLine) {
  state.counters["points"] = static_cast<double>(points);
  state.counters["last_line"] = lastLine;
  state.counters["points_per_s"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(kLines), benchmark::Counter::kIsIterationInvariantRate);
  if (lastLine < kLines) state.SkipWithError("the simulation ended before the program's end");
}

void BM_FirstSimulationIntoView(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready(state)) return;
  long points = 0;
  int lastLine = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scene.FreshView();
    Scene::StartView(scene.View());
    state.ResumeTiming();
    Simulate(scene, true, &points, &lastLine);
  }
  SetSimulationCounters(state, points, lastLine);
}
BENCHMARK(BM_FirstSimulationIntoView)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_SimulateIntoView(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready(state)) return;
  const bool draw = state.range(0) != 0;
  long points = 0;
  int lastLine = 0;
  // The first simulation into the view has its own benchmark above.
  if (draw) {
    Scene::StartView(scene.View());
    Simulate(scene, true, &points, &lastLine);
  }
  for (auto _ : state) {
    state.PauseTiming();
    Scene::StartView(scene.View());
    state.ResumeTiming();
    Simulate(scene, draw, &points, &lastLine);
  }
  SetSimulationCounters(state, points, lastLine);
}
BENCHMARK(BM_SimulateIntoView)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ViewOfSimulatedPoints(benchmark::State& state) {
  Scene scene;
  if (!scene.Ready(state)) return;
  CTrackView& view = scene.View();
  RecordedView recorded;
  {
    Scene::StartView(view);
    ViewHost recorder(view, false, &recorded);
    g_simRunning = true;
    SimulationThread(scene.Settings(), recorder);
  }
  for (auto _ : state) {
    state.PauseTiming();
    Scene::StartView(view);
    state.ResumeTiming();
    for (const ViewCall& call : recorded.calls) {
      const SimViewPoint* p = recorded.points.data() + call.first;
      if (call.restartPen)
        view.m_bRestartPen = 1;
      else if (call.batch)
        view.AddSimPoints(p, call.count);
      else
        view.AddSimPoint(*p, call.flush);
    }
  }
  state.counters["points"] = static_cast<double>(recorded.points.size());
  state.counters["points_per_s"] =
      benchmark::Counter(static_cast<double>(recorded.points.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ViewOfSimulatedPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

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

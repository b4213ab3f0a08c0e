#include "app/simulationhost.h"

#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "app/mainframe.h"
#include "common/langstr.h"
#include "common/ui/statusline.h"
#include "control/globals.h"
#include "control/runlayout.h"
#include "control/runstartrecords.h"
#include "params/passwords.h"
#include "platform/system/timing.h"

namespace {

// The thread polls a paused simulation, and one with nothing to read, this often.
constexpr uint32_t kPollMs = 10;
// The position and the planned time come after every batch, hundreds of
// times a second; the screen shows them at most this often.
constexpr uint32_t kFrameMs = 16;

std::mutex g_statusHookMutex;
std::function<void(int, const std::function<void()>&)> g_statusHookForTest;

class CFrameSimulationHost final : public ISimulationHost {
 public:
  CFrameSimulationHost(CMainFrame& frame, int generation)
      : m_frame(frame), m_run(frame.m_runCtl), m_target(frame.Msg().Ref()), m_generation(generation) {}
  ~CFrameSimulationHost() override { ShowHeldFrame(); }

  RunState GetRunState() override { return m_run.m_nRunState; }
  void SetRunState(RunState state) override { m_run.SetRunState(state); }
  bool SimMode() override { return m_run.m_bSimulationMode; }
  void LeaveSimMode() override {
    ShowHeldFrame();
    m_run.m_bSimulationMode = false;
    OnUi([](CMainFrame& f) { f.m_wndMainToolBar->SetIndicatorState(false); });
  }
  bool IsMotionAlarm() override { return m_run.IsMotionAlarm(); }
  void LogEvent(int code) override {
    // Every simulation's events are kept, also those of one that ends late.
    CMainFrame* f = &m_frame;
    m_target.Post([f, code] {
      f->m_log.AddEvent(code, 0);
      f->m_log.AppendToLogFile(code, 0);
    });
  }
  void ShowStatus(int textId, int kind, int level) override {
    ShowHeldFrame();
    auto show = [&] {
      OnUi([textId, kind, level](CMainFrame& f) {
        // The thread's "simulating" reaches the screen after whatever the
        // operator did while it was on its way: the text of a pause or a
        // stop that came first stands.
        if (textId == kSimulatingTextId && f.m_runCtl.m_nRunState != RunState::Simulation) return;
        ShowStatusMessage(QString::fromStdString(LangStr(textId)), kind, level, &f);
      });
    };
    std::function<void(int, const std::function<void()>&)> hook;
    {
      std::lock_guard<std::mutex> lock(g_statusHookMutex);
      hook = g_statusHookForTest;
    }
    if (hook)
      hook(textId, show);
    else
      show();
  }
  void RestartPen() override { m_frame.m_trackView.m_bRestartPen = 1; }
  void AddPoint(const SimViewPoint& point, bool flush) override { m_frame.m_trackView.AddSimPoint(point, flush); }
  void AddPoints(const SimViewPoint* points, int n) override { m_frame.m_trackView.AddSimPoints(points, n); }
  void ShowPosition(int line, const float machine[3], const float work[3]) override {
    m_held.line = line;
    for (int i = 0; i < 3; ++i) {
      m_held.machine[i] = machine[i];
      m_held.work[i] = work[i];
    }
    m_held.position = true;
    ShowFrameWhenDue();
  }
  void ShowPlannedTime(const std::string& text) override {
    m_held.time = text;
    m_held.plannedTime = true;
    ShowFrameWhenDue();
  }
  void ShowIdlePosition(int line) override {
    ShowHeldFrame();
    OnUi([line](CMainFrame& f) { f.m_runCtl.ShowIdleSimulationPosition(line); });
  }
  void ShowStoppedLayout(bool programEnded) override {
    ShowHeldFrame();
    OnUi([programEnded](CMainFrame& f) { f.m_runCtl.ApplyLayout(SimulationStoppedLayout(programEnded)); });
  }
  void PostSimulationEnd() override {
    ShowHeldFrame();
    m_target.PostMessage(WM_SIMULATION_END);
  }
  void AbandonStart() override {
    ShowHeldFrame();
    OnUi([](CMainFrame& f) { f.m_runCtl.AbandonSimulation(); });
  }
  void SetCurrentLine(int line) override { g_currentLine = line; }
  void WaitBeforePoll() override {
    ShowHeldFrame();  // a paused simulation shows where it stands
    plat::Sleep(kPollMs);
  }

 private:
  // The latest position and planned time not yet shown. They are shown at
  // most once a frame period, and always before anything else the thread
  // shows or when it waits or ends: the screen goes through fewer of the
  // values but ends on the same ones, in the same order with the rest.
  struct HeldFrame {
    bool position = false, plannedTime = false;
    int line = 0;
    std::array<float, 3> machine{}, work{};
    std::string time;
  };

  void ShowFrameWhenDue() {
    const uint32_t now = plat::GetTickCount();
    if (m_frameShown && now - m_lastFrameMs < kFrameMs) return;
    m_frameShown = true;
    m_lastFrameMs = now;
    ShowHeldFrame();
  }

  void ShowHeldFrame() {
    if (!m_held.position && !m_held.plannedTime) return;
    OnUi([held = std::move(m_held)](CMainFrame& f) {
      if (held.position) {
        SetInfoBarInt(1019, held.line, &f);
        const int machineIds[3] = {1006, 1007, 1008}, workIds[3] = {1005, 1010, 1011};
        for (int i = 0; i < 3; ++i) {
          SetInfoBarFloat(machineIds[i], held.machine[i], &f);
          SetInfoBarFloat(workIds[i], held.work[i], &f);
        }
      }
      if (held.plannedTime) SetInfoBarText(1037, QString::fromStdString(held.time), &f);
    });
    m_held = HeldFrame{};
  }

  // Runs on the UI thread unless a newer simulation has started meanwhile.
  template <class Fn>
  void OnUi(Fn fn) {
    CMainFrame* f = &m_frame;
    const int generation = m_generation;
    m_target.Post([f, generation, fn] {
      if (f->m_runCtl.SimulationGeneration() == generation) fn(*f);
    });
  }

  CMainFrame& m_frame;
  CRunControl& m_run;
  plat::MsgTargetRef m_target;
  const int m_generation;
  // Touched by the simulation thread only.
  HeldFrame m_held;
  bool m_frameShown = false;
  uint32_t m_lastFrameMs = 0;
};

}  // namespace

SimulationSettings MakeSimulationSettings(CMainFrame& f, const std::string& path) {
  SimulationSource source;
  source.programPath = path;
  source.programType = f.m_nProgramType;
  source.orientation = f.m_wOrientation;
  std::memcpy(source.password.data(), g_filePassword, source.password.size());
  for (int i = 0; i < 3; ++i) {
    source.machinePos[i] = g_machinePos[i];
    source.workPos[i] = g_workPos[i];
  }
  source.firstTool = g_toolEntryCount > 0 ? f.m_progFiles.ToolEntry(0).tool : 1;
  source.activeWcs = g_activeWcs;
  return MakeSimulationSettings(f.m_params, source);
}

std::unique_ptr<ISimulationHost> MakeSimulationHost(CMainFrame& frame, int generation) {
  return std::make_unique<CFrameSimulationHost>(frame, generation);
}

void SetSimulationStatusHookForTest(std::function<void(int textId, const std::function<void()>& show)> hook) {
  std::lock_guard<std::mutex> lock(g_statusHookMutex);
  g_statusHookForTest = std::move(hook);
}

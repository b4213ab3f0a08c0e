#include "app/simulationhost.h"

#include <array>
#include <cstring>

#include "app/mainframe.h"
#include "common/langstr.h"
#include "common/ui/statusline.h"
#include "control/globals.h"
#include "control/runlayout.h"
#include "control/runstart.h"
#include "params/passwords.h"
#include "platform/system/timing.h"

namespace {

// The thread polls a paused simulation, and one with nothing to read, this often.
constexpr uint32_t kPollMs = 10;

class CFrameSimulationHost final : public ISimulationHost {
 public:
  CFrameSimulationHost(CMainFrame& frame, int generation)
      : m_frame(frame), m_run(frame.m_runCtl), m_target(frame.Msg().Ref()), m_generation(generation) {}

  int RunState() override { return m_run.m_nRunState; }
  void SetRunState(int state) override { m_run.m_nRunState = state; }
  bool SimMode() override { return m_run.m_bSimulationMode; }
  void LeaveSimMode() override {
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
    OnUi([textId, kind, level](CMainFrame& f) {
      ShowStatusMessage(QString::fromStdString(LangStr(textId)), kind, level, &f);
    });
  }
  void RestartPen() override { m_frame.m_trackView.m_bRestartPen = 1; }
  void AddPoint(const SimViewPoint& point, bool flush) override { m_frame.m_trackView.AddSimPoint(point, flush); }
  void AddPoints(const SimViewPoint* points, int n) override { m_frame.m_trackView.AddSimPoints(points, n); }
  void ShowPosition(int line, const float machine[3], const float work[3]) override {
    const std::array<float, 3> m{machine[0], machine[1], machine[2]}, w{work[0], work[1], work[2]};
    OnUi([line, m, w](CMainFrame& f) {
      SetInfoBarInt(1019, line, &f);
      const int machineIds[3] = {1006, 1007, 1008}, workIds[3] = {1005, 1010, 1011};
      for (int i = 0; i < 3; ++i) {
        SetInfoBarFloat(machineIds[i], m[i], &f);
        SetInfoBarFloat(workIds[i], w[i], &f);
      }
    });
  }
  void ShowPlannedTime(const std::string& text) override {
    OnUi([text](CMainFrame& f) { SetInfoBarText(1037, QString::fromStdString(text), &f); });
  }
  void ShowIdlePosition(int line) override {
    OnUi([line](CMainFrame& f) { f.m_runCtl.ShowIdleSimulationPosition(line); });
  }
  void ShowStoppedLayout(bool programEnded) override {
    OnUi([programEnded](CMainFrame& f) { f.m_runCtl.ApplyLayout(SimulationStoppedLayout(programEnded)); });
  }
  void PostSimulationEnd() override { m_target.PostMessage(WM_SIMULATION_END); }
  void AbandonStart() override {
    OnUi([](CMainFrame& f) { f.m_runCtl.AbandonSimulation(); });
  }
  void SetCurrentLine(int line) override { g_currentLine = line; }
  void WaitBeforePoll() override { plat::Sleep(kPollMs); }

 private:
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

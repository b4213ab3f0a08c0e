#pragma once
// The main frame as the axis motion and the machine-move threads see it
// (IMotionFrame): a member of the frame that installs itself as the frame
// of the process. Called from a worker, everything that touches a window
// runs on the UI thread through the frame's message target while the
// worker waits; the driver and the shared fields are used directly.

#include <functional>

#include "control/motionframe.h"

class CMainFrame;

class CFrameMotion final : public IMotionFrame {
 public:
  explicit CFrameMotion(CMainFrame& frame);
  ~CFrameMotion() override;
  CFrameMotion(const CFrameMotion&) = delete;
  CFrameMotion& operator=(const CFrameMotion&) = delete;

  FrameData& Data() override;
  RunState GetRunState() override;
  void SetRunState(RunState state) override;
  bool SimulationMode() override;
  void ShowRunState(RunState state, bool full) override;
  void EnableIdleControls() override;
  bool HasAxisFault(bool softLimitsOnly) override;
  bool CheckZHeadPlane() override;
  void RunMonitorPass() override;
  void SetMonitorTimer(bool on) override;
  void RunOnUiThread(const std::function<void()>& fn) override;
  void ShowStatus(const std::string& text, bool withIcon) override;
  void ShowModeText(const std::string& text) override;
  void ShowMachineState(const std::string& text) override;
  bool ManualPageShown() override;
  void SetZLabel(const std::string& name) override;
  void ShowHomedMark(int axis, bool shown) override;
  void SetIoLamp(int index, bool on) override;
  void RefreshZHeadButtons() override;
  void EnableManualAndMultiZ(bool enable) override;
  void SetToolBarButtons(const ToolBarLooks& looks) override;
  void SetToolSelectEnable(bool enable) override;
  void SaveCoordinateFile() override;
  bool AskConfirmation(int number) override;
  void ShowNotice(int textId) override;
  void ShowStatusMessage(const std::string& text, int kind) override;
  void SetInfoBarText(int id, const std::string& text) override;
  void SetInfoBarInt(int id, int value) override;
  void SetInfoBarFloat(int id, float value) override;
  void ShowLayout(const RunStateLayout& layout) override;
  void FocusManualPage() override;
  void ResetProgramView(int endLine) override;
  void ClearProgramName() override;
  void ClearRunTrack() override;
  void BeginSimulationView() override;
  void ShowSimulationMode(bool on) override;
  void PostSimulationEnd(bool failed) override;
  void RestMonitorForSimulation() override;
  SimulationSettings MakeSimulationSettings(const std::string& path) override;
  std::shared_ptr<ISimulationHost> MakeSimulationHost(int generation) override;
  ToolIndexEntry ToolEntry(int index) override;
  void ShowToolSelected(int tool, bool selected) override;
  void SelectModeButton(int id) override;
  void SetSpindleButton(const std::string& text, bool pressed) override;
  void LogEvent(int code, int detail = 0) override;

 private:
  CMainFrame& m_frame;
};

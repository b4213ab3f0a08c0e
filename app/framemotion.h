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
  void LogEvent(int code) override;

 private:
  CMainFrame& m_frame;
};

#pragma once
// The tool-setting page (dialog 140, the third mode page) with its two
// buttons, the floating tool setting it starts (RunState::FloatingToolSetting) and the
// choice that comes before a fixed tool setting (dialog 258).

#include <atomic>
#include <functional>

#include "control/motionframe.h"
#include "control/toolsetting.h"
#include "control/workerslots.h"
#include "common/ui/dlgcom.h"

// The screens of a running tool setting: only Stop works. Of the menu word
// bits 0 (parameters) and 19 (version) are set, bits 25 (fixed tool
// setting) and 31 (work offsets) keep their values and all others are
// cleared; no machine type and no tool selection. Runs on the UI thread
// (a worker's call is handed over and waited for).
void EnterToolSetUiState(IMotionFrame& frame);

// A probe descent goes no lower than the Z lower travel limit (parameter
// 21508): the wait of the descent stops Z there, and a descent that ended
// there touched nothing, so nothing may be taken from where it stopped.
class ProbeBound {
 public:
  explicit ProbeBound(const CSysParam& params);
  // At every poll of the descent: stops Z once it has reached the bound.
  void Poll(float machineZ) const;
  bool Reached(float machineZ) const { return machineZ <= m_z + 0.001f; }

 private:
  float m_z;
};

// The surface measurement: only while the machine is idle and no floating
// tool setting runs; asks the numbered question `confirmNumber`, then
// starts FloatToolSetThread. False when it did not start.
bool StartFloatToolSetting(QWidget* parent, int confirmNumber);

class CDlgToolSet : public plat::CDialog {
 public:
  explicit CDlgToolSet(QWidget* parent);

  // Starts the fixed tool-setting worker (the frame's); false when no
  // thread could be made.
  void SetFixedToolSetStarter(std::function<bool()> start) { m_startFixed = std::move(start); }

  void OnMeasureSurface();
  void OnFixedToolSet();
  // The tool change between two measurements of the multi-tool sequence.
  static bool SwitchTool(IMotionFrame& frame, int current, int next);

 private:
  std::function<bool()> m_startFixed;
};

// Dialog 258: first tool setting (the setter's height becomes the
// reference) or a tool setting after a tool change.
class CDlgFixTool : public CDlgCom {
 public:
  explicit CDlgFixTool(QWidget* parent = nullptr);
  void OnOK() override;
};

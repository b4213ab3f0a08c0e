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

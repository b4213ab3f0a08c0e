#pragma once
// What the axis motion, the homing and the machine-move workers need of the
// main frame besides its shared state: the run controller, the fields and
// lamps of the screen, the log and the machine monitor. The frame implements
// it (app/framemotion.h). Every method may be called from the UI thread and
// from a worker: the frame runs the window work on the UI thread and waits
// for it, so a worker never touches a widget. Tests implement it on the
// simulated machine without a window.

#include <cstdint>
#include <functional>
#include <string>

#include "common/runstate.h"
#include "control/enablewords.h"
#include "control/framedata.h"

class IMotionFrame {
 public:
  virtual ~IMotionFrame() = default;

  virtual FrameData& Data() = 0;

  // --- Run controller ------------------------------------------------------
  virtual RunState GetRunState() = 0;
  virtual void SetRunState(RunState state) = 0;
  virtual bool SimulationMode() = 0;
  // The screen layout of a run state (full false only for the idle layout
  // shown while a simulation stops).
  virtual void ShowRunState(RunState state, bool full) = 0;
  // The idle layout without its texts and log entry.
  virtual void EnableIdleControls() = 0;
  // softLimitsOnly: a software limit of X, Y or Z1 is passed; otherwise a
  // drive alarm or an origin switch of X, Y or Z1 is active.
  virtual bool HasAxisFault(bool softLimitsOnly) = 0;
  // False (with its message) when the selected Z heads are not in one plane.
  virtual bool CheckZHeadPlane() = 0;

  // --- Machine monitor -----------------------------------------------------
  // One pass of the monitor, run on the UI thread.
  virtual void RunMonitorPass() = 0;
  // Stops or restarts the monitor's 1 ms timer.
  virtual void SetMonitorTimer(bool on) = 0;
  // Runs fn on the UI thread and waits for it: for changes of fields that
  // the monitor reads (work offsets) and for the saves that go with them.
  virtual void RunOnUiThread(const std::function<void()>& fn) = 0;

  // --- Screen ----------------------------------------------------------------
  // The status message: without the icon a notice, with it an alarm; an
  // empty text clears the message.
  virtual void ShowStatus(const std::string& text, bool withIcon) = 0;
  virtual void ShowModeText(const std::string& text) = 0;      // manual-mode field
  virtual void ShowMachineState(const std::string& text) = 0;  // machine-state field
  // True when the mode tab shows the manual page.
  virtual bool ManualPageShown() = 0;
  virtual void SetZLabel(const std::string& name) = 0;   // the information bar's Z label
  virtual void ShowHomedMark(int axis, bool shown) = 0;  // axis 1..3
  // The I/O page lamp of a signal index (0 EMAN .. 10 STOP, 12 ENA).
  virtual void SetIoLamp(int index, bool on) = 0;
  // The multi-Z panel's head buttons from m_wZHeadMask, each sent to the driver.
  virtual void RefreshZHeadButtons() = 0;
  // The manual controls and the multi-Z controls together.
  virtual void EnableManualAndMultiZ(bool enable) = 0;
  // The tool bar's buttons (their looks and the tool-bar word).
  virtual void SetToolBarButtons(const ToolBarLooks& looks) = 0;
  virtual void SetToolSelectEnable(bool enable) = 0;
  // "Coordinate.ini" from the work origin, the active offset, the Z-head
  // offsets and the G00 flag (the information bar's save).
  virtual void SaveCoordinateFile() = 0;

  // --- Log -----------------------------------------------------------------
  // An event in the log in memory and in the log file.
  virtual void LogEvent(int code) = 0;
};

// The frame of the process (null before it exists and after it has gone).
IMotionFrame* MotionFrame();
void SetMotionFrame(IMotionFrame* frame);

// The pause between two polls of the machine. A real sleep; tests put their
// manual clock in its place (nullptr restores the sleep).
void MotionSleep(uint32_t ms);
void SetMotionSleepForTest(std::function<void(uint32_t ms)> sleep);

// The texts of the manual-mode field for the jog mode g_jogMode: 0 hand
// wheel, 1 continuous, 2 step.
std::string JogModeText(int jogMode);

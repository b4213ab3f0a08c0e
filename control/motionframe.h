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
#include <memory>
#include <string>

#include "common/runstate.h"
#include "control/enablewords.h"
#include "control/framedata.h"
#include "interp/progrecords.h"
#include "interp/simulation.h"

struct RunStateLayout;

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

  // --- The run's screen and questions (UI thread) ----------------------------
  // The operator's yes/no question by number; true for yes.
  virtual bool AskConfirmation(int number) = 0;
  // A notice box with a text id, closed by the operator.
  virtual void ShowNotice(int textId) = 0;
  // The status line as the run writes it: kind 0 a notice, 1 an alarm.
  virtual void ShowStatusMessage(const std::string& text, int kind) = 0;
  // Fields of the information bars by control id.
  virtual void SetInfoBarText(int id, const std::string& text) = 0;
  virtual void SetInfoBarInt(int id, int value) = 0;
  virtual void SetInfoBarFloat(int id, float value) = 0;
  // A layout's control groups, tool-bar buttons, enable words and tool
  // selection, put on the screen as they stand.
  virtual void ShowLayout(const RunStateLayout& layout) = 0;
  virtual void FocusManualPage() = 0;
  // A fresh run: the program page from its first line with its buffer
  // ending at endLine.
  virtual void ResetProgramView(int endLine) = 0;
  // The program's name in the clock bar (a command execution runs none).
  virtual void ClearProgramName() = 0;
  // The toolpath view: the run's track cleared; the simulation's view
  // cleared and centred; the simulation display and its tool-bar lamp.
  virtual void ClearRunTrack() = 0;
  virtual void BeginSimulationView() = 0;
  virtual void ShowSimulationMode(bool on) = 0;
  // The simulation's end handed to the frame's message queue.
  virtual void PostSimulationEnd(bool failed) = 0;
  // While a simulation runs the monitor rests; the stop inputs' reader
  // still reads the emergency stop and the panel's stop.
  virtual void RestMonitorForSimulation() = 0;
  virtual SimulationSettings MakeSimulationSettings(const std::string& path) = 0;
  virtual std::shared_ptr<ISimulationHost> MakeSimulationHost(int generation) = 0;
  // The program's tool-list entry i (0 based; within the entries loaded).
  virtual ToolIndexEntry ToolEntry(int index) = 0;
  // The manual page's mode button by control id.
  virtual void SelectModeButton(int id) = 0;
  // The spindle button's text and look.
  virtual void SetSpindleButton(const std::string& text, bool pressed) = 0;
  // The mark of tool 1..4 in the menu window.
  virtual void ShowToolSelected(int tool, bool selected) = 0;

  // --- Log -----------------------------------------------------------------
  // An event in the log in memory and in the log file.
  virtual void LogEvent(int code, int detail = 0) = 0;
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

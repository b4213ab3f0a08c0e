#pragma once
// The machine monitor's reads and decisions, run by the frame's 1 ms timer
// on the UI thread: the status block with the positions, the hand-wheel
// switch, the end of a jog, the driver's requests, the spindle, the
// emergency stop and the panel buttons, the run's progress and its end
// with the counts, and the next cycle of a repeated run. The frame keeps
// the schedule of a pass and what only a window does (the displays, the
// toolpath view, the program page, the stick poll); everything it shows
// from here goes through its IMotionFrame.

#include "control/panelbuttons.h"
#include "driver/drvrecords.h"

class IMotionFrame;
class CRunControl;

class CMachineMonitor {
 public:
  CMachineMonitor(IMotionFrame& frame, CRunControl& run);

  // The status block and what follows from it: positions, line, inputs,
  // feed, tool, motion code, the work coordinate system in force and the
  // work positions.
  void ReadStatus();
  // The run's line and the command execution's program type, each pass.
  void FollowRun();
  // Idle only: the hand wheel's switch selects its mode button.
  void FollowHandwheelSwitch();
  // While asked (g_waitAxesIdle): the machine-state field and the end of
  // the operator's jog or step once X, Y and Z rest.
  void WatchJogEnd();
  // The driver's tool-change request and the external pause input.
  void AnswerDriverRequests();
  // The I/O page lamp of input A0.
  void ShowInputA0();
  // The spindle's start, stop and alarm from the input word.
  void UpdateSpindle();
  // The emergency-stop input (latched) and the panel buttons. True when the
  // panel's start asks for a run (the frame decides whether it may open).
  bool CheckStopInputs(bool eStopDown);
  // The emergency-stop input in the status block of this pass.
  bool EmergencyStopInStatus() const;
  // The run's times, tool text and end; the return-done countdown.
  void UpdateRunProgress();
  void ShowRunTimes();
  // Counts the monitor's runs while a next cycle is pending and starts it
  // when its pause is over and the machine is free.
  void StartPendingCycle(int step);
  // The soft limits cached for the jog follow the parameters.
  void FollowSoftLimits();
  // The end of a single-axis move started from the manual page.
  void EndSingleAxisMove();
  // The prompt of the driver's tool change, naming the tool.
  void ShowToolChangePrompt();

 private:
  void CountFinishedRun();

  IMotionFrame& m_frame;
  CRunControl& m_run;
  CPanelButtons m_panelButtons;
};

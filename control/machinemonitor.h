#pragma once
// The machine monitor's reads and decisions, run by the frame's 1 ms timer
// on the UI thread: the status block with the positions, the hand-wheel
// switch, the end of a jog, the driver's requests, the spindle, the
// emergency stop and the panel buttons, the run's progress and its end
// with the counts, and the next cycle of a repeated run. The frame keeps
// the schedule of a pass and what only a window does (the displays, the
// toolpath view, the program page, the stick poll); everything it shows
// from here goes through its IMotionFrame.

#include "control/stopinputs.h"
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
  // The emergency-stop input of this pass's status block (latched) and the
  // panel buttons, with what the stop inputs' reader found since the last
  // pass. True when the panel's start asks for a run (the frame posts it as
  // a command of its own).
  bool CheckStopInputs();
  // The screen's part of what the stop inputs' reader acted on, once, on
  // the screen's thread: from a pass, or posted by the reader's thread when
  // it found an edge.
  void FinishStops();
  // The stop inputs' reader (its thread is the frame's to start and stop).
  CStopInputReader& StopInputs() { return m_stopInputs; }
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
  CStopInputReader m_stopInputs;
  // The ticket of this pass's status block (CStopInputReader::Ticket).
  uint64_t m_statusTicket = 0;
  bool m_finishingStops = false;
};

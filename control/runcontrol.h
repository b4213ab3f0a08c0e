#pragma once
// The run controller: the run state and the screen layout of each state,
// the common stop and pause, the breakpoint marks, the alarm checks of the
// axes, the run start with its repeated runs, the breakpoint resume and the
// simulation mode. One object, the frame's m_runCtl; its operations run on
// the UI thread (ShowRunState hands itself over to it when a worker calls
// it). It owns the run state and is the one that writes it; what it shows
// or asks goes through the frame's interface, so it needs no window.

#include <atomic>
#include <ctime>
#include <functional>
#include <string>

#include "common/runstate.h"
#include "control/interlock.h"
#include "control/toolchange.h"   // g_toolChangeTarget
#include "control/toolsetting.h"  // g_toolSetStopRequest
#include "control/workerthread.h"
#include "driver/drvrecords.h"

class IMotionFrame;
class CRunControl;
struct RunStateLayout;

// The run state: read by anyone, from any thread; written only through
// CRunControl::SetRunState, so that every change passes one place.
class RunStateCell {
 public:
  operator RunState() const { return m_state.load(); }
  RunState load() const { return m_state.load(); }
  // For a reader that follows the state by itself (the toolpath view).
  const std::atomic<RunState>* Source() const { return &m_state; }

 private:
  friend class CRunControl;
  void Set(RunState state) { m_state = state; }
  std::atomic<RunState> m_state{RunState::Idle};
};

inline std::ostream& operator<<(std::ostream& out, const RunStateCell& s) { return out << s.load(); }

// Flags of the run controller shared with the pages and the worker threads.
extern std::atomic<bool> g_clearTrackOnStart;  // the next run start clears the toolpath view
extern std::atomic<bool> g_toolOutputOn;       // the selected tool's output was switched on by hand
extern WorkerSlot g_simThread;                 // the simulation thread

class CRunControl {
 public:
  // The frame may still be under construction: it is only kept here.
  explicit CRunControl(IMotionFrame& frame);
  virtual ~CRunControl();

  // --- Run state and layouts ------------------------------------------------------
  RunStateCell m_nRunState;
  void SetRunState(RunState state) { m_nRunState.Set(state); }
  std::atomic<bool> m_bSimulationMode{false};
  // The simulation has the screen (its layout, the monitor handed to its
  // guard) until the frame's end of the simulation gives it back, once.
  bool m_bSimulationScreen = false;

  // Puts the screen into the layout of a state. `full` is false only for the
  // idle state shown while a simulation is being stopped.
  void ShowRunState(RunState state, bool full);
  // Stops whatever drives the machine and ends a repeated run.
  void StopRun();
  void PauseRun();
  // True while anything drives the machine, a run is under way or pending,
  // or an axis moves other than by the hand wheel.
  bool SomethingToStop();
  // A repeated run ends: no next cycle is pending or counted.
  void EndRepetition();
  // Puts a layout's control groups and enable words on the screen, without
  // texts and log entry.
  void ApplyLayout(const RunStateLayout& layout);
  // The idle layout without texts and log entry (the machine-move threads'
  // end).
  void ApplyIdleLayout();
  // The jog mode in the manual-mode field when the manual page is shown;
  // false when another mode page is shown.
  bool ShowJogModeIfManualPage();

  // --- Breakpoint marks ----------------------------------------------------------
  void SetStartLine(int line, int tool, bool persist);
  int BreakLine() const { return m_nBreakLine; }
  int BreakTool() const { return m_nBreakTool; }

  // --- Alarm queries and checks ---------------------------------------------------
  bool IsMotionAlarm();
  bool HasAxisFault(bool softLimitsOnly);
  void CheckSoftLimits();
  void CheckOriginSwitches();
  void CheckDriveAlarms();
  bool CheckZHeadPlane();

  // --- Starts ----------------------------------------------------------------------
  // True when a run, a resume or a simulation started.
  bool StartAutoRun(bool fromBreakpoint);
  // False while something else drives the machine: the cycle stays pending
  // and is tried again. True when it started or the repetition ended.
  bool StartNextCycle();
  // The advanced machining's command execution, once the cycle has taken
  // the machine and sent its pattern.
  void StartCommandExecution();
  bool SendStartRecords(int startLine);
  void ApplyWorkOffset(int gcode);
  void ResumeFromBreakpoint();
  // Sends the tool selection in force at the start line before a start;
  // true tells the caller not to start.
  bool SelectToolForStartLine();
  // The tool selection by hand (tool 1..4): another tool is changed to;
  // the selected one's output is switched on or off.
  void SelectTool(int tool);
  // Starts the tool change to g_toolChangeTarget; false when it was refused.
  bool StartToolChange();
  void StartSimulation();
  void StartSimulationThread(const std::string& path);
  // The idle screen after a simulation; keepMessage leaves the status line
  // to a failure that ended it.
  void OnSimulationStopped(bool keepMessage = false);
  // A simulation that could not start ends as one switched off.
  void AbandonSimulation();
  // The information bar after a simulation: the real machine position.
  void ShowIdleSimulationPosition(int line);
  // Counts the simulations started: what a simulation thread posts is
  // dropped once a newer one has started.
  int SimulationGeneration() const { return m_simGeneration; }
  bool CheckToolNumbers();
  // The cycles field: cycles done of cycles asked for.
  void ShowCycles();
  // The return moves (owned by the worker threads' module).
  // resume: a paused return goes on with the hold it kept. True when the
  // return's worker started.
  bool StartReturnToWorkOrigin(bool resume = false);
  bool StartReturnToFixedPoint(bool resume = false);

  std::string GetProgramPath() const;
  const DrvRunBlock& RunBlock() const { return m_runBlock; }

  // The operator's notice box for a message id; tests replace it.
  std::function<void(int textId)> m_messageBox;
  // The local time of the run times; tests replace it.
  std::function<std::time_t()> m_now;
  // Runs once per poll while the stop waits for the axes; tests advance
  // their clock here.
  std::function<void()> m_onAxesWait;

 private:
  void ShowIdleTexts();
  void ShowRunStateHere(RunState state, bool full);
  void ResetRange();
  void SignalSimulation(RunState state, int textId, int logCode, bool full);
  int NowMonthSeconds() const;
  bool ConfirmOrientation();
  void SendToolOutputs(bool nextCycle);
  bool SendFreshStartSet(bool fromBreakpoint, bool nextCycle);
  void ShowStartTime();
  bool StartAutoRunHeld(bool fromBreakpoint);
  void LogEvent(int code, int detail = 0);

  IMotionFrame& m_frame;
  std::string m_strSimPath;
  std::atomic<int> m_simGeneration{0};
  DrvRunBlock m_runBlock{};
  bool m_bLogRunStart = false;
  // The stop of a program run is due in the log with the next idle texts.
  bool m_bLogStop = false;
  int m_nBreakLine = 0;
  int m_nBreakTool = 0;
  bool m_bSoftLimitPlus[3] = {};
  bool m_bSoftLimitMinus[3] = {};
  bool m_bDriveAlarm[3] = {};
};

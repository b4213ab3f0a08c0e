#include "control/machinegate.h"

#include "control/globals.h"
#include "control/motionframe.h"
#include "control/movewait.h"
#include "control/workerslots.h"
#include "driver/drv.h"

namespace {

std::function<void()>& StopHeldListener() {
  static std::function<void()> listener;
  return listener;
}

void TellStopHeld() {
  if (const std::function<void()>& listener = StopHeldListener()) listener();
}

// The emergency-stop input, from the status block read now.
bool EmergencyStopDown() {
  DrvStatusBlock status{};
  DrvReadStatusBlock(&status);  // a failed read reads as all bits clear
  return (status.inputWord & DRV_IN_EMERGENCY_STOP) != 0;
}

bool IsRun(MachineAction action) {
  return action == MachineAction::ProgramRun || action == MachineAction::CommandRun;
}

// The action's own sequence already under way: a second start is simply
// not made.
bool OwnWorkerRunning(MachineAction action, const MachineView& v) {
  switch (action) {
    case MachineAction::ReturnMove: return v.workOriginRunning || v.fixedPointRunning;
    case MachineAction::ToolSetting: return v.toolSetRunning;
    case MachineAction::ToolChange: return v.toolChangeRunning;
    case MachineAction::ZAlign: return v.zAlignRunning;
    case MachineAction::Homing: return v.homingRunning;
    default: return false;
  }
}

// The go-to's target is taken from where the machine stands, so it waits
// until no sequence's worker runs and no axis moves, even one that no
// longer holds the machine (between its hold given back and its slot
// cleared).
bool MachineStillMoving(const MachineView& v) {
  return v.gotoRunning || v.homingRunning || v.toolSetRunning || v.fixedToolSetRunning || v.workOriginRunning ||
         v.fixedPointRunning || v.toolChangeRunning || v.axisMoving;
}

}  // namespace

StandingAlarms ReadStandingAlarms() {
  StandingAlarms a;
  a.eStop = EmergencyStopDown();
  a.stopHeld = (DrvGetPanelButtons() & 2) != 0;
  IMotionFrame* frame = MotionFrame();
  for (int axis = 1; axis <= 3; ++axis) {
    const int s = DrvGetDriveAlarmState(axis);
    if (s == 1) a.driveAlarm = true;
    if (s == -1) {
      a.secondInput = true;
      if (frame && frame->Data().m_params.GetInt(81524, axis - 1) == 1) a.secondInputOn = true;
    }
  }
  a.spindleAlarm = DrvIsSpindleAlarm() == 1;
  return a;
}

bool AlarmKeepsOff(MachineAction action, const StandingAlarms& a, bool limitReleaseOpen) {
  switch (action) {
    case MachineAction::None:
    case MachineAction::Reset:
    case MachineAction::ParameterRestore:
    case MachineAction::FrameChange: return false;
    // As a motion alarm keeps the simulation mode from being switched on.
    case MachineAction::SimulationMode: return a.eStop || a.stopHeld || a.driveAlarm || a.secondInput;
    case MachineAction::Jog:
      if (limitReleaseOpen) return false;
      break;
    default: break;
  }
  if (a.eStop || a.stopHeld) return true;
  if ((a.driveAlarm || a.secondInputOn) && IsAutomaticMove(action)) return true;
  return (a.spindleAlarm || a.secondInput) && IsRun(action);
}

bool KeptOffNow(MachineAction action, bool limitReleaseOpen) {
  const StandingAlarms a = ReadStandingAlarms();
  if (!AlarmKeepsOff(action, a, limitReleaseOpen)) return false;
  // The emergency stop has its own message on the status line.
  if (a.stopHeld && !a.eStop) TellStopHeld();
  return true;
}

void SetStopHeldListener(std::function<void()> listener) { StopHeldListener() = std::move(listener); }

StartVerdict MayStart(MachineAction action, const MachineView& v) {
  if (v.stoppedSinceCommand) return StartVerdict::Stopped;
  if (OwnWorkerRunning(action, v)) return StartVerdict::Busy;
  if (v.simulationMode && RefusedInSimulation(action)) return StartVerdict::Simulation;
  if (AlarmKeepsOff(action, v.alarms, v.limitReleaseOpen)) return StartVerdict::Alarm;
  if (v.runState != RunState::Idle) return StartVerdict::NotIdle;
  // The simulation mode takes the screen and the stop keys: it waits until
  // nothing drives the machine, no axis moves and no cycle is due.
  if (action == MachineAction::SimulationMode) {
    if (MachineStillMoving(v) || v.zAlignRunning) return StartVerdict::Busy;
    if (v.holder != MachineAction::None || v.cyclePending) return StartVerdict::Held;
    return StartVerdict::Allowed;
  }
  if (action == MachineAction::Goto && MachineStillMoving(v)) return StartVerdict::Busy;
  // The frame does not change under the go-to's move, even as it ends.
  if (action == MachineAction::FrameChange && v.gotoRunning) return StartVerdict::Held;
  // A jog joins a jog already under way (two axes jogged at once).
  const bool joins = action == MachineAction::Jog && v.holder == MachineAction::Jog;
  if (v.holder != MachineAction::None && !joins) return StartVerdict::Held;
  if (v.limitReleaseOpen && IsAutomaticMove(action)) return StartVerdict::Held;
  return StartVerdict::Allowed;
}

int RefusalText(MachineAction action, StartVerdict verdict) {
  // The go-to tells a machine that is still moving apart from one that is
  // not idle. Elsewhere a sequence's own worker under way needs no word (the
  // operator sees it run); everything else says that the machine is not idle.
  if (action == MachineAction::Goto && (verdict == StartVerdict::Busy || verdict == StartVerdict::Held))
    return 40354;
  // Busy axes, a standing alarm and a stop need no word: the operator sees
  // the machine move, the monitor shows the alarm, the stop was theirs.
  if (verdict == StartVerdict::Busy || verdict == StartVerdict::Alarm || verdict == StartVerdict::Stopped) return 0;
  return 40356;
}

MachineView LookAtMachine(IMotionFrame& frame, bool withAxes) {
  MachineView v;
  v.runState = frame.GetRunState();
  v.simulationMode = frame.SimulationMode();
  v.holder = MachineInterlock().Holder();
  v.limitReleaseOpen = MachineInterlock().LimitReleaseOpen();
  v.gotoRunning = g_hGotoThread;
  v.homingRunning = HomingThreadRunning();
  v.toolSetRunning = g_hToolSetThread;
  v.fixedToolSetRunning = g_fixedToolSetThread;
  v.workOriginRunning = g_workOriginThread;
  v.fixedPointRunning = g_fixedPointThread;
  v.toolChangeRunning = g_toolChangeThread;
  v.zAlignRunning = g_hZAlignThread;
  v.axisMoving = g_waitAxesIdle || g_singleAxisMove;
  if (withAxes && !v.axisMoving) v.axisMoving = AnyXyzBusy();
  v.cyclePending = frame.Data().m_bNextCyclePending;
  v.alarms = ReadStandingAlarms();
  v.stoppedSinceCommand = MachineInterlock().StoppedSinceCommand();
  return v;
}

StartVerdict MayStartNow(IMotionFrame& frame, MachineAction action) {
  const bool withAxes = action == MachineAction::Goto || action == MachineAction::SimulationMode;
  const MachineView v = LookAtMachine(frame, withAxes);
  const StartVerdict verdict = MayStart(action, v);
  if (verdict == StartVerdict::Alarm && v.alarms.stopHeld && !v.alarms.eStop) TellStopHeld();
  return verdict;
}

StartVerdict MayStartNextCycleNow(IMotionFrame& frame) {
  if (frame.SimulationMode()) return StartVerdict::Simulation;
  return MayStartNow(frame, MachineAction::ProgramRun);
}

bool MayLoadProgramNow(IMotionFrame& frame) {
  const MachineView v = LookAtMachine(frame, true);
  return v.runState == RunState::Idle && v.holder == MachineAction::None && !MachineStillMoving(v) &&
         !v.zAlignRunning;
}

bool MaySwitchOnNow(bool spindle) {
  if (MachineInterlock().StoppedSinceCommand()) return false;
  const StandingAlarms a = ReadStandingAlarms();
  if (a.stopHeld && !a.eStop) TellStopHeld();
  return !a.eStop && !a.stopHeld && !(spindle && a.spindleAlarm);
}

bool MachineIdleAndStillNow(IMotionFrame& frame) { return MachineIdleNow(frame, true) && !g_hGotoThread; }

bool MachineIdleNow(IMotionFrame& frame, bool evenInSimulation) {
  return frame.GetRunState() == RunState::Idle && (evenInSimulation || !frame.SimulationMode());
}

HomingDialogVerdict MayOpenHomingNow(bool withAxes) {
  if (withAxes && AnyXyzBusy()) return HomingDialogVerdict::AxesMoving;
  if (HomingThreadRunning()) return HomingDialogVerdict::SearchRuns;
  return HomingDialogVerdict::Open;
}

bool MaySwitchSimulationNow() { return !AnyOfFourAxesBusy(); }

bool HomedEnoughFor(const CSysParam& params, unsigned axes) {
  if (params.GetInt(41000) == 0) return true;
  for (int axis = 0; axis < 3; ++axis)
    if ((axes & (1u << axis)) && g_axisHomed[axis] == 0) return false;
  return true;
}

#include "control/returnmoves.h"

#include <cmath>
#include <functional>

#include "control/feedspeeds.h"
#include "control/globals.h"
#include "control/interlock.h"
#include "control/motionframe.h"
#include "control/movewait.h"
#include "common/langstr.h"
#include "driver/drv.h"

namespace {

// 5 ms for the driver to take the move, 10 ms between polls and after.
constexpr MoveWaitPauses kReturnWait{5, 10, 10, false};

bool RunningOrSimulating(IMotionFrame& f) {
  const RunState s = f.GetRunState();
  return s == RunState::AutoRun || s == RunState::AutoRunPaused || s == RunState::CommandExecution ||
         s == RunState::CommandExecutionPaused || f.SimulationMode();
}

void ShowRunningTexts(IMotionFrame& f, int statusText) {
  f.ShowModeText(LangStr(40423));
  f.ShowMachineState(LangStr(40267));
  f.ShowStatus(LangStr(statusText), false);
}

// The end of a return that has made its moves: the idle state, and the
// result in the status line and on the emergency-stop lamp. True when the
// emergency stop cut the return short.
bool EndReturn(IMotionFrame& f, int doneText, bool emergencyIcon) {
  f.SetRunState(RunState::Idle);
  f.EnableIdleControls();
  f.ShowMachineState(LangStr(40269));
  if (f.ManualPageShown()) f.ShowModeText(JogModeText(g_jogMode));
  const bool emergency = f.Data().m_bEStopActive;
  f.ShowStatus(LangStr(emergency ? 40301 : doneText), emergency && emergencyIcon);
  f.SetIoLamp(0, emergency);
  if (!emergency) {
    WhileThreadHolds([] {
      DrvSetValueC1(1);
      g_returnDoneCountdown = 500;
    });
  }
  return emergency;
}

void SetIdleMoveProfile(IMotionFrame& f) {
  const CSysParam& p = f.Data().m_params;
  SendFeedOverride();
  DrvSetAxisProfile(1, p.GetFloat(12500), p.GetFloat(12006), p.GetFloat(12501));
}

// The outcome of a return's moves.
enum class Moves { Done, Interrupted, Fault };

// False: the thread ended before it began its moves (no hand-wheel mode).
bool ReturnToWorkOrigin(IMotionFrame& f) {
  FrameData& d = f.Data();
  const CSysParam& p = d.m_params;
  if (f.HasAxisFault(false)) {
    f.SetRunState(RunState::Idle);
    return false;
  }
  if (RunningOrSimulating(f)) return false;

  bool withZ = true;
  float zRef = g_workPos[2];
  if (p.GetInt(31504) != 0) {
    const uint16_t heads = d.m_wZHeadMask;
    if (heads == 0) {
      DrvSelectZHeads(0);
      withZ = false;  // X and Y only
    } else if (!f.CheckZHeadPlane()) {
      f.SetRunState(RunState::Idle);
      return false;
    } else {
      zRef = g_workPos[LowestHeadIndex(heads)];
    }
  }
  if (AnyXyzBusy()) return false;

  ShowRunningTexts(f, 40299);
  f.SetRunState(RunState::ReturnToWorkOrigin);
  f.ShowRunState(RunState::ReturnToWorkOrigin, true);
  f.EnableManualAndMultiZ(false);
  SetIdleMoveProfile(f);
  SendZLiftAndPlungeSpeeds(p);

  float dx = -g_workPos[0], dy = -g_workPos[1];
  int rotary = -1;
  if (p.GetInt(91500) == 1) {
    // The rotary axis returns by its angle within one turn, keeping the sign.
    rotary = p.GetInt(91501) == 1 ? 1 : 0;
    const float r = std::fmod(rotary == 0 ? g_workDegX.load() : g_workDegY.load(), 360.0f);
    (rotary == 0 ? dx : dy) = -(r * p.GetFloat(22504) * 3.1415926f / 360.0f);
  }

  const float safe = p.GetFloat(12005);
  // Each move goes out only while the return still holds the machine.
  auto moveXY = [&] {
    if (!Exceeds(dx) && !Exceeds(dy)) return;
    if (WhileThreadHolds([&] { DrvMoveTwoAxes(1, 2, dx, dy); })) WaitForAxes(f, {1, 2}, kReturnWait);
  };
  auto moveZ = [&](float dz) {
    if (!Exceeds(dz)) return;
    if (WhileThreadHolds([&] { DrvMoveAxis(3, dz); })) WaitForAxes(f, {3}, kReturnWait);
  };
  auto interrupted = [&] {
    const RunState s = f.GetRunState();
    return s == RunState::ReturnToWorkOriginPaused || s == RunState::Idle || !MayMove();
  };
  // Above the safe height X and Y go first and Z comes down after them;
  // otherwise Z rises to the safe height before X and Y move.
  const bool xyFirst = withZ && safe < zRef;
  if (xyFirst)
    moveXY();
  else if (withZ && zRef < safe)
    moveZ(safe - zRef);
  if (interrupted() || f.HasAxisFault(false)) return true;
  if (xyFirst)
    moveZ(safe - zRef);
  else
    moveXY();
  if (interrupted()) return true;

  if (rotary >= 0) {
    // The rotary axis now stands on a whole turn of its work angle: its
    // machine coordinate is based again on the work origin.
    // Only while the return still holds the machine: a stop that overtook
    // it leaves the coordinates as they are.
    f.RunOnUiThread(OnlyWhileHeld([&] {
      const float m = g_machinePos[rotary] - g_workPos[rotary];
      g_machinePos[rotary] = m;
      DrvSetAxisPosition(rotary + 1, m);
      d.m_activeOffset[rotary] = m;
    }));
  }

  EndReturn(f, 40300, true);
  f.LogEvent(19);
  return true;
}

Moves FixedPointMoves(IMotionFrame& f, float zRef) {
  const CSysParam& p = f.Data().m_params;
  const float dx = p.GetFloat(12001, 0) - g_machinePos[0];
  const float dy = p.GetFloat(12001, 1) - g_machinePos[1];
  const float dz = p.GetFloat(12001, 2) - zRef;
  // Where X and Y already stand at the fixed point nothing moves, Z
  // included: a return does not plunge or lift the tool on the spot.
  if (!Exceeds(dx) && !Exceeds(dy)) return Moves::Done;

  auto fault = [&] { return f.HasAxisFault(true); };
  auto interrupted = [&] {
    const RunState s = f.GetRunState();
    return s == RunState::ReturnToFixedPointPaused || s == RunState::Idle || !MayMove();
  };
  // A move the stop came before is not sent: the return ends as interrupted.
  auto moveXY = [&] {
    if (!WhileThreadHolds([&] { DrvMoveTwoAxes(1, 2, dx, dy); })) return true;
    return WaitForAxes(f, {1, 2}, kReturnWait, fault);
  };
  auto moveZ = [&] {
    if (!Exceeds(dz)) return true;
    if (!WhileThreadHolds([&] { DrvMoveAxis(3, dz); })) return true;
    return WaitForAxes(f, {3}, kReturnWait, fault);
  };
  // Down to a lower fixed Z only after X and Y; up to a higher one first.
  const bool xyFirst = dz < 0;
  if (!(xyFirst ? moveXY() : moveZ())) return Moves::Fault;
  if (interrupted()) return Moves::Interrupted;
  if (!(xyFirst ? moveZ() : moveXY())) return Moves::Fault;
  if (interrupted()) return Moves::Interrupted;
  return Moves::Done;
}

bool ReturnToFixedPoint(IMotionFrame& f) {
  FrameData& d = f.Data();
  if (f.HasAxisFault(true)) {
    f.SetRunState(RunState::Idle);
    return false;
  }
  if (RunningOrSimulating(f)) return false;

  float zRef = g_machinePos[2];
  if (d.m_params.GetInt(31504) != 0) {
    const uint16_t heads = d.m_wZHeadMask;
    if (heads == 0) {
      f.ShowStatus(LangStr(40843), true);
      return false;
    }
    zRef = g_machinePos[LowestHeadIndex(heads)];
  }

  ShowRunningTexts(f, 40424);
  f.SetRunState(RunState::ReturnToFixedPoint);
  f.ShowRunState(RunState::ReturnToFixedPoint, true);
  f.EnableManualAndMultiZ(false);
  SetIdleMoveProfile(f);
  while (AnyXyzBusy() && MayMove()) {
    DrvSendThreeAxes27(1, 2, 3);
    MotionSleep(kReturnWait.betweenPolls);
  }

  switch (FixedPointMoves(f, zRef)) {
    case Moves::Interrupted: break;
    case Moves::Fault:
      f.SetRunState(RunState::Idle);
      f.EnableIdleControls();
      WhileThreadHolds([] { DrvSetRunState(DrvRunPhase::Stopped); });
      break;
    case Moves::Done:
      if (EndReturn(f, 40425, false)) WhileThreadHolds([] { DrvSetRunState(DrvRunPhase::Stopped); });
      break;
  }
  return true;
}

// Runs a return and clears its global at the end, whichever way it ends.
// A paused return keeps its hold on the machine for the resume.
void RunReturn(WorkerSlot& slot, RunState pausedState, bool (*body)(IMotionFrame&)) {
  if (IMotionFrame* f = MotionFrame()) {
    if (body(*f) && g_jogMode == 0) DrvHandwheelModeOn();
    if (f->GetRunState() == pausedState && MayMove()) KeepHoldOnExit();
  }
  EndHeldWorker(slot);
}

}  // namespace

void ReturnToWorkOriginThread() {
  RunReturn(g_workOriginThread, RunState::ReturnToWorkOriginPaused, ReturnToWorkOrigin);
}
void ReturnToFixedPointThread() {
  RunReturn(g_fixedPointThread, RunState::ReturnToFixedPointPaused, ReturnToFixedPoint);
}

HeldStart StartWorkOriginReturn(bool resume) {
  return StartHeldWorker(g_workOriginThread, MachineAction::ReturnMove, ReturnToWorkOriginThread, resume);
}

HeldStart StartFixedPointReturn(bool resume) {
  return StartHeldWorker(g_fixedPointThread, MachineAction::ReturnMove, ReturnToFixedPointThread, resume);
}

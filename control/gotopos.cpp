#include "control/gotopos.h"

#include "control/globals.h"
#include "control/interlock.h"
#include "control/machinegate.h"
#include "control/motionframe.h"
#include "driver/drv.h"

std::atomic<bool> g_gotoStopRequest{false};
std::atomic<float> g_gotoTargetX{0}, g_gotoTargetY{0}, g_gotoTargetZ{0};

GotoVerdict StartGoto(IMotionFrame& frame, const std::array<GotoAxisRequest, 3>& axes) {
  const FrameData& d = frame.Data();
  const CSysParam& p = d.m_params;
  float target[3];
  for (int axis = 0; axis < 3; ++axis) {
    const GotoAxisRequest& r = axes[axis];
    switch (r.kind) {
      case GotoAxisRequest::Kind::Stays: target[axis] = g_workPos[axis]; continue;
      case GotoAxisRequest::Kind::Unreadable: return {GotoVerdict::Outcome::Refused, r.refusalText, 0};
      case GotoAxisRequest::Kind::Target: break;
    }
    target[axis] = r.target_mm;
    if (!HomedEnoughFor(p, 1u << axis)) return {GotoVerdict::Outcome::Refused, kMsgHomeFirst, 0};
    if (p.GetInt(21503 + axis) == 1) {
      const float machine = r.target_mm + d.m_activeOffset[axis] + d.m_workOrigin[axis];
      if (machine < p.GetFloat(21506 + axis) || machine > p.GetFloat(21509 + axis))
        return {GotoVerdict::Outcome::Refused, 40931, "XYZ"[axis]};
    }
  }
  g_gotoTargetX = target[0];
  g_gotoTargetY = target[1];
  g_gotoTargetZ = target[2];
  g_gotoStopRequest = false;  // a stop of an earlier go-to does not end this one
  switch (StartHeldWorker(g_hGotoThread, MachineAction::Goto, [] { GotoPosThread(); })) {
    case HeldStart::Started: return {GotoVerdict::Outcome::Started};
    case HeldStart::Held: return {GotoVerdict::Outcome::Held};
    case HeldStart::Busy: return {GotoVerdict::Outcome::Busy};
    case HeldStart::NoThread: return {GotoVerdict::Outcome::NoThread};
  }
  return {GotoVerdict::Outcome::Busy};
}

namespace {

// Polls an axis pair until both stand; true when a limit fault ended it.
bool WaitWhileBusy(IMotionFrame& f, int a, int b) {
  while (DrvIsAxisBusy(a) == 1 || (b && DrvIsAxisBusy(b) == 1)) {
    if (f.HasAxisFault(true)) return true;
    MotionSleep(10);
  }
  return false;
}

// A move goes out only while the go-to holds the machine and no stop came:
// false when it was not sent.
bool Stopped() { return g_gotoStopRequest || !MayMove(); }

bool MoveZ(const CSysParam& p, float speedParam) {
  return WhileThreadHolds([&] {
           if (g_gotoStopRequest) return;
           DrvSetAxisProfile(3, p.GetFloat(12500), speedParam, p.GetFloat(12501));
           DrvMoveAxis(3, g_gotoTargetZ - g_workPos[2]);
         }) &&
         !g_gotoStopRequest;
}

bool MoveXY(const CSysParam& p) {
  return WhileThreadHolds([&] {
           if (g_gotoStopRequest) return;
           DrvSetAxisProfile(1, p.GetFloat(12500), p.GetFloat(12006), p.GetFloat(12501));
           DrvMoveTwoAxes(1, 2, g_gotoTargetX - g_workPos[0], g_gotoTargetY - g_workPos[1]);
         }) &&
         !g_gotoStopRequest;
}

// A fault during the moves: the driver back to idle; after X/Y with Z gone
// up first the controls come back too.
void EndOnFault(IMotionFrame& f, bool restore) {
  if (restore) {
    f.SetRunState(RunState::Idle);
    f.EnableIdleControls();
  }
  WhileThreadHolds([] { DrvSetRunState(DrvRunPhase::Stopped); });
}

}  // namespace

void GotoPosThread() {
  IMotionFrame* f = MotionFrame();
  if (!f) {
    EndHeldWorker(g_hGotoThread);
    return;
  }
  FrameData& d = f->Data();
  // The operator is locked out: only Stop stays. A stop that came first
  // has put the idle layout up already, which stays.
  f->SetToolBarButtons({false, false, false, false, false, false, true});
  f->RunOnUiThread(OnlyWhileHeld([&d] {
    d.m_dwEnableMenu = (d.m_dwEnableMenu & 0x82080001u) | 0x80001u;
    d.m_dwEnableMachineType = d.m_dwEnableMachineType & ~0x7u;
  }));
  f->SetToolSelectEnable(false);
  f->EnableManualAndMultiZ(false);

  const CSysParam& p = d.m_params;
  bool ended = false;
  if (Stopped()) {
    ended = true;  // the stop came before the first move
  } else if (g_gotoTargetZ > g_workPos[2]) {
    // Z up first, then X/Y at the rapid speed.
    if (!MoveZ(p, p.GetFloat(12010))) {
      ended = true;
    } else {
      MotionSleep(5);
      if (WaitWhileBusy(*f, 3, 0)) {
        EndOnFault(*f, false);
        ended = true;
      } else if (Stopped()) {
        ended = true;
      } else {
        MotionSleep(10);
        if (!MoveXY(p)) {
          ended = true;
        } else if (WaitWhileBusy(*f, 1, 2)) {
          EndOnFault(*f, true);
          ended = true;
        }
      }
    }
  } else {
    // X/Y first, then Z down.
    if (!MoveXY(p)) {
      ended = true;
    } else if (WaitWhileBusy(*f, 1, 2)) {
      EndOnFault(*f, true);
      ended = true;
    } else if (Stopped() || !MoveZ(p, p.GetFloat(12009))) {
      ended = true;
    } else if (WaitWhileBusy(*f, 3, 0)) {
      EndOnFault(*f, false);
      ended = true;
    }
  }
  if (!ended) f->EnableIdleControls();
  EndHeldWorker(g_hGotoThread);
}

#include "control/axismotion.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "common/langstr.h"
#include "control/feedspeeds.h"
#include "control/interlock.h"
#include "driver/drv.h"

std::atomic<int> g_homingAllowed{1};
std::atomic<int> g_homingStopRequested{0};
std::atomic<uint16_t> g_savedZHeadMask{0};
std::atomic<int> g_zHeadMaskSaved{0};

namespace {

// The pause between two polls of a search: the driver needs a few
// milliseconds to report a stop; polling faster would only burn the CPU.
constexpr uint32_t kSearchPollMs = 5;

bool MultiZ(const FrameData& d) { return d.m_params.GetInt(31504) != 0; }

// How long a jog waits for the other axes to stop before it gives up: a
// driver stops an axis within its deceleration time.
constexpr uint32_t kStopWaitLimitMs = 3000;
constexpr uint32_t kStopPollMs = 2;

// Waits until none of the axes is busy; false when they did not stop in time.
bool WaitUntilIdle(std::initializer_list<int> axes) {
  for (uint32_t waited = 0;; waited += kStopPollMs) {
    bool busy = false;
    for (int a : axes) busy = busy || DrvIsAxisBusy(a) == 1;
    if (!busy) return true;
    if (waited >= kStopWaitLimitMs) return false;
    MotionSleep(kStopPollMs);
  }
}

}  // namespace

// A search of X, Y or both and its texts and log events.
struct CAxisMotion::Homing {
  int first, last;  // the axes searched
  int progressText, stopText, doneText;
  int stopEvent, doneEvent;
};

// --- Jog and step ------------------------------------------------------------------

void CAxisMotion::SetJogProfile(int axis) {
  IMotionFrame* f = Frame();
  if (!f) return;
  const CSysParam& p = f->Data().m_params;
  SendFeedOverride();
  float speed = p.GetFloat(f->Data().m_bJogHighSpeed ? 11001 : 11000);
  DrvSetAxisProfile(axis, p.GetFloat(12500), speed, p.GetFloat(12017));
}

// What a jog and a step move send before their motion: the manual profile
// and, on a rotary table, its two rotary values.
void CAxisMotion::BeginManualMove(IMotionFrame& f, int axis) {
  g_waitAxesIdle = 1;
  SetJogProfile(axis);
  const CSysParam& p = f.Data().m_params;
  if (p.GetInt(91500) == 1) {
    DrvSetParam49(p.GetFloat(22503));
    DrvSetParam50(p.GetFloat(22502));
  }
}

void CAxisMotion::StartJog(int axis, int direction) {
  IMotionFrame* f = Frame();
  if (!f || DrvIsAxisBusy(axis) != 0) return;  // also every axis without a busy bit
  // A jog joins a jog of another axis; anything else driving the machine
  // refuses it. The monitor gives the machine back once the axes are idle.
  if (!MachineInterlock().Take(MachineAction::Jog)) return;
  BeginManualMove(*f, axis);
  DrvJogAxis(axis, direction);
}

void CAxisMotion::StepMove(int axis, int direction, float distance) {
  IMotionFrame* f = Frame();
  if (!f) return;
  if (DrvIsAxisBusy(axis) != 0 || !MachineInterlock().Take(MachineAction::Jog)) {
    f->ShowStatus(LangStr(40354), true);
    return;
  }
  BeginManualMove(*f, axis);
  const CSysParam& p = f->Data().m_params;
  const int rotaryAxis = p.GetInt(91501) == 1 ? 2 : 1;
  if (p.GetInt(91500) == 1 && p.GetInt(22501) == 0 && axis == rotaryAxis) {
    // Degrees on the rotary axis become the arc length on the workpiece.
    constexpr float kOneDegree = 1.0f / 360.0f;
    constexpr float kPi = 3.14159265f;
    distance = distance * kOneDegree * p.GetFloat(22504) * kPi;
  }
  g_singleAxisMove = 1;
  DrvMoveAxis(axis, direction == 1 ? distance : -distance);
  g_singleMoveAxis = axis;
  f->SetRunState(RunState::SingleAxisMove);
  f->ShowRunState(RunState::SingleAxisMove, true);
}

void CAxisMotion::SetJogSpeed(int axis, bool high) {
  IMotionFrame* f = Frame();
  if (!f) return;
  FrameData& d = f->Data();
  d.m_bJogHighSpeed = high ? 1 : 0;
  float v = d.m_params.GetFloat(high ? 11001 : 11000);
  if (axis >= 1 && axis <= 3) v = std::min(v, d.m_params.GetFloat(12504, axis - 1));
  DrvSetAxisSpeedChecked(axis, v);
}

void CAxisMotion::StopAxis(int axis) { DrvStopAxis(axis); }

void CAxisMotion::EnterManualMode(int jogMode) {
  IMotionFrame* f = Frame();
  if (!f) return;
  if (jogMode == 0) {
    const CSysParam& p = f->Data().m_params;
    DrvSetAxisSpeedChecked(1, p.GetFloat(11001));
    DrvSetAxisAccel(1, p.GetFloat(71002));
    DrvHandwheelModeOn();
  } else {
    DrvJogModeOn();
  }
  g_jogMode = jogMode;
}

bool CAxisMotion::NoAlarmToShow() {
  bool anyAlarm = false;
  for (int a = 1; a <= 3; ++a) anyAlarm = anyAlarm || DrvGetDriveAlarmState(a) != 0 || DrvGetSoftLimitState(a) != 0;
  return DrvIsMotionStopped() == 0 && !anyAlarm;
}

bool CAxisMotion::AlarmInputBlocks(int axis) {
  IMotionFrame* f = Frame();
  if (!f || axis < 1 || axis > 3) return false;
  const CSysParam& p = f->Data().m_params;
  const int s = DrvGetDriveAlarmState(axis);
  return (p.GetInt(81521, axis - 1) == 1 && s == 1) || (p.GetInt(81524, axis - 1) == 1 && s == -1);
}

bool CAxisMotion::LimitOrAlarmTowards(int axis, int direction) {
  return DrvGetSoftLimitState(axis) == direction || DrvGetDriveAlarmState(axis) == direction;
}

bool CAxisMotion::ClearWayForJog(int axis, int direction, int lastDirection) {
  if (axis < 1 || axis > 3) return false;
  bool stopped = true;
  if (DrvIsAxisBusy(axis) == 1 && lastDirection == -direction) {
    DrvStopAxis(axis);
    stopped = WaitUntilIdle({axis});
  }
  int others[2], n = 0;
  for (int a = 1; a <= 3; ++a)
    if (a != axis) others[n++] = a;
  for (int a : others)
    if (DrvIsAxisBusy(a) == 1) DrvStopAxis(a);
  return stopped && WaitUntilIdle({others[0], others[1]});
}

void CAxisMotion::StopXYZ() {
  DrvStopAxis(1);
  DrvStopAxis(2);
  DrvStopAxis(3);
}

// --- Homing ----------------------------------------------------------------------------

// A direction other than +1 or -1 starts no search in the driver: without
// this refusal the wait would find the axis idle and report it homed.
bool CAxisMotion::RefuseDirection(IMotionFrame& f, int stopText, int stopEvent, int direction) {
  f.ShowStatus(LangStr(stopText) + " " + LangStr(40077) + " = " + std::to_string(direction), true);
  f.LogEvent(stopEvent);
  return false;
}

// True when the search ended by itself (homed); false when it was stopped by
// the operator, the driver (limit, alarm) or the emergency stop.
bool CAxisMotion::WaitForSearch(IMotionFrame& f, int first, int last) {
  for (;;) {
    bool busy = false;
    for (int a = first; a <= last; ++a) busy = busy || DrvIsAxisBusy(a) == 1;
    if (!busy) break;
    // The operator's stop and the emergency stop have stopped the axes
    // already; a driver that goes on reporting them busy must not hold the
    // thread.
    if (g_homingAllowed == 0 || f.Data().m_bEStopActive || !MayMove()) break;
    MotionSleep(kSearchPollMs);
  }
  MotionSleep(10);
  return g_homingAllowed != 0 && !f.Data().m_bEStopActive && MayMove() && DrvIsMotionStopped() != 1;
}

bool CAxisMotion::EndOfSearch(IMotionFrame& f, int first, int last, int stopText, int stopEvent) {
  if (WaitForSearch(f, first, last)) return true;
  f.ShowStatus(LangStr(stopText), false);
  f.LogEvent(stopEvent);
  return false;
}

bool CAxisMotion::HomeAxes(IMotionFrame& f, const Homing& h) {
  const CSysParam& p = f.Data().m_params;
  for (int a = h.first; a <= h.last; ++a) {
    const int direction = p.GetInt(41503, a - 1);
    if (direction != 1 && direction != -1) return RefuseDirection(f, h.stopText, h.stopEvent, direction);
  }
  // The search starts only while the homing still holds the machine (a
  // stop between the Z and the X/Y search ends it here).
  const bool sent = WhileThreadHolds([&] {
    for (int a = h.first; a <= h.last; ++a) DrvDisableSoftLimit(a);
    for (int a = h.first; a <= h.last; ++a)
      DrvSetAxisHomeSpeeds(a, p.GetFloat(41512, a - 1), p.GetFloat(41506, a - 1));
    for (int a = h.first; a <= h.last; ++a) {
      DrvStartHoming(a, p.GetInt(41503, a - 1), 0.0f);
      DrvSetAxisHomeBackoff(a, p.GetFloat(41515, a - 1));
    }
  });
  if (!sent) return false;
  MotionSleep(10);
  f.ShowStatus(LangStr(h.progressText), false);
  if (!EndOfSearch(f, h.first, h.last, h.stopText, h.stopEvent)) return false;
  // A stop after the search's end marks nothing homed.
  const bool marked = WhileThreadHolds([&] {
    for (int a = h.first; a <= h.last; ++a) {
      g_axisHomed[a - 1] = 1;
      if (p.GetInt(21503, a - 1) == 1) DrvEnableSoftLimit(a);
    }
  });
  if (!marked) return false;
  f.ShowStatus(LangStr(h.doneText), false);
  f.LogEvent(h.doneEvent);
  return true;
}

bool CAxisMotion::HomeX() {
  IMotionFrame* f = Frame();
  return f && HomeAxes(*f, {1, 1, 40603, 40314, 40303, 23, 7});
}

bool CAxisMotion::HomeY() {
  IMotionFrame* f = Frame();
  return f && HomeAxes(*f, {2, 2, 40604, 40315, 40304, 24, 8});
}

bool CAxisMotion::HomeXY() {
  IMotionFrame* f = Frame();
  return f && HomeAxes(*f, {1, 2, 40605, 40317, 40307, 26, 18});
}

bool CAxisMotion::HomeZAxis() {
  IMotionFrame* f = Frame();
  if (!f) return false;
  FrameData& d = f->Data();
  const CSysParam& p = d.m_params;
  const int direction = p.GetInt(41503, 2);
  if (direction != 1 && direction != -1) return RefuseDirection(*f, 40316, 25, direction);
  const bool sent = WhileThreadHolds([&] {
    DrvDisableSoftLimit(3);
    DrvSetAxisHomeSpeeds(3, p.GetFloat(41512, 2), p.GetFloat(41506, 2));
    DrvSetAxisHomeBackoff(3, p.GetFloat(41515, 2));
    DrvStartHoming(3, direction, 0.0f);
  });
  if (!sent) return false;
  MotionSleep(100);
  const bool multiZ = MultiZ(d);
  const uint16_t heads = d.m_wZHeadMask;
  if (!multiZ) {
    f->ShowStatus(std::string("Z").append(LangStr(40606)), false);
  } else {
    for (int n = 1; n <= 8; ++n) {
      if (!(heads & (1u << (n - 1)))) continue;
      const std::string name = std::string("Z").append(std::to_string(n));
      f->ShowStatus(name + LangStr(40606), false);
      f->SetZLabel(name);
    }
  }
  if (g_homingStopRequested) return false;
  if (!EndOfSearch(*f, 3, 3, 40316, 25)) return false;
  if (!multiZ) {
    f->LogEvent(9);
  } else {
    for (int n = 1; n <= 8; ++n)
      if (heads & (1u << (n - 1))) f->LogEvent(8 + n);
  }
  if (p.GetInt(21503, 2) == 1) DrvEnableSoftLimit(3);
  return true;
}

// With multiple Z heads and none selected there is no head to search, and
// Z must not be reported homed: refused with its message.
bool CAxisMotion::NoHeadSelected(IMotionFrame& f) {
  if ((f.Data().m_wZHeadMask & 0xFF) != 0) return false;
  f.ShowStatus(LangStr(40843), true);
  return true;
}

bool CAxisMotion::HomeZHeads() {
  IMotionFrame* f = Frame();
  if (!f) return false;
  FrameData& d = f->Data();
  // Positions are set to 0 only while the homing still holds the machine:
  // a stop after a search's end leaves the coordinates as they are.
  if (!MultiZ(d)) return HomeZAxis() && WhileThreadHolds([] { DrvSetAxisPosition(3, 0.0f); });
  if (NoHeadSelected(*f)) return false;
  const uint16_t saved = d.m_wZHeadMask;
  g_savedZHeadMask = saved;
  g_zHeadMaskSaved = 1;
  for (int n = 1; n <= 8; ++n) {
    if (!(saved & (1u << (n - 1)))) continue;
    const bool selected = WhileThreadHolds([&d, n] {
      d.m_wZHeadMask = static_cast<uint16_t>(1u << (n - 1));
      DrvSelectZHeads(d.m_wZHeadMask);
    });
    const bool homed = selected && HomeZAxis();
    d.m_wZHeadMask = g_savedZHeadMask.load();
    if (!homed || !WhileThreadHolds([n] { DrvSetAxisPosition(n + 2, 0.0f); })) return false;
  }
  f->RefreshZHeadButtons();
  return true;
}

bool CAxisMotion::HomeAll() {
  IMotionFrame* f = Frame();
  if (!f) return false;
  FrameData& d = f->Data();
  if (MultiZ(d) && NoHeadSelected(*f)) return false;
  const bool limitsOff = WhileThreadHolds([] {
    DrvDisableSoftLimit(1);
    DrvDisableSoftLimit(2);
    DrvDisableSoftLimit(3);
  });
  if (!limitsOff || !HomeZHeads()) return false;
  if (!WhileThreadHolds([] { g_axisHomed[2] = 1; })) return false;
  f->ShowStatus(LangStr(40305), false);
  f->ShowHomedMark(3, true);
  if (!HomeXY()) return false;
  const bool zeroed = WhileThreadHolds([] {
    DrvSetAxisPosition(1, 0.0f);
    DrvSetAxisPosition(2, 0.0f);
  });
  if (!zeroed) return false;
  f->ShowHomedMark(1, true);
  f->ShowHomedMark(2, true);
  f->ShowStatus(LangStr(40306), false);
  f->LogEvent(17);
  return true;
}

/*
 * Runs the origin searches on worker threads and sets or clears the homed state around them.
 * StartHoming resets the stop request and starts a worker that holds the machine; HomingThread
 * hides the marks, runs the matching search and, for all but the full search, sets coordinates and
 * marks itself while the hold lasts. Results reach the dialog through a sink looked up on the UI
 * thread. BeginHomingSession and EndHoming frame a session and share the allow, stop and saved
 * head mask values with it.
 */
#include "control/homing.h"

#include <functional>
#include <string>

#include "common/langstr.h"
#include "control/axismotion.h"
#include "control/interlock.h"
#include "control/machinegate.h"
#include "control/motionframe.h"
#include "driver/drv.h"

std::atomic<int> g_homingThreadActive{0};

namespace {

// A plain pointer without a lock: as it is used on the UI thread only, the dialog cannot vanish
// between the null test and the call in WithSink.
IHomingSink* g_homingSink = nullptr;

// OtherSearchRuns sees only what is listed here; a new search also needs its slot in HomingSlot.
constexpr HomeSearch kSearches[] = {HomeSearch::XY, HomeSearch::X, HomeSearch::Y, HomeSearch::Z, HomeSearch::All};

bool MultiZ(const FrameData& d) { return d.m_params.GetInt(31504) != 0; }

// Runs fn with the open dialog's sink on the UI thread; nothing when it has
// gone.
void WithSink(IMotionFrame& f, const std::function<void(IHomingSink&)>& fn) {
  // fn is captured by reference, so this relies on RunOnUiThread returning only after the call has
  // run.
  f.RunOnUiThread([&fn] {
    if (g_homingSink) fn(*g_homingSink);
  });
}

}  // namespace

void SetHomingSink(IHomingSink* sink) { g_homingSink = sink; }
IHomingSink* HomingSink() { return g_homingSink; }

WorkerSlot& HomingSlot(HomeSearch search) {
  switch (search) {
    case HomeSearch::XY: return g_hHomeXYThread;
    case HomeSearch::X: return g_hHomeXThread;
    case HomeSearch::Y: return g_hHomeYThread;
    case HomeSearch::Z: return g_hHomeZThread;
    case HomeSearch::All: break;
  }
  return g_hHomeAllThread;
}

bool OtherSearchRuns(HomeSearch search) {
  for (HomeSearch other : kSearches)
    if (other != search && HomingSlot(other)) return true;
  return false;
}

HomingStart StartHoming(IMotionFrame& frame, HomeSearch search) {
  const FrameData& d = frame.Data();
  // Z and all with multiple heads: without a head there is nothing to home.
  if ((search == HomeSearch::Z || search == HomeSearch::All) && MultiZ(d) && (d.m_wZHeadMask & 0xFF) == 0) {
    // Only the low eight bits count as heads, so a mask of 0x0100 is refused too. The driver gets
    // the empty selection before the refusal.
    DrvSelectZHeads(0);
    return HomingStart::NoZHead;
  }
  // A stop request of an earlier search does not end this one.
  g_homingStopRequested = 0;
  // Both flags are set before the worker exists. Set afterwards, they could wipe out a stop that
  // came right after the start.
  g_homingAllowed = 1;
  // The search is captured by value because the worker outlives this call.
  switch (StartHeldWorker(HomingSlot(search), MachineAction::Homing, [search] { HomingThread(search); })) {
    case HeldStart::Started: return HomingStart::Started;
    case HeldStart::Held: return HomingStart::Held;
    case HeldStart::Busy: return HomingStart::Busy;
    case HeldStart::NoThread: return HomingStart::NoThread;
  }
  return HomingStart::Busy;
}

void HomingThread(HomeSearch search) {
  IMotionFrame* f = MotionFrame();
  // Without a frame the search is skipped, but the slot is still given back below.
  if (f) {
    const bool x = search == HomeSearch::X || search == HomeSearch::XY || search == HomeSearch::All;
    const bool y = search == HomeSearch::Y || search == HomeSearch::XY || search == HomeSearch::All;
    const bool z = search == HomeSearch::Z || search == HomeSearch::All;
    if (x) f->ShowHomedMark(1, false);
    if (y) f->ShowHomedMark(2, false);
    if (z) f->ShowHomedMark(3, false);
    if (search != HomeSearch::All) g_homingThreadActive = 1;
    CAxisMotion motion(*f);
    bool homed = false;
    switch (search) {
      case HomeSearch::X: homed = motion.HomeX(); break;
      case HomeSearch::Y: homed = motion.HomeY(); break;
      case HomeSearch::XY: homed = motion.HomeXY(); break;
      case HomeSearch::Z: homed = motion.HomeZHeads(); break;
      case HomeSearch::All: homed = motion.HomeAll(); break;  // shows its markers itself
    }
    if (homed) {
      if (search != HomeSearch::All) {
        // Cleared on success only. A search that failed leaves it at 1, and EndHoming then knows
        // to hide the marks.
        g_homingThreadActive = 0;
        // Marks and coordinates only while the search still holds the
        // machine: a stop after its end leaves them as they are.
        if (z && WhileThreadHolds([] { g_axisHomed[2] = 1; })) {
          f->ShowStatus(std::string("Z").append(LangStr(40305)), false);
          f->ShowHomedMark(3, true);
        }
        for (int axis = 1; axis <= 2; ++axis) {
          if (!(axis == 1 ? x : y)) continue;
          // The hold is tested anew for each axis, so a stop between X and Y leaves Y's coordinate
          // and mark alone.
          if (WhileThreadHolds([axis] { DrvSetAxisPosition(axis, 0.0f); })) f->ShowHomedMark(axis, true);
        }
      }
      WithSink(*f, [](IHomingSink& sink) { sink.HomingSucceeded(); });
    }
    WithSink(*f, [search](IHomingSink& sink) { sink.HomingEnded(search); });
  }
  // Comes last, after the sink has been told, because the slot counts as running until then.
  EndHeldWorker(HomingSlot(search));
}

DirectSetVerdict SetHomedHere(IMotionFrame& frame) {
  // A search under way (or any other move) owns the axes' coordinates:
  // setting them is a change of the frame.
  if (HomingThreadRunning() || MayStartNow(frame, MachineAction::FrameChange) != StartVerdict::Allowed)
    return {DirectSetVerdict::Outcome::Busy};
  const CSysParam& p = frame.Data().m_params;
  for (int axis = 0; axis < 3; ++axis) {
    // The three parameter groups are indexed by axis: Y reads its check from 21504 and its limits
    // from 21507 and 21510. A position exactly on a limit passes, and all axes are checked before
    // anything changes.
    if (p.GetInt(21503 + axis) != 1) continue;
    const float pos = g_machinePos[axis];
    if (pos < p.GetFloat(21506 + axis) || pos > p.GetFloat(21509 + axis))
      return {DirectSetVerdict::Outcome::OutsideTravel, "XYZ"[axis]};
  }
  // The check at the top is only a snapshot. Another action may take the machine since then, in
  // which case nothing is set and the verdict is Taken.
  const bool set = MachineInterlock().RunIfFree(MachineAction::FrameChange, [&] {
    for (int axis = 1; axis <= 3; ++axis) {
      if (p.GetInt(21503 + axis - 1) == 1)
        DrvEnableSoftLimit(axis);
      else
        DrvDisableSoftLimit(axis);
    }
    for (int axis = 1; axis <= 3; ++axis) {
      g_axisHomed[axis - 1] = 1;
      frame.ShowHomedMark(axis, true);
    }
  });
  return {set ? DirectSetVerdict::Outcome::Set : DirectSetVerdict::Outcome::Taken};
}

void BeginHomingSession() {
  g_homingAllowed = 1;
  g_homingStopRequested = 0;
  g_homingThreadActive = 0;
  // A mask left marked as saved would make EndHoming bring back the head selection of an earlier
  // session.
  g_zHeadMaskSaved = 0;
}

void EndHoming(IMotionFrame& frame, bool stopSearch) {
  FrameData& d = frame.Data();
  if (stopSearch) {
    if (g_homingThreadActive)
      for (int axis = 1; axis <= 3; ++axis) frame.ShowHomedMark(axis, false);
    // The flags change before the axes stop; the other way round, the search would still count as
    // allowed after the stop.
    g_homingAllowed = 0;
    g_homingStopRequested = 1;
    DrvStopAxes(1, 2, 3);
    if (MultiZ(d)) {
      // The mask returns only if a search saved it, but the driver gets the current selection
      // either way.
      if (g_zHeadMaskSaved) d.m_wZHeadMask = g_savedZHeadMask.load();
      DrvSelectZHeads(d.m_wZHeadMask);
      frame.RefreshZHeadButtons();
    }
  } else {
    // A stopped motion, a drive alarm or a soft limit on one axis is enough to keep the message on
    // screen.
    bool fault = DrvIsMotionStopped() != 0;
    for (int axis = 1; axis <= 3; ++axis)
      fault = fault || DrvGetDriveAlarmState(axis) != 0 || DrvGetSoftLimitState(axis) != 0;
    if (!fault) frame.ShowStatus("", false);
  }
  // Runs after both endings. If Y's search is stopped while X is still homed, all marks were
  // hidden above and X's comes back here.
  for (int axis = 1; axis <= 3; ++axis) {
    if (!g_axisHomed[axis - 1]) continue;
    frame.ShowHomedMark(axis, true);
    if (d.m_params.GetInt(41500, axis - 1) == 1)
      DrvSetAxisSwitch43(axis);
    else
      DrvSetAxisSwitch42(axis);
  }
}

#pragma once
// How the machine-move threads wait for a move (or a probe) they have sent:
// poll the busy bits of the moving axes, with the checks of the thread at
// every poll. Every wait sleeps between its polls; it ends when the axes
// report idle (the driver has also stopped them for the operator's stop,
// an alarm or the emergency stop) or when a check says the thread must end.

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "control/motionframe.h"

struct MoveWaitPauses {
  uint32_t afterIssue = 0;       // after the move was sent
  uint32_t betweenPolls = 0;     // between two polls of the busy bits
  uint32_t afterWait = 0;        // after the axes have stopped
  bool monitorEachPoll = false;  // a monitor pass before each pause (the thread owns the monitor)
};

// True when the axes stopped; false when `abort` (run before every poll)
// returned true.
bool WaitForAxes(IMotionFrame& frame, std::initializer_list<int> axes, const MoveWaitPauses& pauses,
                 const std::function<bool()>& abort = {});

// True when axis 1, 2 or 3 reports busy: X, Y or Z still moves.
bool AnyXyzBusy();
// True when any of the axes 1..4 reports busy: what a start that must not
// overlap any move of the machine asks (the fourth axis has no busy bit
// yet, so today this answers as AnyXyzBusy does).
bool AnyOfFourAxesBusy();

// Index into g_machinePos / g_workPos of the lowest head selected in the
// mask (Z1 is 2); -1 when none is selected.
int LowestHeadIndex(uint16_t mask);

// |value| above the tolerance under which a move is not sent.
inline bool Exceeds(float value) { return value > 0.001f || value < -0.001f; }

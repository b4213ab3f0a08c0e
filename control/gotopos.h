#pragma once
// The go-to move: the machine to typed work coordinates, Z up before X/Y
// travel and Z down after it, on the go-to worker. The go-to bar reads its
// fields and asks StartGoto; what the bar shows (a message box, a status)
// comes back as the verdict. The worker reaches the frame only through
// IMotionFrame, so every window change runs on the UI thread.

#include <array>
#include <atomic>

#include "control/workerslots.h"

class IMotionFrame;

// The common stop asks a go-to move to end.
extern std::atomic<bool> g_gotoStopRequest;
// The targets in work coordinates of X, Y and Z1.
extern std::atomic<float> g_gotoTargetX, g_gotoTargetY, g_gotoTargetZ;

// What the operator asked of one axis: nothing (the axis stays), a target
// in work coordinates, or a typed text that is no target (refused with
// `refusalText`).
struct GotoAxisRequest {
  enum class Kind { Stays, Target, Unreadable };
  Kind kind = Kind::Stays;
  float target_mm = 0;
  int refusalText = 0;
};

struct GotoVerdict {
  enum class Outcome {
    Started,
    Refused,   // a message box: `axis` (when not 0) before the text `refusalText`
    Held,      // another action took the machine meanwhile
    Busy,      // a go-to worker still runs
    NoThread,  // no worker could be made
  };
  Outcome outcome = Outcome::Started;
  int refusalText = 0;
  char axis = 0;
};

// Checks X, Y and Z in this order (an unreadable text, then homing when it
// is required, then the travel limits), and on the first refusal starts
// nothing; else sets the targets (an axis that stays keeps its present work
// position) and starts the worker holding the machine for the go-to. The
// caller has found the machine idle.
GotoVerdict StartGoto(IMotionFrame& frame, const std::array<GotoAxisRequest, 3>& axes);

// The worker's body: locks the operator out, moves and restores the idle
// controls. Runs on its own thread.
void GotoPosThread();

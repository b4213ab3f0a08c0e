#pragma once
// The searches of the machine origins started from the homing dialog, each
// on a worker of its own and one at a time; the direct set, which declares
// the present position homed without a move; and the end of a homing
// session, which stops a search that has not succeeded.
//
// A worker tells the dialog that started it how its search went through
// IHomingSink, on the UI thread (IMotionFrame::RunOnUiThread) and only while
// the dialog is still registered: a worker that outlives the dialog reaches
// nothing.

#include <atomic>

#include "control/workerslots.h"

class IMotionFrame;

// Set by the X, Y, Z and XY workers as they start, cleared when they succeed.
extern std::atomic<int> g_homingThreadActive;

enum class HomeSearch { XY, X, Y, Z, All };

// What the searches' workers tell the open homing dialog. Called on the UI
// thread only.
class IHomingSink {
 public:
  // The search has succeeded.
  virtual void HomingSucceeded() = 0;
  // The worker of `search` ends, however its search went.
  virtual void HomingEnded(HomeSearch search) = 0;

 protected:
  ~IHomingSink() = default;
};

// The open dialog's sink (null when none is open). Set, cleared and read on
// the UI thread only.
void SetHomingSink(IHomingSink* sink);
IHomingSink* HomingSink();

// The worker slot of a search.
WorkerSlot& HomingSlot(HomeSearch search);
// True while the worker of another search than `search` runs.
bool OtherSearchRuns(HomeSearch search);

enum class HomingStart {
  Started,
  NoZHead,   // Z (or all) with several heads and none selected: nothing to home
  Held,      // another action holds the machine
  Busy,      // the search's own worker still runs
  NoThread,  // no worker could be made
};
// Starts the worker of `search`, which takes the machine for all of its
// moves. The caller has found the machine idle and asked its questions.
HomingStart StartHoming(IMotionFrame& frame, HomeSearch search);

// A search's worker: the homed markers of its axes hidden first, the
// search, and on success the machine coordinates 0 and the markers shown.
// Every ending tells the sink and then gives back the slot.
void HomingThread(HomeSearch search);

struct DirectSetVerdict {
  enum class Outcome {
    Set,
    Busy,           // a search or another action owns the axes' coordinates
    OutsideTravel,  // `axis` lies outside its travel limits: nothing set
    Taken,          // the machine was taken meanwhile: nothing set
  };
  Outcome outcome = Outcome::Set;
  char axis = 0;
};
// The present position of X, Y and Z declared homed: the software limits
// by the travel checks, the homed flags and their markers.
DirectSetVerdict SetHomedHere(IMotionFrame& frame);

// The start of a homing session (the homing dialog opens): searches are
// allowed again, no stop of an earlier session is pending, no search is
// under way and no Z-head selection is kept for restoring.
void BeginHomingSession();

// The end of a homing session. `stopSearch`: a search was started and has
// not succeeded, and the operator agreed to stop it: the axes stop and the
// head selection comes back. Otherwise the status message clears unless
// the axes report a fault. Then every homed axis shows its marker and gets
// its origin switch mode.
void EndHoming(IMotionFrame& frame, bool stopSearch);

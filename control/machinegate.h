#pragma once
// The one answer to "may this action start now?". Screens, hot keys, menus
// and the frame ask here before they act; the interlock's take remains the
// guard at the moment of acting (something may change between the two, so
// the take checks the holder again under its lock).
//
// The answer comes from one look at everything that decides: the run state,
// the simulation mode, who holds the machine, the limit-release window, the
// workers of the machine sequences, and whether an axis still moves under a
// move the program started.

#include "common/runstate.h"
#include "control/interlock.h"

class IMotionFrame;

struct MachineView {
  RunState runState = RunState::Idle;
  bool simulationMode = false;
  MachineAction holder = MachineAction::None;
  bool limitReleaseOpen = false;
  // The workers of the machine sequences.
  bool gotoRunning = false;
  bool homingRunning = false;
  bool toolSetRunning = false;  // the floating tool setting
  bool fixedToolSetRunning = false;
  bool workOriginRunning = false;
  bool fixedPointRunning = false;
  bool toolChangeRunning = false;
  bool zAlignRunning = false;
  // An axis still moves under a move the program started (a single-axis
  // move, a wait for the axes, or X, Y or Z busy at the driver).
  bool axisMoving = false;
};

enum class StartVerdict {
  Allowed,
  Simulation,  // the simulation mode is on
  NotIdle,     // the run state is not idle
  Busy,        // a machine sequence's worker runs, or an axis still moves
  Held,        // another action holds the machine, or the limit-release window is open
};

// The rule itself, on a view given by the caller.
StartVerdict MayStart(MachineAction action, const MachineView& view);

// The status text that tells the operator why `action` was refused; 0 when
// nothing is to be said.
int RefusalText(MachineAction action, StartVerdict verdict);

// The view now, of the run state `frame` reports. The driver is asked for
// the axes only when `withAxes`.
MachineView LookAtMachine(IMotionFrame& frame, bool withAxes);
// MayStart on the view now; the axes are read for the actions that need
// them.
StartVerdict MayStartNow(IMotionFrame& frame, MachineAction action);
// The run state is idle and, unless `evenInSimulation`, the simulation mode
// is off: what a page asks before it lets a machine value change.
bool MachineIdleNow(IMotionFrame& frame, bool evenInSimulation);
// Idle, and no go-to move under way (it runs in the idle state): what the
// information bar asks before its speed and count dialogs.
bool MachineIdleAndStillNow(IMotionFrame& frame);

#pragma once
// The one answer to "may this action start now?". Screens, hot keys, menus
// and the frame ask here before they act; the interlock's take remains the
// guard at the moment of acting (something may change between the two, so
// the take checks the holder again under its lock).
//
// The answer comes from one look at everything that decides: the run state,
// the simulation mode, who holds the machine, the limit-release window, the
// workers of the machine sequences, whether an axis still moves under a
// move the program started, the emergency stop and the standing alarms read
// from the machine, and whether the operator has stopped since the command
// being handled was given.

#include <functional>

#include "common/runstate.h"
#include "control/interlock.h"

class CSysParam;
class IMotionFrame;

// The emergency stop and the alarms that stand now, read from the machine
// (not the monitor's marks, which lag by several passes).
struct StandingAlarms {
  bool eStop = false;        // the emergency-stop input
  bool stopHeld = false;     // the panel's stop input, held down
  bool driveAlarm = false;   // a servo-drive alarm (+1) of X, Y or Z1
  bool secondInput = false;  // the second alarm input (-1) of X, Y or Z1
  // ... on an axis whose second input is switched on (81524).
  bool secondInputOn = false;
  bool spindleAlarm = false;  // the spindle's alarm
};
StandingAlarms ReadStandingAlarms();
// True when `alarms` keep `action` off the machine. The emergency stop and
// a held stop keep every move, run and switch-on off, the limit-release
// window's jog excepted (the way off a limit switch); a drive alarm keeps
// the automatic moves off, as does the second alarm input of an axis that
// has it switched on; the second input of any axis keeps the runs off; a
// spindle alarm the runs; the emergency stop, a held stop and either alarm
// input keep the simulation mode from being switched on. The reset, the
// restores and the frame changes are recovery steps and are never kept off.
bool AlarmKeepsOff(MachineAction action, const StandingAlarms& alarms, bool limitReleaseOpen);
// AlarmKeepsOff on the alarms read now; a refusal by a held stop is told
// (the status line says why nothing starts).
bool KeptOffNow(MachineAction action, bool limitReleaseOpen);
// Told, on the thread that was refused, when a held stop keeps a start off.
void SetStopHeldListener(std::function<void()> listener);
// The status text of a start kept off by the held panel stop.
inline constexpr int kMsgStopHeld = 42944;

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
  bool cyclePending = false;  // the next cycle of a repeated run waits
  StandingAlarms alarms;
  // A stop came after the operator command now being handled was given.
  bool stoppedSinceCommand = false;
};

enum class StartVerdict {
  Allowed,
  Simulation,  // the simulation mode is on
  NotIdle,     // the run state is not idle
  Busy,        // a machine sequence's worker runs, or an axis still moves
  Held,        // another action holds the machine, or the limit-release window is open
  Alarm,       // an emergency stop or an alarm stands
  Stopped,     // the operator stopped after giving the command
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
// The next cycle of a repeated run: a program run that starts by itself,
// so never in the simulation mode.
StartVerdict MayStartNextCycleNow(IMotionFrame& frame);
// A program load: idle, nothing holds the machine, no sequence's worker
// runs and no axis moves (the pre-scan keeps the monitor off meanwhile).
bool MayLoadProgramNow(IMotionFrame& frame);
// The spindle or an output switched on: not while the emergency stop
// stands or the stop is held (nor a spindle alarm, for the spindle), and
// not once the operator has stopped since the command was given. Switching
// off is never asked.
bool MaySwitchOnNow(bool spindle);
// The run state is idle and, unless `evenInSimulation`, the simulation mode
// is off: what a page asks before it lets a machine value change.
bool MachineIdleNow(IMotionFrame& frame, bool evenInSimulation);
// Idle, and no go-to move under way (it runs in the idle state): what the
// information bar asks before its speed and count dialogs.
bool MachineIdleAndStillNow(IMotionFrame& frame);

// Whether the homing dialog may open now.
enum class HomingDialogVerdict {
  Open,
  AxesMoving,  // X, Y or Z still moves (asked only `withAxes`)
  SearchRuns,  // a search the last dialog stopped has not ended: a new dialog would let it go on
};
// `withAxes`: the panel's homing key, which is not taken while X, Y or Z
// moves. The menu and the start-up open the dialog over moving axes (its
// buttons then refuse).
HomingDialogVerdict MayOpenHomingNow(bool withAxes);
// The simulation mode switched on or off: not while an axis moves. The
// refusal is silent (the operator sees the machine move); switching it on
// asks MayStartNow(SimulationMode) besides.
bool MaySwitchSimulationNow();

// The message of a move refused because the machine has not been homed.
inline constexpr int kMsgHomeFirst = 40323;
// Bits of X, Y and Z for HomedEnoughFor.
inline constexpr unsigned kAxisBitX = 1u, kAxisBitY = 2u, kAxisBitZ = 4u;
inline constexpr unsigned kAxesXyz = kAxisBitX | kAxisBitY | kAxisBitZ;
// True when the axes of `axes` are homed as far as a move over them needs:
// with homing required before machining (parameter 41000) each of them must
// have found its origin since the last alarm; without it always.
bool HomedEnoughFor(const CSysParam& params, unsigned axes);

#pragma once
// The one owner of "what drives the machine". Every action that moves the
// axes or changes the coordinate frame takes the machine here at the moment
// it acts and gives it back when it ends; an action tried while another
// holds it is refused, so two things never drive the machine at once and
// the frame never changes under a running program.
//
// Takes and stops happen on the UI thread; a worker receives the hold of the
// action that started it and may only give it back. The stop revokes the
// hold of whoever has it: a worker then sends no further move (it asks
// MayMove / runs its sends through SendWhileHolding, which the revocation
// waits for) and neither sets the idle state nor the idle layout, since the
// machine may by then belong to somebody else.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "control/workerthread.h"

enum class MachineAction : int {
  None = 0,
  ProgramRun,        // a program run, its next cycles, a range run, a breakpoint resume
  CommandRun,        // a command execution (cycles, advanced start)
  ReturnMove,        // return to the work origin or to the fixed point (and their pauses)
  Goto,              // the go-to bar's move
  Homing,            // a search of the machine origins
  Jog,               // jog and step moves of the operator
  ZAlign,            // the multi-Z alignment
  ToolSetting,       // fixed or floating tool setting
  ToolChange,        // the change between the tools of a multi-tool machine
  Reset,             // the menu's reset
  ParameterRestore,  // parameter restore and factory values
  FrameChange,       // the operator's change of a work origin or offset
  SimulationMode,    // switching the simulation mode on: asked of the gate, never held
};

class CMachineInterlock {
 public:
  using Token = uint64_t;  // 0: no hold

  // Takes the machine for `action` when nothing holds it; 0 when another
  // action holds it, when a stop has come since the operator gave the
  // command, while an emergency stop or alarm stands that keeps `action`
  // off the machine (AlarmKeepsOff, machinegate.h) or, for
  // an automatic move, while the limit-release window keeps the limit
  // switches off. A jog joins a jog that already holds (two axes jogged at
  // once).
  Token Take(MachineAction action);
  // The holder's own continuation (a paused run or return resumed): the
  // present token when `action` holds, else 0. Refused as a take is, by a
  // stop since the command, a standing emergency stop, alarm or held stop,
  // and the simulation mode.
  Token Adopt(MachineAction action) const;
  bool Holds(Token token) const;
  MachineAction Holder() const;
  bool IsFree() const { return Holder() == MachineAction::None; }
  // True while something other than a program run or a command execution
  // holds the machine (what a run may share the machine with stays out).
  bool HeldBesideARun() const {
    const MachineAction h = Holder();
    return h != MachineAction::None && h != MachineAction::ProgramRun && h != MachineAction::CommandRun;
  }
  // What keeps `action` off now besides another holder: a stop since the
  // command, the limit-release window (automatic moves), the simulation
  // mode, a standing emergency stop, alarm or held stop (KeptOffNow,
  // machinegate.h).
  bool KeptOff(MachineAction action) const;
  // Gives the machine back; false when `token` no longer held it.
  bool Release(Token token);
  // Gives a hold of `action` back, whoever took it (the monitor ends the
  // operator's jog once the axes are idle).
  bool ReleaseAction(MachineAction action);
  // Stop and emergency stop: whoever holds the machine loses it. Waits for
  // a send under way in SendWhileHolding, so the axes stopped after this
  // call include what that send started. Counts as a stop. `underLock`
  // runs with the holder it had before any worker can send again (the
  // stop inputs' reader stops the axes there).
  MachineAction Revoke(const std::function<void(MachineAction holder)>& underLock = nullptr);

  // Every stop the operator gives (F11, the stop keys and buttons, the
  // panel's stop input, the emergency stop) is counted, even with nothing
  // to stop: a start whose command was given before a stop is called off.
  void NoteStop() { ++m_stops; }
  uint64_t StopCount() const { return m_stops; }
  // True when a stop came after the operator command now being handled on
  // this thread was given (see OperatorCommand); false outside a command.
  bool StoppedSinceCommand() const;
  // The stop count at the beginning of the command being handled on this
  // thread; the count now outside a command.
  uint64_t CommandStopCount() const;

  // Runs fn (a driver send, a state write) only while `token` holds the
  // machine, under the interlock's lock; false when it no longer holds.
  bool SendWhileHolding(Token token, const std::function<void()>& fn);
  // A momentary action (a reset, an offset written after the operator's
  // answer): fn runs with the machine held and it is given back after; false
  // (fn not run) when another action holds it.
  bool RunIfFree(MachineAction action, const std::function<void()>& fn);

  // The limit-release window keeps the hardware limit switches off: jog and
  // step only.
  void SetLimitReleaseOpen(bool open) { m_limitRelease = open; }
  bool LimitReleaseOpen() const { return m_limitRelease; }

  // Told after every take that succeeded (the frame's monitor goes back to
  // its full pace before the action moves anything). Set on the UI thread.
  void SetTakeListener(std::function<void()> listener) { m_onTake = std::move(listener); }

  // The run controller's simulation mode: while it is on, the actions that
  // move the real machine are refused at their take (RefusedInSimulation).
  // Null: no run controller, no simulation mode.
  void SetSimulationModeSource(const std::atomic<bool>* mode) { m_simulationMode = mode; }
  const std::atomic<bool>* SimulationModeSource() const { return m_simulationMode; }

  // Test seam: runs inside Take after the check and before the hold is
  // recorded, with the lock held, so a test can act at that very moment.
  std::function<void(MachineAction)> m_onTakeForTest;

  // Forgets every hold and the limit-release window: a new frame starts
  // with a free machine.
  void Reset();

 private:
  mutable std::recursive_mutex m_lock;
  std::atomic<int> m_holder{0};
  std::atomic<Token> m_token{0};
  Token m_next = 0;
  std::atomic<bool> m_limitRelease{false};
  std::atomic<uint64_t> m_stops{0};
  std::function<void()> m_onTake;
  std::atomic<const std::atomic<bool>*> m_simulationMode{nullptr};
};

// The operator's command being handled on this thread: from the moment a
// command is given (a key, a click, a panel input, a timer pass) to the
// end of its handling, questions and dialogs included. A take or a gate
// question within it is refused once a stop has come since the command
// began, so the answer to a question asked before the stop starts nothing.
// Commands nest (a key pressed while a question is up is a command of its
// own); each one keeps the stop count of its own beginning.
class OperatorCommand {
 public:
  OperatorCommand();
  // A command given earlier and carried out now (the panel's start read by
  // a monitor pass and posted as a command of its own): it keeps the stop
  // count of the moment it was given.
  explicit OperatorCommand(uint64_t stopsWhenGiven);
  ~OperatorCommand();
  OperatorCommand(const OperatorCommand&) = delete;
  OperatorCommand& operator=(const OperatorCommand&) = delete;

 private:
  uint64_t m_saved;
  bool m_savedOpen;
};

// A command whose start is taken by a dialog it opens, in the dialog's own
// OK event (the run-range dialog): while it lasts, the commands given on
// this thread carry on its stop count instead of beginning their own, so a
// stop while the dialog is up calls that start off.
class StartOnTheWay {
 public:
  StartOnTheWay();
  ~StartOnTheWay();
  StartOnTheWay(const StartOnTheWay&) = delete;
  StartOnTheWay& operator=(const StartOnTheWay&) = delete;

 private:
  bool m_saved;
};

CMachineInterlock& MachineInterlock();

// The actions that move the real machine or change its frame: the
// simulation mode refuses them at the gate and at the take. A run start
// stays out (in that mode it starts the simulation).
bool RefusedInSimulation(MachineAction action);

// True for the actions the limit-release window keeps from starting.
bool IsAutomaticMove(MachineAction action);

// The hold of the worker running on this thread (0 on any other thread).
CMachineInterlock::Token ThreadHold();
// True on a thread without a hold (the UI thread) or while this worker's
// hold is still current: a worker asks before each move it sends.
bool MayMove();
// The run-state and layout writes of a worker: done only while its hold is
// current; on threads without a hold fn always runs.
bool WhileThreadHolds(const std::function<void()>& fn);
// For a layout a worker has the UI thread put on the screen: fn, bound to
// the calling thread's hold, runs only while that hold is current (always
// when the caller holds nothing). Takes and stops happen on the UI thread,
// so nothing changes hands between that test and fn there.
std::function<void()> OnlyWhileHeld(std::function<void()> fn);
// A worker that pauses (a paused return) keeps its hold when it ends, for
// the resume to adopt.
void KeepHoldOnExit();
// The end of a held worker, as one moment: its hold goes back (unless it
// keeps it) and only then its slot clears, so whoever sees the slot clear
// also finds the machine free of it. Without a hold (a body called
// directly) only the slot clears.
void EndHeldWorker(WorkerSlot& slot);

// Takes the machine for `action` and starts `body` on a worker that holds
// it; the hold is given back when the worker ends (unless it kept it).
// `adopt`: the action's present hold is continued instead of a new take.
// Busy when another worker of the slot runs, the operator stopped since the
// command was given or an emergency stop or alarm keeps the action off;
// Held when the machine is held (nothing started, nothing sent); NoThread
// when no thread could be made (the hold is given back).
enum class HeldStart { Started, Held, Busy, NoThread };
HeldStart StartHeldWorker(WorkerSlot& slot, MachineAction action, std::function<void()> body, bool adopt = false);

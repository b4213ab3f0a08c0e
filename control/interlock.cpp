#include "control/interlock.h"

#include "control/machinegate.h"

namespace {

thread_local CMachineInterlock::Token t_hold = 0;
thread_local bool t_keepHold = false;
// The stop count at the beginning of the operator command being handled on
// this thread, and whether one is.
thread_local uint64_t t_commandStops = 0;
thread_local bool t_inCommand = false;
// A start is on its way through a dialog: commands carry on the count.
thread_local bool t_carryCount = false;

}  // namespace

bool RefusedInSimulation(MachineAction action) {
  switch (action) {
    case MachineAction::CommandRun:
    case MachineAction::ReturnMove:
    case MachineAction::Goto:
    case MachineAction::Homing:
    case MachineAction::Jog:
    case MachineAction::ZAlign:
    case MachineAction::ToolSetting:
    case MachineAction::ToolChange:
    case MachineAction::FrameChange: return true;
    default: return false;
  }
}

bool IsAutomaticMove(MachineAction action) {
  switch (action) {
    case MachineAction::ProgramRun:
    case MachineAction::CommandRun:
    case MachineAction::ReturnMove:
    case MachineAction::Goto:
    case MachineAction::Homing:
    case MachineAction::ZAlign:
    case MachineAction::ToolSetting:
    case MachineAction::ToolChange: return true;
    default: return false;
  }
}

CMachineInterlock::Token CMachineInterlock::Take(MachineAction action) {
  if (action == MachineAction::None) return 0;
  Token token;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    const auto holder = static_cast<MachineAction>(m_holder.load());
    if (holder == MachineAction::Jog && action == MachineAction::Jog) return m_token;
    if (holder != MachineAction::None) return 0;
    if (KeptOff(action)) return 0;
    if (m_onTakeForTest) m_onTakeForTest(action);
    token = m_token = ++m_next;
    m_holder = static_cast<int>(action);
  }
  if (m_onTake) m_onTake();
  return token;
}

bool CMachineInterlock::KeptOff(MachineAction action) const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_limitRelease && IsAutomaticMove(action)) return true;
  if (StoppedSinceCommand()) return true;
  const std::atomic<bool>* simulation = m_simulationMode;
  if (simulation && *simulation && RefusedInSimulation(action)) return true;
  // Read from the machine at this moment: the monitor's marks lag by
  // several passes.
  return KeptOffNow(action, m_limitRelease);
}

CMachineInterlock::Token CMachineInterlock::Adopt(MachineAction action) const {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_holder != static_cast<int>(action) || KeptOff(action)) return 0;
  return m_token;
}

bool CMachineInterlock::Holds(Token token) const { return token != 0 && m_token == token; }

MachineAction CMachineInterlock::Holder() const { return static_cast<MachineAction>(m_holder.load()); }

bool CMachineInterlock::Release(Token token) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (token == 0 || m_token != token) return false;
  m_token = 0;
  m_holder = 0;
  return true;
}

bool CMachineInterlock::ReleaseAction(MachineAction action) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_holder != static_cast<int>(action)) return false;
  m_token = 0;
  m_holder = 0;
  return true;
}

MachineAction CMachineInterlock::Revoke(const std::function<void(MachineAction holder)>& underLock) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  ++m_stops;
  const auto holder = static_cast<MachineAction>(m_holder.load());
  m_token = 0;
  m_holder = 0;
  if (underLock) underLock(holder);
  return holder;
}

bool CMachineInterlock::SendWhileHolding(Token token, const std::function<void()>& fn) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (token == 0 || m_token != token) return false;
  fn();
  return true;
}

bool CMachineInterlock::RunIfFree(MachineAction action, const std::function<void()>& fn) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const Token token = Take(action);
  if (token == 0) return false;
  // Given back even when fn throws: a refused value must not lock the
  // machine for good.
  struct Giveback {
    CMachineInterlock& self;
    Token token;
    ~Giveback() { self.Release(token); }
  } giveback{*this, token};
  fn();
  return true;
}

void CMachineInterlock::Reset() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_token = 0;
  m_holder = 0;
  m_limitRelease = false;
}

bool CMachineInterlock::StoppedSinceCommand() const { return t_inCommand && m_stops != t_commandStops; }

uint64_t CMachineInterlock::CommandStopCount() const { return t_inCommand ? t_commandStops : m_stops.load(); }

OperatorCommand::OperatorCommand() : m_saved(t_commandStops), m_savedOpen(t_inCommand) {
  if (!(t_inCommand && t_carryCount)) t_commandStops = MachineInterlock().StopCount();
  t_inCommand = true;
}

OperatorCommand::OperatorCommand(uint64_t stopsWhenGiven) : m_saved(t_commandStops), m_savedOpen(t_inCommand) {
  t_commandStops = stopsWhenGiven;
  t_inCommand = true;
}

OperatorCommand::~OperatorCommand() {
  t_commandStops = m_saved;
  t_inCommand = m_savedOpen;
}

StartOnTheWay::StartOnTheWay() : m_saved(t_carryCount) { t_carryCount = true; }

StartOnTheWay::~StartOnTheWay() { t_carryCount = m_saved; }

CMachineInterlock& MachineInterlock() {
  static CMachineInterlock interlock;
  return interlock;
}

CMachineInterlock::Token ThreadHold() { return t_hold; }

bool MayMove() { return t_hold == 0 || MachineInterlock().Holds(t_hold); }

bool WhileThreadHolds(const std::function<void()>& fn) {
  if (t_hold == 0) {
    fn();
    return true;
  }
  return MachineInterlock().SendWhileHolding(t_hold, fn);
}

std::function<void()> OnlyWhileHeld(std::function<void()> fn) {
  const CMachineInterlock::Token hold = t_hold;
  return [hold, fn = std::move(fn)] {
    if (hold == 0 || MachineInterlock().Holds(hold)) fn();
  };
}

void KeepHoldOnExit() { t_keepHold = true; }

void EndHeldWorker(WorkerSlot& slot) {
  if (t_hold != 0 && !t_keepHold) MachineInterlock().Release(t_hold);
  t_hold = 0;
  slot = false;
}

HeldStart StartHeldWorker(WorkerSlot& slot, MachineAction action, std::function<void()> body, bool adopt) {
  CMachineInterlock& lock = MachineInterlock();
  const CMachineInterlock::Token token = adopt ? lock.Adopt(action) : lock.Take(action);
  if (token == 0) {
    // Refused by the operator's own stop or by a standing emergency stop or
    // alarm: nothing to say (the stop was theirs, the monitor shows the
    // alarm), as for a worker already under way.
    if (lock.KeptOff(action)) return HeldStart::Busy;
    return HeldStart::Held;
  }
  const WorkerStart start = StartWorkerOnce(slot, [token, body = std::move(body)] {
    t_hold = token;
    t_keepHold = false;
    body();
    // A body that ended through EndHeldWorker has given its hold back
    // already; a stale token releases nothing.
    if (t_hold != 0 && !t_keepHold) MachineInterlock().Release(token);
    t_hold = 0;
  });
  if (start == WorkerStart::Started) return HeldStart::Started;
  // A worker of this slot still runs (it will give back its own hold), or
  // no thread: the hold just taken goes back unused.
  if (!adopt) lock.Release(token);
  return start == WorkerStart::Busy ? HeldStart::Busy : HeldStart::NoThread;
}

#include "control/stopinputs.h"

#include <chrono>

#include "control/globals.h"
#include "control/interlock.h"
#include "control/motionframe.h"
#include "control/runcontrol.h"
#include "control/stopmachine.h"
#include "driver/drv.h"

CStopInputReader::CStopInputReader(IMotionFrame& frame, CRunControl& run) : m_frame(frame), m_run(run) {}

CStopInputReader::~CStopInputReader() { Stop(); }

void CStopInputReader::Start(std::function<void()> onEdges) {
  if (m_thread.joinable()) return;
  m_onEdges = std::move(onEdges);
  m_quit = false;
  m_thread = std::thread([this] { Loop(); });
}

void CStopInputReader::Stop() {
  if (!m_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_quit = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void CStopInputReader::Loop() {
  std::unique_lock<std::mutex> lock(m_wakeMutex);
  while (!m_wake.wait_for(lock, std::chrono::milliseconds(kReadPeriodMs), [this] { return m_quit; })) {
    lock.unlock();
    ReadOnce();
    lock.lock();
  }
}

void CStopInputReader::ReadOnce() {
  const uint64_t eStopTicket = Ticket();
  DrvStatusBlock status{};
  DrvReadStatusBlock(&status);  // a failed read reads as all bits clear
  const uint64_t buttonsTicket = Ticket();
  const int buttons = DrvGetPanelButtons();
  bool found = false;
  ThreadActs acts;
  const auto acting = [&acts] { return acts.eStop || acts.panelStop; };
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool before = m_edges.Any();
    Apply((status.inputWord & DRV_IN_EMERGENCY_STOP) != 0, eStopTicket, buttons, buttonsTicket, &acts);
    found = !before && m_edges.Any();
    // The screen takes these edges once the machine's part is done.
    m_acting = acting();
  }
  // The machine's part runs outside the reading's lock: the take back may
  // wait for the interlock while the screen's thread holds it (a question
  // inside a frame change), and that thread's passes must still read.
  if (acting()) {
    if (acts.eStop) {
      for (auto& homed : g_axisHomed) homed = 0;
      m_frame.Data().m_bEStopActive = true;
    }
    const bool stopped = StopMachine();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_edges.stoppedSomething = m_edges.stoppedSomething || stopped;
      if (acts.eStop) m_edges.eStopActedOn = true;
      m_acting = false;
    }
    if (acts.eStop) m_frame.LogEvent(22);
  }
  if (found && m_onEdges) m_onEdges();
  ++m_reads;
}

PanelReading CStopInputReader::ReadInPass(bool eStopDown, uint64_t eStopTicket) {
  const uint64_t buttonsTicket = Ticket();
  const int buttons = DrvGetPanelButtons();
  std::lock_guard<std::mutex> lock(m_mutex);
  return Apply(eStopDown, eStopTicket, buttons, buttonsTicket, nullptr);
}

StopEdges CStopInputReader::TakeEdges() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Edges whose machine's part is under way wait for its end (its post).
  if (m_acting) return StopEdges{};
  const StopEdges edges = m_edges;
  m_edges = StopEdges{};
  return edges;
}

bool CStopInputReader::EStopLatched() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_eStopLatched;
}

PanelReading CStopInputReader::Apply(bool eStopDown, uint64_t eStopTicket, int buttons, uint64_t buttonsTicket,
                                     ThreadActs* acts) {
  CMachineInterlock& interlock = MachineInterlock();
  // A reading begun before one already applied may show what has changed
  // since: it is dropped, the next one sees the input as it is.
  if (eStopTicket > m_eStopTicket) {
    m_eStopTicket = eStopTicket;
    if (eStopDown && !m_eStopLatched) {
      m_eStopLatched = true;
      m_edges.eStopPressed = true;
      m_edges.eStopReleased = false;
      if (acts) acts->eStop = true;
    } else if (!eStopDown && m_eStopLatched) {
      m_eStopLatched = false;
      m_edges.eStopReleased = true;
    }
  }
  if (buttonsTicket > m_buttonsTicket) {
    m_buttonsTicket = buttonsTicket;
    const int last = m_buttons;
    m_buttons = buttons;
    // A start pressed with the stop counts as held through that stop.
    if ((buttons & 1) && !(last & 1)) m_startStops = interlock.StopCount();
    if ((buttons & 2) && !(last & 2)) {
      m_edges.panelStop = true;
      // Counted as a stop at once, also with nothing to stop: it calls off
      // a start whose question is up. The thread's take back counts it.
      if (acts)
        acts->panelStop = true;
      else
        interlock.NoteStop();
    }
  }
  PanelReading r;
  r.startDown = (m_buttons & 1) != 0;
  r.stopDown = (m_buttons & 2) != 0;
  r.startActs = m_buttons == 1 && interlock.StopCount() == m_startStops;
  return r;
}

bool CStopInputReader::StopMachine() {
  const RunState state = m_run.m_nRunState;
  const bool simulation = m_run.m_bSimulationMode;
  const MachineAction holder = StopMachineNow(state, simulation);
  return holder != MachineAction::None || state != RunState::Idle;
}

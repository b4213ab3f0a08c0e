#pragma once
// The operator's stop inputs, the emergency stop and the panel's stop
// button, with the panel's start beside them. They are read by every check
// pass of the machine monitor and, every kReadPeriodMs, by a thread of
// their own, so that a stop is acted on whatever the screen's thread is
// inside of: a question or notice, a program load, the stop's own wait for
// the axes, the fixed tool setting (which keeps the monitor's timer off)
// or a simulation.
//
// Whoever reads an edge first acts on it, once. The thread does the
// machine's part at once: whoever drives the machine loses it and what it
// moved is stopped under the interlock's lock (no worker sends between the
// two), and the emergency stop is latched, the homed marks cleared and the
// event logged. The screen's part (texts, lamps, the run state and its
// layout, the common stop with its wait) goes to the screen's thread,
// which takes the edges (TakeEdges) in its next monitor pass or in the
// call the thread posts, whichever comes first. An edge the monitor's own
// pass reads is left whole to that pass, which acts on it as it always has.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CRunControl;
class IMotionFrame;

// The panel's buttons as the last reading left them.
struct PanelReading {
  bool startDown = false;
  bool stopDown = false;
  // The start is down alone and went down after the last stop: it asks
  // for a run. A start held through a stop starts nothing until let go.
  bool startActs = false;
};

// What the readings found since the screen last took them.
struct StopEdges {
  bool eStopPressed = false;
  bool eStopReleased = false;  // after the press when both came
  bool panelStop = false;
  // The thread acted on the emergency stop: latched, homed marks cleared,
  // logged, the machine stopped.
  bool eStopActedOn = false;
  // The thread's stop took the machine from an action or a state other
  // than idle: the screen still has to show the stop.
  bool stoppedSomething = false;
  bool Any() const { return eStopPressed || eStopReleased || panelStop; }
};

class CStopInputReader {
 public:
  static constexpr int kReadPeriodMs = 5;

  CStopInputReader(IMotionFrame& frame, CRunControl& run);
  ~CStopInputReader();
  CStopInputReader(const CStopInputReader&) = delete;
  CStopInputReader& operator=(const CStopInputReader&) = delete;

  // The reading thread. `onEdges` is called on it after it has acted on an
  // edge (the frame posts the screen's part). Stop waits for the thread.
  void Start(std::function<void()> onEdges);
  void Stop();

  // A ticket to take right before the driver is read: a reading is applied
  // only when no reading that began later has been applied before it, so a
  // pass's older status never undoes what the thread has seen since.
  uint64_t Ticket() { return ++m_tickets; }
  // The monitor pass's reading: the emergency stop from its status block
  // (read with eStopTicket), the buttons read now. Edges found here are
  // left to the pass.
  PanelReading ReadInPass(bool eStopDown, uint64_t eStopTicket);
  // The edges found since the last call (screen's thread).
  StopEdges TakeEdges();
  // The emergency stop as the last reading applied found it.
  bool EStopLatched();

  // The thread's readings so far (a test holds an input for a number of
  // them: on a loaded machine a thread may miss a few milliseconds).
  uint64_t ReadsDone() const { return m_reads; }

 private:
  // What the thread's reading has to act on, once the reading's lock is
  // let go.
  struct ThreadActs {
    bool eStop = false;
    bool panelStop = false;
  };
  void Loop();
  // One reading of the thread.
  void ReadOnce();
  // Applies a reading; `acts` is the thread's, null for a pass's reading
  // (whose edges the pass acts on itself).
  PanelReading Apply(bool eStopDown, uint64_t eStopTicket, int buttons, uint64_t buttonsTicket, ThreadActs* acts);
  // The machine's part of a stop on the reading thread; true when it took
  // the machine from something.
  bool StopMachine();

  IMotionFrame& m_frame;
  CRunControl& m_run;

  std::mutex m_mutex;  // one reading applied at a time
  std::atomic<uint64_t> m_tickets{0};
  std::atomic<uint64_t> m_reads{0};
  uint64_t m_eStopTicket = 0, m_buttonsTicket = 0;
  bool m_eStopLatched = false;
  int m_buttons = 0;
  uint64_t m_startStops = 0;  // the interlock's stop count when the start went down
  StopEdges m_edges;
  // The thread is doing the machine's part of the edges it found.
  bool m_acting = false;

  std::function<void()> m_onEdges;
  std::thread m_thread;
  std::mutex m_wakeMutex;
  std::condition_variable m_wake;
  bool m_quit = false;
};

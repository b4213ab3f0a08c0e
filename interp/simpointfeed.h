#pragma once
// The simulated points on their way to the toolpath view. Drawing them takes
// about a third of a simulation's time; where the process has a second core,
// a thread of its own draws while the simulation thread reads and plans on.
//
// The simulation thread collects the planned points in pieces and puts each
// piece into a ring; the drawing thread hands them to the host's AddPoints
// in order, a piece a call, as the simulation thread itself did before.
// Whoever draws holds the draw lock, so the calls come one at a time and in
// order: when the ring is full (the drawing thread gets no core to run on)
// and when the simulation drains, the simulation thread draws the rest
// itself rather than wait for the other thread to be scheduled. Drain
// returns once every point collected has reached the host; whatever else the
// simulation shows comes after it. The drawing thread never preempts when it
// wakes, so where no core is spare it steps aside rather than take turns
// with the simulation thread on one; and having found the ring full, the
// simulation thread draws its pieces itself for a spell, as it would alone.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "interp/planner.h"
#include "interp/simulation.h"

class CSimPointFeed final : public IPlannedPointSink {
 public:
  // Points in the ring, and in a piece.
  static constexpr uint32_t kRing = 8192;
  static constexpr uint32_t kPiece = 256;
  // The drawing thread's nap while the ring is empty, and the longest it
  // grows to while the ring stays so: shorter than the simulation takes to
  // fill the ring (about half a millisecond).
  static constexpr std::chrono::microseconds kNap{100}, kNapMax{400};
  // Pieces the simulation thread draws itself after it found the ring full
  // (about 0.5 to 16 ms of planning), and the points handed over without
  // the ring filling that count as the drawing thread keeping up.
  static constexpr uint32_t kAsideMin = 32, kAsideMax = 1024;
  static constexpr uint32_t kKeptUp = 8 * kRing;

  // With `drawingThread` (and a thread to be had) the points are drawn on a
  // thread of their own; otherwise on the simulation thread.
  CSimPointFeed(ISimulationHost& host, const CPathPlanner& planner, bool drawingThread);
  // Draws the rest and ends the drawing thread.
  ~CSimPointFeed() override;
  CSimPointFeed(const CSimPointFeed&) = delete;
  CSimPointFeed& operator=(const CSimPointFeed&) = delete;

  // One point of the planned block: with the planner's line and kind now.
  void AddPlannedPoint(const PlannedPoint& p) override {
    SimViewPoint& q = m_piece[m_pieceCount];
    q.line = m_planner.GetPlannerLine();
    q.kind = static_cast<int32_t>(m_planner.GetPlannerKindTool() >> 16);
    q.rapid = !(q.kind == 1 || q.kind == 2 || q.kind == 3);
    q.x = static_cast<float>(p.x);
    q.y = static_cast<float>(p.y);
    q.z = static_cast<float>(p.z);
    if (++m_pieceCount == kPiece) HandPiece();
  }
  // The points collected go on their way to the host.
  void Flush();
  // The points collected have reached the host: its AddPoints calls for
  // them have returned.
  void Drain();
  // The point collected last (the start point before any).
  const SimViewPoint& Last() const { return m_pieceCount > 0 ? m_piece[m_pieceCount - 1] : m_last; }
  // The start point, after the points collected so far have been drawn.
  void SetLast(const SimViewPoint& p);

  // Tests: called on the drawing thread when it has found points to draw,
  // before it takes the draw lock (false) and after it has let it go (true).
  static std::atomic<void (*)(bool)> s_drawerSeam;

 private:
  // The piece collected goes into the ring, or is drawn here with the
  // ring's points before it.
  void HandPiece();
  // Under the draw lock: draws the ring's points up to `to`.
  void DrawRingLocked(uint32_t to);
  void DrawLoop();

  ISimulationHost& m_host;
  const CPathPlanner& m_planner;
  std::unique_ptr<SimViewPoint[]> m_ring;
  // The points collected before they go into the ring together: the ring's
  // lines are read on the drawing thread's core, and writing one still held
  // there waits for that core to let it go. A piece is copied past the cache
  // at once, with whole lines, which waits for nothing.
  SimViewPoint m_piece[kPiece];
  uint32_t m_pieceCount = 0;
  SimViewPoint m_last;  // the point handed over last, or the start point
  // Points put into the ring (the simulation thread's own count). Counts
  // wrap; only their differences are used.
  uint32_t m_written = 0;
  // The simulation thread's: pieces it draws itself before it hands any
  // again, the spell it set last, and the points handed since the ring
  // was last found full (at the start, as if the drawing thread had kept
  // up: its first spell is the shortest).
  uint32_t m_asideLeft = 0;
  uint32_t m_aside = kAsideMin;
  uint32_t m_handedSinceFull = kKeptUp;
  // Shared: the points put into the ring; under the draw lock, the points
  // drawn; the end.
  alignas(64) std::atomic<uint32_t> m_handed{0};
  alignas(64) std::mutex m_drawLock;
  std::atomic<uint32_t> m_drawn{0};
  std::atomic<bool> m_quit{false};
  std::thread m_drawer;
};

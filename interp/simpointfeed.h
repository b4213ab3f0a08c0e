#pragma once
// The simulated points on their way to the toolpath view. Drawing them takes
// about a third of a simulation's time; a thread of its own draws while the
// simulation thread reads and plans on, so that a machine with a second core
// does both at once.
//
// The simulation thread writes every planned point into a ring and hands the
// points over in pieces; the drawing thread passes them to the host's
// AddPoints in order, at most a piece a call, as the simulation thread did
// itself before. Whatever else the simulation shows (a message, the end, a
// pause, the pen's restart) comes after the points before it: Drain waits
// until they have reached the host.
//
// Waits: the drawing thread sleeps while the ring holds less than a wake's
// worth of points (and is woken at once by a drain); the simulation thread
// sleeps only while the ring is full. Neither spins for long, so that on a
// single core, or beside other work, the thread that can go on does.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "interp/planner.h"
#include "interp/simulation.h"

class CSimPointFeed final : public IPlannedPointSink {
 public:
  // Points in the ring; a piece; the points that wake a sleeping drawer.
  static constexpr uint32_t kRing = 8192;
  static constexpr uint32_t kPiece = 256;
  // The drawer's nap while the ring is empty.
  static constexpr std::chrono::microseconds kNap{100};

  // Starts the drawing thread.
  CSimPointFeed(ISimulationHost& host, const CPathPlanner& planner);
  // Hands the rest over and ends the drawing thread.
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
  // The points written go on their way to the host.
  void Flush();
  // The points written have reached the host: its AddPoints calls for them
  // have returned.
  void Drain();
  // The point written last (the start point before any).
  const SimViewPoint& Last() const { return m_pieceCount > 0 ? m_piece[m_pieceCount - 1] : m_last; }
  // The start point, after the points written so far have been drawn.
  void SetLast(const SimViewPoint& p);

 private:
  // The piece collected goes into the ring and on its way.
  void HandPiece();
  // Waits until the drawn count satisfies `done`.
  template <class Done>
  void WaitForDrawer(Done done);
  void DrawLoop();

  ISimulationHost& m_host;
  const CPathPlanner& m_planner;
  std::unique_ptr<SimViewPoint[]> m_ring;
  // The points collected here before they go into the ring together: the
  // ring's lines are read on the drawer's core, and writing one still held
  // there waits for that core to let it go. A piece is copied past the cache
  // at once, with full lines, which waits for nothing.
  SimViewPoint m_piece[kPiece];
  uint32_t m_pieceCount = 0;
  SimViewPoint m_last;  // the point handed over last, or the start point
  // The simulation thread's own counts: points written, and the drawn count
  // it saw last. Counts wrap; only their differences are used.
  uint32_t m_written = 0;
  uint32_t m_drawnSeen = 0;
  // Shared: points handed over, points drawn, whether the simulation thread
  // sleeps, the end.
  alignas(64) std::atomic<uint32_t> m_handed{0};
  alignas(64) std::atomic<uint32_t> m_drawn{0};
  std::atomic<bool> m_writerSleeps{false};
  std::atomic<bool> m_quit{false};
  std::thread m_drawer;
};

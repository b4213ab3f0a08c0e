// The simulated points on their way to the view: every point reaches the
// host once and in order, one call at a time, whichever thread draws it; a
// drain returns once they all have; points handed over are drawn without a
// drain; a drawing thread that falls behind leaves the rest to the
// simulation thread; the drawing thread never preempts when it wakes.

#include "interp/simpointfeed.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "tests/testsupport/quietsimhost.h"

namespace {

class CountingHost final : public QuietSimulationHost {
 public:
  void AddPoint(const SimViewPoint& p, bool) override { AddPoints(&p, 1); }
  void AddPoints(const SimViewPoint* points, int n) override {
    if (m_inside.fetch_add(1) != 0) overlapped = true;
    if (std::this_thread::get_id() == feeder) {
      ++fromFeeder;
    } else {
      ++fromDrawer;
      drawerPolicy = sched_getscheduler(0);
      if (slowDrawer) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < n; ++i) xs.push_back(points[i].x);
    received.store(xs.size());
    m_inside.fetch_sub(1);
  }

  std::thread::id feeder = std::this_thread::get_id();
  bool slowDrawer = false;
  // Written only by whoever holds the feed's draw lock.
  std::vector<float> xs;
  std::atomic<int> fromFeeder{0}, fromDrawer{0};
  int drawerPolicy = -1;  // the drawing thread's, seen last
  bool overlapped = false;
  std::atomic<size_t> received{0};

 private:
  std::atomic<int> m_inside{0};
};

bool WaitFor(const std::atomic<size_t>& count, size_t n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count.load() < n) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

TEST(SimPointFeed, EveryPointReachesTheHostOnceAndInOrder) {
  constexpr uint32_t kPiece = CSimPointFeed::kPiece;
  struct Case {
    const char* name;
    bool drawingThread, slowDrawer;
    uint32_t points;
  } cases[] = {
      {"drawn on the simulation thread", false, false, 20000},
      {"a drawing thread", true, false, 200000},
      {"a drawing thread that falls behind", true, true, 40 * CSimPointFeed::kRing},
  };
  const auto planner = std::make_unique<CPathPlanner>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingHost host;
    host.slowDrawer = c.slowDrawer;
    auto feed = std::make_unique<CSimPointFeed>(host, *planner, c.drawingThread);
    uint32_t i = 0;
    auto add = [&](uint32_t n) {
      for (const uint32_t end = i + n; i < end; ++i) feed->AddPlannedPoint({static_cast<double>(i), 0, 0});
      EXPECT_EQ(feed->Last().x, static_cast<float>(i - 1));
    };
    // Pieces handed over reach the host without a drain (the first is
    // drawn on the simulation thread).
    add(2 * kPiece);
    if (c.drawingThread) {
      EXPECT_TRUE(WaitFor(host.received, 2 * kPiece));
      EXPECT_GT(host.fromDrawer, 0);
    } else {
      EXPECT_EQ(host.received.load(), 2 * kPiece);
    }
    // Pieces cut short by flushes, and drains along the way.
    while (i < c.points) {
      add(std::min(c.points - i, 777u));
      feed->Flush();
      if (i % 7 == 0) {
        feed->Drain();
        EXPECT_EQ(host.received.load(), i);
      }
    }
    feed->Drain();
    EXPECT_EQ(host.received.load(), c.points);
    const SimViewPoint start{-1, -2, -3, 0, 0, true};
    feed->SetLast(start);
    EXPECT_EQ(feed->Last().x, -1.0f);
    feed.reset();

    ASSERT_EQ(host.xs.size(), c.points);
    for (uint32_t k = 0; k < c.points; ++k) ASSERT_EQ(host.xs[k], static_cast<float>(k)) << k;
    EXPECT_FALSE(host.overlapped);
    if (!c.drawingThread) EXPECT_EQ(host.fromDrawer, 0);
    // Woken from its nap, the drawing thread pushes no one off a core: on a
    // core it shares with the simulation thread it would take turns with it.
    if (c.drawingThread) EXPECT_EQ(host.drawerPolicy, SCHED_BATCH);
    // Behind by a whole ring, the drawing thread leaves pieces to the
    // simulation thread, which does not wait for it to catch up.
    if (c.slowDrawer) EXPECT_GT(host.fromFeeder, 0);
  }
}

// Held at the seam after it has seen points to draw and before it takes the
// draw lock, the drawing thread loses the race: the simulation thread fills
// the ring and draws it itself, and drains the rest. Let go, the drawing
// thread draws nothing; the simulation thread draws on for a spell before it
// hands points over again; what comes after reaches the host once, in order.
std::atomic<int> g_held{0};    // 0 not yet, 1 held at the seam, 2 let go
std::atomic<int> g_passes{0};  // the drawing thread's passes through the lock since
void HoldOnce(bool passed) {
  if (passed) {
    if (g_held.load() == 2) ++g_passes;
    return;
  }
  int expected = 0;
  if (!g_held.compare_exchange_strong(expected, 1)) return;
  while (g_held.load() != 2) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

TEST(SimPointFeed, ADrawingThreadOvertakenAtItsLockDrawsNothingTwice) {
  constexpr uint32_t kPiece = CSimPointFeed::kPiece;
  const auto planner = std::make_unique<CPathPlanner>();
  CountingHost host;
  g_held = 0;
  g_passes = 0;
  CSimPointFeed::s_drawerSeam = &HoldOnce;
  auto feed = std::make_unique<CSimPointFeed>(host, *planner, true);
  uint32_t i = 0;
  auto add = [&](uint32_t n) {
    for (const uint32_t end = i + n; i < end; ++i) feed->AddPlannedPoint({static_cast<double>(i), 0, 0});
  };
  auto waitFor = [](const std::atomic<int>& value, int want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (value.load() < want && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    return value.load() >= want;
  };
  // The first piece is drawn on the simulation thread; the drawing thread
  // finds the second.
  add(2 * kPiece);
  ASSERT_TRUE(waitFor(g_held, 1));
  add(3 * CSimPointFeed::kRing + kPiece / 2);
  feed->Drain();
  EXPECT_EQ(host.received.load(), i);
  EXPECT_GT(host.fromFeeder, 0);
  EXPECT_EQ(host.fromDrawer, 0);
  g_held = 2;
  ASSERT_TRUE(waitFor(g_passes, 1));
  EXPECT_EQ(host.received.load(), i);
  EXPECT_EQ(host.fromDrawer, 0);
  // Having found the ring full, the simulation thread draws its pieces
  // straight away for a spell rather than put them through the ring...
  add(4 * kPiece);
  EXPECT_EQ(host.received.load(), i);
  EXPECT_EQ(host.fromDrawer, 0);
  // ...and after it hands them to the drawing thread again: a piece that
  // is not drawn at once, or is drawn there.
  for (uint32_t k = 0; k <= CSimPointFeed::kAsideMax && host.received.load() == i && host.fromDrawer == 0; ++k)
    add(kPiece);
  EXPECT_TRUE(WaitFor(host.received, i));
  EXPECT_GT(host.fromDrawer, 0);
  feed.reset();
  CSimPointFeed::s_drawerSeam = nullptr;
  ASSERT_EQ(host.xs.size(), i);
  for (uint32_t k = 0; k < i; ++k) ASSERT_EQ(host.xs[k], static_cast<float>(k)) << k;
}

}  // namespace

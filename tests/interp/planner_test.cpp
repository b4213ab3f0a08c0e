// The path planner: intake of moves, corner look-ahead and planned blocks.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "interp/planner.h"
#include "tests/testsupport/fnvhash.h"

namespace {

constexpr double kCornerStep = 1000 * 1.2 * plan::kPeriod;  // turning acceleration 1000

PlannerSettings Settings() {
  PlannerSettings s;
  s.mode = 0;
  s.idleSpeed_mm_min = 6000;    // 100 mm/s
  s.plungeSpeed_mm_min = 1200;  // 20 mm/s
  s.liftSpeed_mm_min = 2400;    // 40 mm/s
  s.startSpeed_mm_min = 60;
  s.linearAccel_mm_s2 = 1000;
  s.turningAccel_mm_s2 = 1000;
  s.jerk_mm_s3 = 20000;
  s.axisMaxSpeed_mm_min = {12000, 12000, 6000};  // 200, 200, 100 mm/s
  s.arcMinSpeed_mm_min = 120;                    // 2 mm/s
  s.refCircleRadius_mm = 10;
  s.refCircleSpeed_mm_min = 6000;
  s.angularTolerance_mm = 0.01;
  return s;
}

PlannerSegment Move(int kind, double x, double y, double z, double feed = 20, int tool = 1) {
  PlannerSegment m;
  m.kind = kind;
  m.end = {x, y, z};
  m.feed = feed;
  m.tool = tool;
  return m;
}

PlannerSegment Arc(int dir, int plane, std::array<double, 3> end, std::array<double, 3> centre, double feed = 20) {
  PlannerSegment m = Move(dir | (plane << 8), end[0], end[1], end[2], feed);
  m.centre = centre;
  return m;
}

struct Collect : IPlannedPointSink {
  std::vector<PlannedPoint> points;
  void AddPlannedPoint(const PlannedPoint& p) override { points.push_back(p); }
};

class PlannerTest : public ::testing::Test {
 protected:
  void Start(const PlannerSettings& s = Settings()) {
    ASSERT_TRUE(planner->Configure(s));
    planner->InitPlanner();
    planner->ResetPlanner();
  }
  // Hands one move over as the simulation does, making room when the ring is full.
  int Feed(const PlannerSegment& m) {
    int result = 1;
    do {
      while (planner->IsPlannerRingFull()) TakeBlock();
      result = planner->AddPlannerSegment(m, false);
    } while (!planner->PlannerWantsSegment());
    return result;
  }
  bool TakeBlock() {
    int32_t info = -1, count = 0;
    double duration = -1;
    size_t before = out.points.size();
    int got = planner->GetPlannedPoints(info, duration, count, out);
    EXPECT_EQ(static_cast<size_t>(count), out.points.size() - before);
    if (got) {
      durations.push_back(duration);
      counts.push_back(count);
    }
    return got == 1;
  }
  void Drain() {
    while (TakeBlock()) {
    }
  }
  // The end points written into the ring, in order.
  std::vector<std::array<double, 3>> RingPoints() const {
    std::vector<std::array<double, 3>> v;
    for (int i = planner->ReadPos() + 1; i <= planner->WritePos(); ++i) v.push_back(planner->Entry(i).end);
    return v;
  }

  std::unique_ptr<CPathPlanner> planner = std::make_unique<CPathPlanner>();
  Collect out;
  std::vector<double> durations;
  std::vector<int> counts;
};

TEST_F(PlannerTest, StartsEmptyAndWanting) {
  Start();
  EXPECT_TRUE(planner->PlannerWantsSegment());
  EXPECT_FALSE(planner->IsPlannerRingFull());
  int32_t info = 7, count = 5;
  double duration = 3;
  EXPECT_EQ(planner->GetPlannedPoints(info, duration, count, out), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(duration, 0);
  EXPECT_EQ(planner->ReadPos(), 0);
}

TEST_F(PlannerTest, RefusesSettingsItCannotPlanWith) {
  PlannerSettings s = Settings();
  s.mode = 3;
  EXPECT_FALSE(planner->Configure(s));
  s = Settings();
  s.jerk_mm_s3 = 0;
  EXPECT_FALSE(planner->Configure(s));
  s = Settings();
  s.axisMaxSpeed_mm_min[2] = 0;
  EXPECT_FALSE(planner->Configure(s));
  Start();
  EXPECT_FALSE(planner->SetPlannerMode(-1));
  EXPECT_FALSE(planner->SetPlannerMode(3));
  EXPECT_EQ(planner->PlannerMode(), 0);
  // The refused mode leaves a planner that still makes progress.
  Feed(Move(kMoveLine, 10, 0, 0));
  Drain();
  EXPECT_EQ(out.points.size(), 1u);
}

// Rapid moves that change Z go up first and come down last.
TEST_F(PlannerTest, RapidSplitKeepsTheToolHighSideways) {
  struct Case {
    double startZ;
    std::array<double, 3> to;
    std::vector<std::array<double, 3>> entries;
  } cases[] = {
      {5, {10, 0, 10}, {{0, 0, 10}, {10, 0, 10}}},
      {10, {10, 0, 5}, {{10, 0, 10}, {10, 0, 5}}},
      {0, {10, 0, 0.001}, {{10, 0, 0.001}}},  // a change of exactly 0.001 is not split
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.startZ);
    PlannerSettings s = Settings();
    s.machinePos_mm = {0, 0, c.startZ};
    Start(s);
    Feed(Move(kMoveRapid, c.to[0], c.to[1], c.to[2], 100));
    auto got = RingPoints();
    ASSERT_EQ(got.size(), c.entries.size());
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(got[i][k], c.entries[i][k]);
    for (int i = 0; i <= planner->WritePos(); ++i) EXPECT_EQ(planner->JunctionSpeed(i), 0) << i;
  }
}

// Junction speed between a 10 mm line along X and a 10 mm line turned by the
// angle: the corner step over the largest change of a direction component.
TEST_F(PlannerTest, CornerSpeedsByAngle) {
  struct Case {
    double degrees;
    double speed;
    bool smooth;
  } cases[] = {
      {0, 20, true},                  // straight on: the feed
      {30, kCornerStep / 0.5, true},  // Y changes by sin 30
      {45, kCornerStep / std::sin(M_PI / 4), true},
      {90, 0, false},  // no corner speed at 90 degrees or more
      {135, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    Start();
    double a = c.degrees * M_PI / 180;
    Feed(Move(kMoveLine, 10, 0, 0));
    Feed(Move(kMoveLine, 10 + 10 * std::cos(a), 10 * std::sin(a), 0));
    EXPECT_NEAR(planner->JunctionSpeed(1), c.speed, 1e-6);
    EXPECT_EQ(planner->SmoothJoint(1), c.smooth);
  }
}

TEST_F(PlannerTest, JointsThatStop) {
  Start();
  Feed(Move(kMoveLine, 2, 0, 0));
  Feed(Move(kMoveLine, 4, 0, 0));  // short, even and straight: a smooth joint at the feed
  EXPECT_NEAR(planner->JunctionSpeed(1), 20, 1e-9);
  EXPECT_TRUE(planner->SmoothJoint(1));
  Feed(Move(kMoveLine, 6, 0, 0, 20, 2));  // another tool
  EXPECT_EQ(planner->JunctionSpeed(2), 0);
  Feed(Move(kMoveLine, 8, 0, 0, 20, 2));
  Feed(Move(kMoveNone, 8, 0, 0));  // a block without motion
  EXPECT_EQ(planner->JunctionSpeed(4), 0);
  Feed(Move(kMoveLine, 10, 0, 0, 20, 2));
  EXPECT_EQ(planner->WritePos(), 5);
}

TEST_F(PlannerTest, ShortFeedMoves) {
  Start();
  Feed(Move(kMoveLine, 10, 0, 0));
  Feed(Move(kMoveLine, 10.004, 0, 0));  // dropped
  EXPECT_EQ(planner->WritePos(), 1);
  Feed(Move(kMoveLine, 10.010, 0, 0));  // 0.010 from the last point kept: stays
  EXPECT_EQ(planner->WritePos(), 2);
  // Covering the segment after it in one 4 ms period limits the point's speed.
  EXPECT_NEAR(planner->JunctionSpeed(1), 0.010 * 249.99998812563774, 1e-6);
}

TEST_F(PlannerTest, ArcChords) {
  struct Case {
    const char* name;
    int dir;
    int chords;
    double midY;  // sign of Y half way
  } cases[] = {
      // Quarter circle of radius 10, tolerance 0.01: steps of 2 acos(0.999).
      {"counter-clockwise quarter", kMoveArcCcw, 17, 1},
      {"clockwise three quarters", kMoveArcCw, 52, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlannerSettings s = Settings();
    s.machinePos_mm = {10, 0, 0};
    Start(s);
    Feed(Arc(c.dir, kPlaneXY, {0, 10, 0}, {0, 0, 0}));
    auto pts = RingPoints();
    ASSERT_EQ(static_cast<int>(pts.size()), c.chords);
    for (const auto& p : pts) EXPECT_NEAR(std::hypot(p[0], p[1]), 10, 1e-9);
    EXPECT_EQ(pts.back()[0], 0);
    EXPECT_EQ(pts.back()[1], 10);
    EXPECT_GT(pts[pts.size() / 2][1] * c.midY, 0);
  }
}

TEST_F(PlannerTest, FullCircleAndArcSpeeds) {
  PlannerSettings s = Settings();
  s.machinePos_mm = {10, 0, 0};
  Start(s);
  Feed(Arc(kMoveArcCcw, kPlaneXY, {10, 0, 0}, {0, 0, 0}, 50));
  auto pts = RingPoints();
  EXPECT_EQ(pts.size(), 70u);  // 2 pi / 0.0894
  EXPECT_NEAR(pts.back()[0], 10, 1e-12);
  // The reference circle (radius 10 at 100 mm/s) allows sqrt(1000 r).
  EXPECT_NEAR(planner->Entry(1).feed, 50, 1e-9);

  // A small arc is held at 5 mm/s, but never below the arc minimum speed.
  for (double minSpeed : {120.0, 420.0}) {
    s.machinePos_mm = {0.3, 0, 0};
    s.arcMinSpeed_mm_min = minSpeed;
    Start(s);
    Feed(Arc(kMoveArcCcw, kPlaneXY, {0, 0.3, 0}, {0, 0, 0}, 50));
    EXPECT_NEAR(planner->Entry(1).feed, std::max(5.0, minSpeed / 60), 1e-9);
  }
}

// Faults mended: none of these may hang, give NaN or lose the path.
TEST_F(PlannerTest, ToleranceOfTwiceTheRadiusGivesChords) {
  PlannerSettings s = Settings();
  s.machinePos_mm = {1, 0, 0};
  s.angularTolerance_mm = 2.5;
  Start(s);
  Feed(Arc(kMoveArcCcw, kPlaneXY, {0, 1, 0}, {0, 0, 0}));
  auto pts = RingPoints();
  ASSERT_EQ(pts.size(), 3u);
  for (const auto& p : pts) EXPECT_NEAR(std::hypot(p[0], p[1]), 1, 1e-9);
  Drain();
  for (double d : durations) EXPECT_TRUE(std::isfinite(d));
}

TEST_F(PlannerTest, ArcWithRadiusErrorStillEndsAtItsEndPoint) {
  PlannerSettings s = Settings();
  s.machinePos_mm = {10, 0, 0};
  Start(s);
  EXPECT_EQ(Feed(Arc(kMoveArcCcw, kPlaneXY, {0, 12, 0}, {0, 0, 0})), 0);  // radii 10 and 12
  EXPECT_TRUE(planner->ArcRadiusError());
  EXPECT_EQ(Feed(Move(kMoveLine, 0, 20, 0)), 0);  // the error is reported until the next start
  Drain();
  ASSERT_EQ(out.points.size(), 2u);
  EXPECT_EQ(out.points[0].y, 12);
  EXPECT_EQ(out.points[1].y, 20);
}

TEST_F(PlannerTest, LongBlockHandsOutEveryPoint) {
  PlannerSettings s = Settings();
  s.linearAccel_mm_s2 = 1;  // so slow that 150 mm of straight path are one block
  Start(s);
  for (int i = 1; i <= 150; ++i) Feed(Move(kMoveLine, i, 0, 0, 50));
  ASSERT_TRUE(TakeBlock());
  EXPECT_EQ(counts[0], 150);
  ASSERT_EQ(out.points.size(), 150u);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(out.points[i].x, i + 1);
  EXPECT_FALSE(TakeBlock());
}

// A rapid move and a feed line, checked by hand: machine coordinates are the
// program's plus the work offset, each block starts and ends at rest.
TEST_F(PlannerTest, SmallPathPlannedIntoPoints) {
  PlannerSettings s = Settings();
  s.workOffset_mm = {1, 2, 3};
  s.machinePos_mm = {1, 2, 3};  // program origin
  Start(s);
  Feed(Move(kMoveRapid, 10, 0, 0, 100));
  Feed(Move(kMoveLine, 10, 10, 0, 20));
  Drain();
  ASSERT_EQ(out.points.size(), 2u);
  EXPECT_EQ(out.points[0].x, 11);
  EXPECT_EQ(out.points[0].y, 2);
  EXPECT_EQ(out.points[0].z, 3);
  EXPECT_EQ(out.points[1].y, 12);
  ASSERT_EQ(durations.size(), 2u);
  // Rapid: 10 mm from rest to rest under jerk 15000 never reaches full
  // acceleration: peak v with 2 v sqrt(v / J) = 10, duration 4 sqrt(v / J).
  double vp = std::pow(5 * std::sqrt(15000.0), 2.0 / 3);
  EXPECT_NEAR(durations[0], 4 * std::sqrt(vp / 15000), 0.002);
  // Feed line at 20 mm/s, jerk 20000: ramps of 2 sqrt(20 / 20000) on each side.
  double ramp = 2 * std::sqrt(20 / 20000.0);
  EXPECT_NEAR(durations[1], 2 * ramp + (10 - 2 * 20 * ramp / 2) / 20, 0.001);
}

// Every mode plans a mixed path to the end: every point arrives once, in
// order, every duration is finite and the whole takes at least as long as the
// path at its highest speed.
TEST_F(PlannerTest, EveryModePlansAMixedPath) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    PlannerSettings s = Settings();
    s.mode = mode;
    Start(s);
    out.points.clear();
    durations.clear();
    std::vector<PlannerSegment> program = {
        Move(kMoveRapid, 0, 0, 5, 100),
        Move(kMoveLine, 0, 0, -1, 10),
        Move(kMoveLine, 30, 0, -1, 150),
        Move(kMoveLine, 30, 20, -1, 150),
        Arc(kMoveArcCw, kPlaneXY, {40, 30, -1}, {40, 20, -1}, 150),
        Move(kMoveLine, 40.5, 30.2, -1, 150),
        Move(kMoveLine, 41, 30, -1, 150),
        Move(kMoveRapid, 0, 0, 5, 100),
    };
    for (int i = 0; i < 10; ++i) program.push_back(Move(kMoveLine, 0.3 * i, 0.1 * (i % 2), 5, 60));
    int entries = 0;
    for (const PlannerSegment& m : program) {
      int before = planner->WritePos();
      Feed(m);
      entries += (planner->WritePos() - before + CPathPlanner::kRingSize) & CPathPlanner::kRingMask;
    }
    Drain();
    EXPECT_EQ(static_cast<int>(out.points.size()), entries);
    double total = 0;
    for (double d : durations) {
      ASSERT_TRUE(std::isfinite(d));
      EXPECT_GT(d, 0);
      total += d;
    }
    EXPECT_GT(total, 120.0 / 150);
    EXPECT_LT(total, 60);
    EXPECT_DOUBLE_EQ(out.points.back().x, 0.3 * 9);
  }
}

TEST_F(PlannerTest, QualityModesStayAtOrBelow100) {
  for (int mode : {1, 2}) {
    PlannerSettings s = Settings();
    s.mode = mode;
    Start(s);
    Feed(Move(kMoveLine, 180, 0, 0, 180));
    Drain();
    EXPECT_LE(planner->LastSCurve().V3, 100.0 + 1e-9);
    EXPECT_GT(durations.back(), 180.0 / 100);
  }
}

struct HashSink : IPlannedPointSink {
  Fnv1a fnv;  // over the bytes of the values handed out
  int64_t points = 0;
  void AddPlannedPoint(const PlannedPoint& p) override {
    fnv.Add(p.x);
    fnv.Add(p.y);
    fnv.Add(p.z);
    ++points;
  }
};

// A mixed program from a fixed seed: rapids that change Z, long feed lines,
// plunges, chains of very short lines turning by small and large angles
// (steps down to below the dropped length), arcs in the three planes both
// ways (full circles, tiny radii, radius errors) and tool changes.
std::vector<PlannerSegment> MixedProgram(int moves) {
  uint32_t seed = 2024;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  // The order of the draws below is fixed by hand: the order in which a
  // compiler evaluates a call's arguments is not, and the pinned hashes
  // depend on it.
  std::vector<PlannerSegment> out;
  std::array<double, 3> p{0, 0, 5};
  int tool = 1;
  auto add = [&](PlannerSegment m) {
    m.line = static_cast<int32_t>(out.size()) + 1;
    out.push_back(m);
    p = m.end;
  };
  while (static_cast<int>(out.size()) < moves) {
    const double feed = 5 + next(150);
    switch (next(8)) {
      case 0: {
        const double z = next(5000) / 1000.0, y = next(150000) / 1000.0, x = next(200000) / 1000.0;
        add(Move(kMoveRapid, x, y, z, 100, tool));
        break;
      }
      case 1: add(Move(kMoveLine, p[0], p[1], -next(2000) / 1000.0, feed / 4, tool)); break;
      case 2: {
        const double y = next(150000) / 1000.0, x = next(200000) / 1000.0;
        add(Move(kMoveLine, x, y, p[2], feed, tool));
        break;
      }
      case 3:
      case 4: {  // a carved contour of short steps
        const int steps = 3 + next(20);
        double heading = next(628) / 100.0;
        const int side = next(2) ? 1 : -1;
        const double turn = side * next(40) / 100.0;
        for (int i = 0; i < steps; ++i) {
          const double len = next(10) == 0 ? next(6) / 1000.0 : (1 + next(300)) / 1000.0;
          heading += next(12) == 0 ? 1.5 + next(100) / 100.0 : turn * next(100) / 100.0;
          add(Move(kMoveLine, p[0] + len * std::cos(heading), p[1] + len * std::sin(heading), p[2], feed, tool));
        }
        break;
      }
      case 5:
      case 6: {
        const int plane = next(6) == 0 ? (next(2) ? kPlaneZX : kPlaneYZ) : kPlaneXY;
        const int a = plane == kPlaneXY ? 0 : plane == kPlaneZX ? 2 : 1;
        const int b = plane == kPlaneXY ? 1 : plane == kPlaneZX ? 0 : 2;
        const int dir = next(2) ? kMoveArcCw : kMoveArcCcw;
        const int shape = next(10);
        const double r = shape == 0 ? (1 + next(450)) / 1000.0 : (1 + next(40000)) / 1000.0;
        const double start = next(628) / 100.0, sweep = shape == 1 ? 0 : next(628) / 100.0;
        std::array<double, 3> c = p, e = p;
        c[a] = p[a] - r * std::cos(start);
        c[b] = p[b] - r * std::sin(start);
        const double radiusError = shape == 2 ? 1.5 : 0;
        e[a] = c[a] + (r + radiusError) * std::cos(start + sweep);
        e[b] = c[b] + (r + radiusError) * std::sin(start + sweep);
        if (sweep == 0) e = p;  // a whole circle
        PlannerSegment m = Arc(dir, plane, e, c, feed);
        m.tool = tool;
        add(m);
        break;
      }
      default:
        if (next(4) == 0) tool = 1 + next(3);
        const double dy = next(2000) / 1000.0, dx = next(2000) / 1000.0;
        add(Move(kMoveLine, p[0] + dx, p[1] - dy, p[2], feed, tool));
        break;
    }
  }
  return out;
}

// Every planned point and block of a long mixed program, in every mode, down
// to the last bit: moves are handed over as the simulation does (a pass fills
// the ring, then one block is taken). A change of the planner that is meant
// to keep its results must keep these hashes.
TEST_F(PlannerTest, MixedProgramPlansToTheSameBits) {
  const std::vector<PlannerSegment> program = MixedProgram(6000);
  struct Case {
    int mode;
    int64_t points;
    uint64_t hash;
  } cases[] = {
      {0, 24652, 0x4f4542093a220b9dull},
      {1, 24652, 0x0ec37902b5954c2bull},
      {2, 24652, 0x0992fda109923c5bull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    PlannerSettings s = Settings();
    s.mode = c.mode;
    Start(s);
    HashSink sink;
    size_t next = 0;
    bool more = true;
    for (;;) {
      while (more && !planner->IsPlannerRingFull()) {
        if (planner->PlannerWantsSegment()) {
          if (next == program.size()) {
            planner->AddPlannerSegment(PlannerSegment{}, true);
            more = false;
            break;
          }
          planner->AddPlannerSegment(program[next++], false);
        } else {
          planner->AddPlannerSegment(program[next - 1], false);
        }
      }
      int32_t info = 0, count = 0;
      double duration = 0;
      if (!planner->GetPlannedPoints(info, duration, count, sink)) {
        if (!more) break;
        continue;
      }
      sink.fnv.Add(count);
      sink.fnv.Add(duration);
      sink.fnv.Add(planner->GetPlannerLine());
      sink.fnv.Add(planner->GetPlannerKindTool());
    }
    EXPECT_EQ(sink.points, c.points);
    EXPECT_EQ(sink.fnv.h, c.hash) << std::hex << sink.fnv.h;
  }
}

}  // namespace

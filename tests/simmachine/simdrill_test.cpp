// The simulation of drilling programs against the simulated machine's run
// of the same program: the machine runs on a manual clock with the planner
// parameters the simulation is given, so the path drawn must be the path
// run, the planned time the time the run takes (less the dwells the
// simulation does not time) and the extent the range the tool covered.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "driver/drv.h"
#include "interp/programstats.h"
#include "interp/simulation.h"
#include "platform/system/files.h"
#include "simmachine/simmachine.h"
#include "tests/testsupport/quietsimhost.h"
#include "tests/testsupport/tempcefs.h"

namespace {

constexpr float kFeed = 1200;   // default feed and G00 speed alike, mm/min
constexpr float kPlunge = 600;  // Z down feed
constexpr float kLift = 1200;   // Z up feed

using Point = std::array<double, 3>;

class DrawingHost final : public QuietSimulationHost {
 public:
  void ShowStatus(int textId, int, int) override { lastText = textId; }
  void AddPoint(const SimViewPoint& p, bool flush) override {
    if (!flush) points.push_back({p.x, p.y, p.z});
  }
  void ShowPlannedTime(const std::string& text) override { time = text; }

  int lastText = 0;
  std::vector<Point> points;
  std::string time;
};

double Distance(const Point& a, const Point& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Distance of p from the segment a-b.
double DistanceToSegment(const Point& p, const Point& a, const Point& b) {
  Point d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  double u = 0;
  if (len2 > 0)
    u = std::clamp(((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / len2, 0.0, 1.0);
  return Distance(p, {a[0] + u * d[0], a[1] + u * d[1], a[2] + u * d[2]});
}

int Seconds(const std::string& hhmmss) {
  int h = 0, m = 0, s = 0;
  if (std::sscanf(hhmmss.c_str(), "%d:%d:%d", &h, &m, &s) != 3) return -1;
  return h * 3600 + m * 60 + s;
}

class SimulatedDrilling : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sim = SimMachine::Install(m_clock, "");
    m_sim->SetOriginSwitch(3, 500.0, +1);
    ASSERT_TRUE(DrvOpen());
    DrvSetAxisProfile(1, 0, kFeed, 100000 * 1.1f);
    DrvSetJerk(1e7f);
    DrvSetCornerAccel(100000 * 1.2f);
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisMaxSpeed(axis, 10000);
    DrvSetAxisLiftSpeed(3, kLift);
    DrvSetAxisPlungeSpeed(3, kPlunge);
    DrvSetSpindleSpeed(18000);
    DrvSetSpindleStartDelay(0);
    DrvSetSpindleStopDelay(0);
  }
  void TearDown() override {
    DrvClose();
    SimMachine::Uninstall();
    g_simRunning = false;
  }

  // The machine's run from `start`: every position at 2 ms steps, and the
  // time the run took, in seconds.
  double RunMachine(const std::string& path, const Point& start, std::vector<Point>* samples) {
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, static_cast<float>(start[axis - 1]));
    DrvSetOrientation(0);
    DrvResetProgram();
    DrvRunBlock block{};
    DrvSetWideText(block.programPath, 100, path);
    block.programType = 1;
    block.startLine = 0;
    block.endLine = 0x7FFFFFFF;
    block.defaultSpindleSpeed_rpm = 18000;
    block.defaultFeed_mm_min = kFeed;
    block.useDefaultFeed = 1;  // the simulation plans every move at the default feed
    block.safeHeight_mm = 5;
    block.rapidSpeed_mm_min = kFeed;
    block.arcIjkIncremental = 1;
    block.activeWcs = 54;
    DrvSendRunBlock(block);
    DrvSendBreakpointRecord(DrvBreakpointRecord{}, DRV_BREAKPOINT_RECORD_85);
    for (int axis = 1; axis <= 10; ++axis) DrvSetAxisWorkOrigin(axis, 0);
    DrvSetRunState(1);
    const uint64_t begin = m_clock.NowMs();
    for (;;) {
      DrvStatusBlock s{};
      DrvReadStatusBlock(&s);
      if (s.inputWord & DRV_IN_RUN_ENDED) {
        EXPECT_EQ(s.endCode, DRV_END_CODE_NORMAL);
        break;
      }
      if (m_clock.NowMs() - begin > 600000) {
        ADD_FAILURE() << "the run does not end";
        break;
      }
      m_clock.Advance(2);
      samples->push_back({m_sim->Position(1), m_sim->Position(2), m_sim->Position(3)});
    }
    return (m_clock.NowMs() - begin) / 1000.0;
  }

  // The simulation with the machine's planner parameters, from `start`
  // (work offset 0, so program and machine coordinates agree).
  void Simulate(const std::string& path, const Point& start, DrawingHost* host) {
    SimulationSettings s;
    s.programType = 1;
    s.path = path;
    PlannerSettings& p = s.planner;
    p.mode = 2;
    p.idleSpeed_mm_min = kFeed;
    p.plungeSpeed_mm_min = kPlunge;
    p.liftSpeed_mm_min = kLift;
    p.startSpeed_mm_min = 0;
    p.linearAccel_mm_s2 = 100000;
    p.turningAccel_mm_s2 = 100000;
    p.jerk_mm_s3 = 1e7;
    p.axisMaxSpeed_mm_min = {10000, 10000, 10000};
    p.arcMinSpeed_mm_min = 250;
    p.refCircleRadius_mm = 5;
    p.refCircleSpeed_mm_min = 3000;
    p.angularTolerance_mm = 0.02;
    p.machinePos_mm = start;
    p.workOffset_mm = {0, 0, 0};
    s.defaultFeed_mm_min = kFeed;
    s.idleSpeed_mm_min = kFeed;
    g_simRunning = true;
    SimulationThread(s, *host);
  }

  TempCeRoot m_root;
  plat::ManualClock m_clock{1000};
  std::shared_ptr<SimMachine> m_sim;
};

TEST_F(SimulatedDrilling, TheSimulationDrawsTimesAndMeasuresWhatTheMachineRuns) {
  struct Case {
    const char* name;
    const char* text;
    Point start;   // the program's first point: the run starts there
    double dwell;  // seconds the machine waits and the simulation does not count
    bool extent;   // every place the tool goes is the end of a block or a hole's bottom
  } cases[] = {
      {"G81, R and depth kept, a repeat after G80",
       "G90 G17\nG0 X5 Y5 Z10\nG81 X20 Y30 Z-2 R1 F300\nX40\nG80\nX60 Y10\nG0 Z12\nM30\n",
       {5, 5, 10},
       0,
       true},
      {"G82 with its dwell",
       "G0 X5 Y5 Z10\nG82 X20 Y30 Z-2 R1 P0.5 F300\nY40\nG80\nG1 X50 F600\nG0 Z12\nM30\n",
       {5, 5, 10},
       1.0,
       true},
      {"G83 in pecks", "G0 X5 Y5 Z10\nG83 X15 Y25 Z-3 R1 Q1 F300\nG80\nG0 Z12\nM30\n", {5, 5, 10}, 0, true},
      {"G18: drilled along Y",
       "G18\nG0 X5 Y10 Z5\nG81 X20 Z-8 Y-2 R1 F300\nX30\nG80\nG0 Y12\nM30\n",
       {5, 10, 5},
       0,
       true},
      {"G19: drilled along X",
       "G19\nG0 X10 Y5 Z5\nG81 Y20 Z-3 X-2 R1 F300\nG80\nG0 X12\nM30\n",
       {10, 5, 5},
       0,
       true},
      {"G28 and G29 through their intermediate point",
       "G0 X10 Y10 Z5\nG28 X20 Y20 Z8\nG29 X30 Y5 Z6\nM30\n",
       {10, 10, 5},
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = "\\drill.nc";
    ASSERT_TRUE(plat::WriteFileAtomic(path, std::string(c.text)));

    std::vector<Point> run;
    const double runSeconds = RunMachine(path, c.start, &run);
    ASSERT_FALSE(run.empty());

    DrawingHost host;
    Simulate(path, c.start, &host);
    EXPECT_EQ(host.lastText, 40460);  // "Simulation Finish!"
    ASSERT_FALSE(host.points.empty());

    // Every simulated point is a place the machine passed, and the machine
    // never left the simulated path.
    for (const Point& p : host.points) {
      double nearest = 1e9;
      for (const Point& q : run) nearest = std::min(nearest, Distance(p, q));
      EXPECT_LT(nearest, 0.05) << p[0] << " " << p[1] << " " << p[2];
    }
    std::vector<Point> drawn{c.start};
    drawn.insert(drawn.end(), host.points.begin(), host.points.end());
    for (const Point& q : run) {
      double nearest = 1e9;
      for (size_t i = 1; i < drawn.size(); ++i)
        nearest = std::min(nearest, DistanceToSegment(q, drawn[i - 1], drawn[i]));
      ASSERT_LT(nearest, 0.01) << q[0] << " " << q[1] << " " << q[2];
    }
    EXPECT_LT(Distance(host.points.back(), run.back()), 1e-3);

    // The planned time is shown in whole seconds.
    const int planned = Seconds(host.time);
    EXPECT_GT(planned, 0);
    EXPECT_GE(runSeconds - c.dwell, planned - 0.05) << host.time << " against " << runSeconds;
    EXPECT_LT(runSeconds - c.dwell, planned + 1.05) << host.time << " against " << runSeconds;

    // The samples may fall a step short of where the machine turns (at
    // most 2 ms at the feed).
    if (!c.extent) continue;
    for (int a = 0; a < 3; ++a) {
      double lo = c.start[a], hi = c.start[a];
      for (const Point& q : run) {
        lo = std::min(lo, q[a]);
        hi = std::max(hi, q[a]);
      }
      EXPECT_NEAR(g_progExtent[a], lo, kFeed / 60 * 0.002) << "axis " << a;
      EXPECT_NEAR(g_progExtent[a + 3], hi, kFeed / 60 * 0.002) << "axis " << a;
    }
  }
}

}  // namespace

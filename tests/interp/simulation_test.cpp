// The simulation thread's body, run on the test's own thread against a host
// that records what the thread does and plays a script of run states: small
// programs of every type written by the test, pause, stop, limit stops,
// failed starts, and the helpers (mirror and rotation, extent, time).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/langstr.h"
#include "interp/programstats.h"
#include "interp/progerror.h"
#include "interp/simulation.h"
#include "platform/system/files.h"
#include "tests/interp/eng_arccases.h"
#include "tests/interp/eng_refusedpoints.h"
#include "tests/interp/eng_testutil.h"
#include "tests/interp/garbled_words.h"
#include "tests/interp/progerror_testsink.h"
#include "tests/testsupport/fnvhash.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/runstatenumbers.h"

namespace {

struct Pt {
  float x, y, z;
};

class RecordingHost final : public ISimulationHost {
 public:
  RunState state = RunState::Simulation;
  bool simMode = true;
  bool alarm = false;
  // What the operator does after a refresh of the information bar, and
  // while the thread waits between polls.
  std::function<void(RecordingHost&)> onFrame, onWait;

  RunState GetRunState() override { return state; }
  void SetRunState(RunState s) override { state = s; }
  bool SimMode() override { return simMode; }
  void LeaveSimMode() override {
    simMode = false;
    leftMode = true;
  }
  bool IsMotionAlarm() override { return alarm; }
  void LogEvent(int code) override {
    events.push_back(code);
    pointsAtEvents.push_back(points.size());
  }
  void ShowStatus(int textId, int, int) override { texts.push_back(textId); }
  void RestartPen() override { ++penRestarts; }
  void AddPoint(const SimViewPoint& p, bool flush) override {
    if (flush) {
      ++flushes;
      return;
    }
    points.push_back({p.x, p.y, p.z});
    lines.push_back(p.line);
    rapid.push_back(p.rapid);
  }
  // Points drawn on a thread other than the test's take drawDelay a call,
  // as a view that draws slowly.
  void AddPoints(const SimViewPoint* batch, int n) override {
    if (drawDelay.count() > 0 && std::this_thread::get_id() != testThread) std::this_thread::sleep_for(drawDelay);
    for (int i = 0; i < n; ++i) AddPoint(batch[i], false);
  }
  void ShowPosition(int line, const float machine[3], const float work[3]) override {
    ++frames;
    if (onFrame) onFrame(*this);
    shownLine = line;
    for (int i = 0; i < 3; ++i) {
      shownMachine[i] = machine[i];
      shownWork[i] = work[i];
    }
  }
  void ShowPlannedTime(const std::string& text) override { time = text; }
  void ShowIdlePosition(int line) override { idleLine = line; }
  void ShowStoppedLayout(bool programEnded) override { stoppedLayouts.push_back(programEnded); }
  void PostSimulationEnd() override { ++endPosts; }
  void AbandonStart() override { ++abandoned; }
  void SetCurrentLine(int line) override { currentLine = line; }
  void WaitBeforePoll() override {
    ++waits;
    if (onWait) onWait(*this);
  }

  std::chrono::microseconds drawDelay{0};
  std::thread::id testThread = std::this_thread::get_id();

  bool leftMode = false;
  std::vector<int> events, texts;
  std::vector<size_t> pointsAtEvents;
  int penRestarts = 0, flushes = 0;
  std::vector<Pt> points;
  std::vector<int> lines;
  std::vector<bool> rapid;
  int shownLine = -1;
  float shownMachine[3] = {}, shownWork[3] = {};
  std::string time;
  int idleLine = -1;
  std::vector<bool> stoppedLayouts;
  int endPosts = 0, abandoned = 0, currentLine = -1, waits = 0, frames = 0;
};

// The machine stands at the work origin (100, 50) with Z at 10; the work
// offset shifts every planned point by (100, 50, 0).
SimulationSettings Settings(int type, const std::string& path) {
  SimulationSettings s;
  s.programType = type;
  s.path = path;
  PlannerSettings& p = s.planner;
  p.mode = 0;
  p.idleSpeed_mm_min = 6000;
  p.plungeSpeed_mm_min = 2500;
  p.liftSpeed_mm_min = 2500;
  p.startSpeed_mm_min = 200;
  p.linearAccel_mm_s2 = 500;
  p.turningAccel_mm_s2 = 800;
  p.jerk_mm_s3 = 12000;
  p.axisMaxSpeed_mm_min = {6000, 6000, 6000};
  p.arcMinSpeed_mm_min = 250;
  p.refCircleRadius_mm = 5;
  p.refCircleSpeed_mm_min = 3000;
  p.angularTolerance_mm = 0.02;
  p.machinePos_mm = {100, 50, 10};
  p.workOffset_mm = {100, 50, 0};
  s.defaultFeed_mm_min = 6000;
  s.idleSpeed_mm_min = 6000;
  s.password = engt::kPassword;
  return s;
}

class Simulation : public ::testing::Test {
 protected:
  void SetUp() override {
    g_simStepsShort = 500;
    g_simStepsLong = 1000;
    g_language = 1;
  }
  void TearDown() override {
    g_language = 0;
    g_simRunning = false;
  }
  std::string Put(const std::string& name, const std::string& text) {
    plat::WriteFileAtomic("\\" + name, text);
    return "\\" + name;
  }
  void Run(const SimulationSettings& s) {
    g_simRunning = true;
    SimulationThread(s, host);
    EXPECT_FALSE(g_simRunning);
    EXPECT_FALSE(g_simProgramEnd);
  }
  std::array<float, 6> Extent() {
    std::array<float, 6> e;
    for (int i = 0; i < 6; ++i) e[i] = g_progExtent[i];
    return e;
  }

  TempCeRoot root;
  CaptureSink sink;
  RecordingHost host;
};

void ExpectPoints(const std::vector<Pt>& got, const std::vector<Pt>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << what << " point " << i;
    EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << what << " point " << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-4) << what << " point " << i;
  }
}

// Every program type to its end: the planned points (machine
// coordinates), the extent the statistics read and the end of the
// simulation with its mode kept.
TEST_F(Simulation, EachProgramTypeRunsToItsEnd) {
  // Eng518: one block of three points, header extent of its own.
  engw::Header51x h518;
  h518.extent = {-1, -2, -3, 11, 12, 0};
  const auto eng518 =
      engt::PutProgram(root, engw::WriteEng518(h518, {{1, 0, {{1, 2, -1}, {4, 2, -1}, {4, 6, -1}}}}), "a518.eng");
  // Eng519: a coded block from (0, 0, -1) with one line.
  engw::Header51x h519;
  h519.extent = {0, 0, -2, 30, 40, 0};
  engw::Block519 b519;
  b519.start = {0, 0, -1};
  engw::Line519(b519.data, {3, 0, -1});
  const auto eng519 = engt::PutProgram(root, engw::WriteEng519(h519, {b519}), "a519.eng");
  // Eng520: one block from (5, 5, -1), two records.
  engw::Block520 b520;
  b520.start = {5, 5, -1};
  engw::Rec520(b520.records, 0x03, {6, 5});
  engw::Rec520(b520.records, 0x02, {6});
  engw::Header520 h520;
  h520.min = {1, 2, -3};
  h520.max = {7, 8, 0};
  const auto eng520 = engt::PutProgram(root, engw::WriteEng520(h520, {b520}), "a520.eng");
  // Eng550: G-code text in one block.
  engw::Program550 p550;
  engw::Block550 k550;
  k550.text = "G0X2Y3\r\nG1Z-1\r\nG1X8Y-4\r\n";
  p550.blocks = {k550};
  const auto eng550 = engt::PutProgram(root, engw::WriteEng550(p550), "a550.eng");

  struct Case {
    const char* name;
    int type;
    std::string path;
    std::vector<Pt> points;
    std::array<float, 6> extent;
  } cases[] = {
      // The first rapid goes down to Z 0 after its XY move; X 0 of the last
      // line is part of the extent, Z 0 of the first (Z not named) is not.
      {"G-code",
       1,
       Put("a.nc", "G0 X10 Y5\nG1 X20 Y-5 Z-1 F600\nG1 X0\n"),
       {{110, 55, 10}, {110, 55, 0}, {120, 45, -1}, {100, 45, -1}},
       {0, -5, -1, 20, 5, -1}},
      // Plotter units: 40.196 a millimetre; pen up 400, pen down -40 units.
      {"PLT",
       3,
       Put("a.plt", "IN;PU;PA0,0;PD;PA4019.6,0;PU;"),
       {{100, 50, 9.9512}, {100, 50, -0.9951}, {200, 50, -0.9951}, {200, 50, 9.9512}},
       {0, 0, 0, 0, 0, 0}},
      {"Eng518", 7, eng518, {{101, 52, 10}, {101, 52, -1}, {104, 52, -1}, {104, 56, -1}}, {-1, -2, -3, 11, 12, 0}},
      {"Eng519", 8, eng519, {{100, 50, -1}, {103, 50, -1}}, {0, 0, -2, 30, 40, 0}},
      {"Eng520", 2, eng520, {{105, 55, 10}, {105, 55, -1}, {106, 55, -1}, {106, 56, -1}}, {1, 2, -3, 7, 8, 0}},
      {"Eng550", 6, eng550, {{102, 53, 10}, {102, 53, 0}, {102, 53, -1}, {108, 46, -1}}, {2, -4, -1, 8, 3, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = RecordingHost{};
    for (auto& e : g_progExtent) e = 99.0f;
    Run(Settings(c.type, c.path));
    ExpectPoints(host.points, c.points, c.name);
    const auto extent = Extent();
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(extent[i], c.extent[i], 1e-4) << c.name << " extent " << i;
    EXPECT_EQ(host.state, 3);
    EXPECT_EQ(host.texts.front(), 40264);
    EXPECT_EQ(host.texts.back(), 40460);  // "Simulation Finish!", no "Simulation Stop"
    EXPECT_EQ(host.events, std::vector<int>{20});
    EXPECT_EQ(host.stoppedLayouts, std::vector<bool>{true});
    EXPECT_EQ(host.endPosts, 0);  // the mode stays on: nothing is posted
    EXPECT_EQ(host.flushes, 1);
    EXPECT_EQ(host.penRestarts, 1);
    ASSERT_FALSE(host.points.empty());
    EXPECT_FLOAT_EQ(host.shownMachine[0], host.points.back().x);
    EXPECT_FLOAT_EQ(host.shownWork[0], host.points.back().x - 100);
    EXPECT_FLOAT_EQ(host.shownWork[1], host.points.back().y - 50);
    EXPECT_EQ(host.currentLine, host.shownLine);
    EXPECT_EQ(host.time.size(), 8u);
    EXPECT_EQ(host.time.substr(0, 6), "00:00:");  // a few millimetres take seconds
  }
}

// The statistics read the simulated extent of a G-code program and the
// header extent of an ENG one.
TEST_F(Simulation, TheStatisticsShowTheSimulatedExtent) {
  Run(Settings(0, Put("s.iso", "G1 X-3 Y4 Z-2\nG1 X7 Y9\n")));
  const ProgramStats stats = ComputeProgramStats(0, "\\s.iso", engt::kPassword);
  EXPECT_FLOAT_EQ(stats.min[0], -3);
  EXPECT_FLOAT_EQ(stats.max[0], 7);
  EXPECT_FLOAT_EQ(stats.min[1], 4);
  EXPECT_FLOAT_EQ(stats.max[1], 9);
  EXPECT_FLOAT_EQ(stats.dif[2], 0);
}

// A type without reader simulates nothing: ".hpgl" waits (sleeping between
// polls) for the stop; the unsupported ones do not start.
TEST_F(Simulation, HpglWaitsForTheStopAndOtherTypesDoNotStart) {
  host.onWait = [](RecordingHost& h) {
    if (h.waits == 20) h.state = RunState::Idle;
  };
  Run(Settings(4, Put("a.hpgl", "IN;PD100,100;")));
  EXPECT_TRUE(host.points.empty());
  EXPECT_EQ(host.flushes, 0);
  EXPECT_EQ(host.frames, 20 + 1);  // one refresh a poll, and the finish's
  EXPECT_EQ(host.stoppedLayouts, std::vector<bool>{false});
  EXPECT_EQ(host.texts.back(), 40266);      // stopped by the operator
  EXPECT_EQ(host.shownMachine[0], 100.0f);  // the machine's own position

  for (int type : {10, 11, 12, 14}) {
    host = RecordingHost{};
    Run(Settings(type, "\\a.nc"));
    EXPECT_EQ(host.texts, (std::vector<int>{40264, 40467})) << type;
    EXPECT_EQ(host.abandoned, 1) << type;
    EXPECT_TRUE(host.points.empty());
    EXPECT_TRUE(host.stoppedLayouts.empty());
  }
}

// A program that cannot be opened (or a protected one with another
// password) ends the start: the error stays shown, the host returns the
// screen to idle, nothing is finished.
TEST_F(Simulation, AFailedOpeningAbandonsTheStart) {
  const auto plain = engw::WriteEng518({}, {{1, 0, {{1, 2, -1}}}});
  const auto locked =
      engt::PutProgram(root, engw::Protect(plain, {'9', '9', '9', '9', '9', '9', '9', '9'}), "l.eng");
  struct Case {
    int type;
    std::string path;
    int error;
  } cases[] = {{1, "\\missing.nc", kProgErrOpen},  {3, "\\missing.plt", kProgErrOpen},
               {7, "\\missing.eng", kProgErrOpen}, {7, locked, kProgErrPassword},
               {2, locked, kProgErrPassword},      {6, "\\missing.eng", kProgErrOpen}};
  for (const Case& c : cases) {
    host = RecordingHost{};
    sink.messages.clear();
    Run(Settings(c.type, c.path));
    EXPECT_EQ(host.abandoned, 1) << c.path;
    ASSERT_FALSE(sink.messages.empty()) << c.path;
    EXPECT_EQ(sink.messages.back(), ProgramErrorText(c.error, 0, 1)) << c.path;
    EXPECT_TRUE(host.stoppedLayouts.empty());
    EXPECT_EQ(host.endPosts, 0);
    EXPECT_EQ(host.currentLine, -1);
  }
  // Planner settings it refuses (no acceleration) do not start either.
  host = RecordingHost{};
  SimulationSettings s = Settings(1, Put("b.nc", "G1 X1\n"));
  s.planner.linearAccel_mm_s2 = 0;
  Run(s);
  EXPECT_EQ(host.texts.back(), 42440);
  EXPECT_EQ(host.abandoned, 1);
}

// Pause holds the simulation between batches (sleeping between polls);
// resuming goes on to the same end as an undisturbed run. A stop leaves the
// path and the mode, says "Simulation Stop" and offers simulate and start.
TEST_F(Simulation, PauseResumeAndStop) {
  std::string text;
  for (int i = 1; i <= 3000; ++i) text += "G1 X" + std::to_string(i % 2 ? i : 0) + " Y" + std::to_string(i) + "\n";
  const SimulationSettings s = Settings(1, Put("p.nc", text));
  g_simStepsShort = 5;  // a batch of five passes between refreshes

  Run(s);
  const std::vector<Pt> whole = host.points;
  ASSERT_GT(whole.size(), 2000u);

  host = RecordingHost{};
  std::vector<size_t> seenWhilePaused;
  int framesWhilePaused = -1;
  host.onFrame = [](RecordingHost& h) {
    if (h.frames == 3) h.state = RunState::SimulationPaused;
  };
  host.onWait = [&](RecordingHost& h) {
    seenWhilePaused.push_back(h.points.size());
    if (h.waits == 10) {
      framesWhilePaused = h.frames;
      h.state = RunState::Simulation;
    }
  };
  Run(s);
  EXPECT_EQ(host.waits, 10);
  EXPECT_EQ(framesWhilePaused, 3);  // no refresh while paused
  ASSERT_EQ(seenWhilePaused.size(), 10u);
  EXPECT_GT(seenWhilePaused.front(), 0u);
  EXPECT_EQ(seenWhilePaused.front(), seenWhilePaused.back());
  ExpectPoints(host.points, whole, "paused and resumed");
  EXPECT_EQ(host.events, std::vector<int>{20});

  host = RecordingHost{};
  host.onFrame = [](RecordingHost& h) {
    if (h.frames == 3) h.state = RunState::Idle;
  };
  Run(s);
  EXPECT_LT(host.points.size(), whole.size());
  EXPECT_EQ(host.stoppedLayouts, std::vector<bool>{false});
  EXPECT_EQ(host.texts.back(), 40266);
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(host.endPosts, 0);
  EXPECT_EQ(host.flushes, 1);
  EXPECT_EQ(host.currentLine, host.lines.back());

  // Switched off meanwhile: the real position and the end message.
  host = RecordingHost{};
  host.onFrame = [](RecordingHost& h) {
    if (h.frames == 3) {
      h.simMode = false;
      h.state = RunState::Idle;
    }
  };
  Run(s);
  EXPECT_TRUE(host.stoppedLayouts.empty());
  EXPECT_EQ(host.endPosts, 1);
  EXPECT_EQ(host.idleLine, host.lines.back());
}

// The points may be drawn on a thread of their own; whatever else the
// simulation shows comes after the points before it. With a view that draws
// slowly, a pause shows the path up to where the information bar stands,
// the end is logged after the last point, and the path is the same.
TEST_F(Simulation, WhatItShowsComesAfterThePointsBeforeIt) {
  std::string text;
  for (int i = 1; i <= 3000; ++i) text += "G1 X" + std::to_string(i % 2 ? i : 0) + " Y" + std::to_string(i) + "\n";
  const SimulationSettings s = Settings(1, Put("d.nc", text));
  g_simStepsShort = 5;
  Run(s);
  const std::vector<Pt> whole = host.points;
  ASSERT_GT(whole.size(), 2000u);

  host = RecordingHost{};
  host.drawDelay = std::chrono::microseconds(300);
  struct Seen {
    Pt drawn, shown;
  };
  std::vector<Seen> seen;
  host.onFrame = [](RecordingHost& h) {
    if (h.frames % 40 == 0) h.state = RunState::SimulationPaused;
  };
  host.onWait = [&](RecordingHost& h) {
    ASSERT_FALSE(h.points.empty());
    seen.push_back({h.points.back(), {h.shownMachine[0], h.shownMachine[1], h.shownMachine[2]}});
    h.state = RunState::Simulation;
  };
  Run(s);
  ExpectPoints(host.points, whole, "drawn slowly");
  ASSERT_GE(seen.size(), 3u);
  for (const Seen& p : seen) {
    EXPECT_FLOAT_EQ(p.drawn.x, p.shown.x);
    EXPECT_FLOAT_EQ(p.drawn.y, p.shown.y);
    EXPECT_FLOAT_EQ(p.drawn.z, p.shown.z);
  }
  EXPECT_EQ(host.events, std::vector<int>{20});
  EXPECT_EQ(host.pointsAtEvents, std::vector<size_t>{whole.size()});
  EXPECT_EQ(host.flushes, 1);
}

// With limit detection a point outside an axis's travel stops the
// simulation at the next pass: the mode goes, the limit is named, the end
// is posted. A point on the limit passes; without detection nothing is
// checked. An alarm stops it the same way.
TEST_F(Simulation, TravelLimitsAndAlarmsStopIt) {
  // Machine X = program X + 100: -5 is 95 on the machine, -5.001 is 94.999.
  const std::string onLimit = Put("l1.nc", "G1 X-5\nG1 X20\n");
  const std::string below = Put("l2.nc", "G1 X-5.001\nG1 X20\n");
  struct Case {
    const char* name;
    std::string path;
    bool detection;
    bool alarm;
    int stopText;  // 0: runs to its end; -1: stops without a limit text
  } cases[] = {
      {"on the limit", onLimit, true, false, 0},
      {"below it", below, true, false, 40279},
      {"below it, no detection", below, false, false, 0},
      {"alarm", onLimit, true, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = RecordingHost{};
    host.alarm = c.alarm;
    SimulationSettings s = Settings(1, c.path);
    s.limitDetection = c.detection;
    s.limits[0] = {true, 95.0, 1000.0};
    Run(s);
    if (c.stopText == 0) {
      EXPECT_EQ(host.texts.back(), 40460);
      EXPECT_FALSE(host.leftMode);
      EXPECT_NEAR(host.points.back().x, 120, 1e-4);
      continue;
    }
    EXPECT_TRUE(host.leftMode);
    EXPECT_EQ(host.state, 3);
    EXPECT_EQ(host.endPosts, 1);
    EXPECT_TRUE(host.stoppedLayouts.empty());
    if (c.stopText > 0) {
      EXPECT_EQ(host.texts.back(), c.stopText);
      EXPECT_LT(host.points.back().x, 95);
    } else {
      EXPECT_TRUE(host.points.empty());  // checked before the first pass
      EXPECT_NE(host.texts.back(), 40279);
    }
  }
}

// A syntax error stops the simulation only with the check on; then it
// is an error stop: event 6 and no "Simulation Stop" over the error.
TEST_F(Simulation, SyntaxErrorsStopOnlyWithTheCheck) {
  const std::string path = Put("e.nc", "G1 X1\nG1 X2 &\nG1 X3\n");
  for (bool check : {false, true}) {
    SCOPED_TRACE(check);
    host = RecordingHost{};
    SimulationSettings s = Settings(1, path);
    s.gcode.checkSyntax = check;
    Run(s);
    if (!check) {
      EXPECT_EQ(host.texts.back(), 40460);
      EXPECT_NEAR(host.points.back().x, 103, 1e-4);
      continue;
    }
    EXPECT_EQ(host.events, std::vector<int>{6});
    EXPECT_EQ(host.stoppedLayouts, std::vector<bool>{false});
    EXPECT_NE(host.texts.back(), 40266);
    EXPECT_NEAR(host.points.back().x, 101, 1e-4);
  }
}

// A block with a garbled number moves nothing and changes nothing: without
// the syntax check its error is shown and the path is that of the program
// without the block; with the check the simulation stops there, with only
// the path before it drawn.
TEST_F(Simulation, AGarbledNumberSkipsItsBlockWhatever12016Says) {
  const char* const before = "G1X10Y10\n";
  const char* const after = "G1X3Y4\n";
  auto path = [&](const std::string& text, bool check) {
    host = RecordingHost{};
    sink.messages.clear();
    SimulationSettings s = Settings(1, Put("g.nc", text));
    s.gcode.checkSyntax = check;
    Run(s);
    return host.points;
  };
  const std::vector<Pt> whole = path(std::string(before) + "\n" + after, false);
  ASSERT_FALSE(whole.empty());
  EXPECT_NEAR(whole.back().x, 103, 1e-4);
  EXPECT_NEAR(whole.back().y, 54, 1e-4);
  const std::vector<Pt> firstOnly = path(before, false);
  for (bool check : {false, true}) {
    for (const garbled::GCodeCase& c : garbled::kGCode) {
      SCOPED_TRACE(std::string(c.line) + (check ? ", check on" : ", check off"));
      const std::vector<Pt> got = path(std::string(before) + c.line + "\n" + after, check);
      EXPECT_EQ(sink.messages, std::vector<std::string>{ProgramErrorText(c.error, 2, 1)});
      if (!check) {
        ExpectPoints(got, whole, c.line);
        EXPECT_EQ(host.texts.back(), 40460);
        continue;
      }
      EXPECT_EQ(host.events, std::vector<int>{6});
      EXPECT_EQ(host.stoppedLayouts, std::vector<bool>{false});
      // Drawn up to the first line's end at most.
      EXPECT_LE(got.size(), firstOnly.size());
      for (size_t i = 0; i < got.size() && i < firstOnly.size(); ++i) {
        EXPECT_NEAR(got[i].x, firstOnly[i].x, 1e-4) << i;
        EXPECT_NEAR(got[i].y, firstOnly[i].y, 1e-4) << i;
      }
    }
  }
  // Nothing of "G91G1" stays: X5 is absolute, 5 from where the program
  // stood (the work origin, at machine X 100).
  const std::vector<Pt> relative = path(garbled::kRelativeThenX5, false);
  ASSERT_FALSE(relative.empty());
  EXPECT_NEAR(relative.back().x, 105, 1e-4);
  for (const Pt& p : relative) EXPECT_LE(p.x, 105 + 1e-4);
}

// Numbers in every valid form move as written, with the check on too
// (but for the ";" and the tab, which stop a checked simulation).
TEST_F(Simulation, ValidNumberFormsMoveAsWritten) {
  for (bool check : {false, true}) {
    for (const garbled::ValidCase& c : garbled::kValid) {
      SCOPED_TRACE(std::string(c.line) + (check ? ", check on" : ", check off"));
      host = RecordingHost{};
      sink.messages.clear();
      SimulationSettings s = Settings(1, Put("v.nc", std::string("G1X10Y10\n") + c.line + "\n"));
      s.gcode.checkSyntax = check;
      Run(s);
      ASSERT_FALSE(host.points.empty());
      if (check && !c.passesTheCheck) {
        EXPECT_EQ(host.events, std::vector<int>{6});
        continue;
      }
      EXPECT_TRUE(sink.messages.empty());
      EXPECT_EQ(host.texts.back(), 40460);
      EXPECT_NEAR(host.points.back().x, 100 + c.x, 1e-4);
      EXPECT_NEAR(host.points.back().y, 50 + c.y, 1e-4);
    }
  }
}

// A plotter statement with a garbled number is skipped whole: the path is
// that of the program without it.
TEST_F(Simulation, AGarbledPlotterNumberSkipsItsStatement) {
  Run(Settings(3, Put("w.plt", std::string(garbled::kHpglBefore) + garbled::kHpglAfter)));
  const std::vector<Pt> whole = host.points;
  const std::vector<bool> wholeRapid = host.rapid;
  ASSERT_FALSE(whole.empty());
  for (const char* statement : garbled::kHpgl) {
    SCOPED_TRACE(statement);
    host = RecordingHost{};
    Run(Settings(3, Put("g.plt", std::string(garbled::kHpglBefore) + statement + garbled::kHpglAfter)));
    ExpectPoints(host.points, whole, statement);
    EXPECT_EQ(host.rapid, wholeRapid);
    EXPECT_EQ(host.texts.back(), 40460);
  }
}

// Line lengths count the line end as CR LF: a file with bare line feeds
// simulates exactly as its CR LF twin, short lines included.
TEST_F(Simulation, LineFeedOnlyFilesReadAsTheirCrLfTwins) {
  Run(Settings(1, Put("lf.nc", "G1X5\nY7\nX9\n")));
  const auto lf = host.points;
  host = RecordingHost{};
  Run(Settings(1, Put("crlf.nc", "G1X5\r\nY7\r\nX9\r\n")));
  ExpectPoints(lf, host.points, "LF against CR LF");
  ASSERT_FALSE(lf.empty());
  EXPECT_NEAR(lf.back().x, 109, 1e-4);
  EXPECT_NEAR(lf.back().y, 57, 1e-4);
}

// The operator's orientation turns every move of a text program (the
// program's extent stays in its own coordinates).
TEST_F(Simulation, TheOrientationTurnsThePath) {
  SimulationSettings s = Settings(1, Put("o.nc", "G1 X10 Y2\n"));
  s.orientation = 3;  // (x, y) -> (y, -x)
  Run(s);
  EXPECT_NEAR(host.points.back().x, 102, 1e-4);
  EXPECT_NEAR(host.points.back().y, 40, 1e-4);
  EXPECT_FLOAT_EQ(g_progExtent[3], 10);
}

// A G-code program of `lines` lines from a fixed seed: rapids that change Z,
// plunges, long feed lines with their own feeds, carved contours of short
// steps (some below the length the planner drops), arcs by centre and by
// radius in the three planes, whole circles and blank lines.
std::string GeneratedProgram(int lines) {
  uint32_t seed = 777;
  auto next = [&seed](int range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  // Draws that feed one call are made one by one, in a fixed order: the
  // order in which a compiler evaluates a call's arguments is not fixed, and
  // the pinned hashes depend on it.
  std::string text = "G90G17G21\nF1200\nG0X0Y0Z5\n";
  char buf[128];
  double x = 0, y = 0;
  for (int i = 0; i < lines; ++i) {
    const double nx = next(200000) / 1000.0, ny = next(150000) / 1000.0;
    switch (next(9)) {
      case 0:
        std::snprintf(buf, sizeof buf, "G0X%.3fY%.3fZ%.3f\n", nx, ny, next(5000) / 1000.0);
        x = nx, y = ny;
        break;
      case 1: {
        const int feed = 200 + next(800);
        std::snprintf(buf, sizeof buf, "G1Z-%.3fF%d\n", next(2000) / 1000.0, feed);
        break;
      }
      case 2:
        std::snprintf(buf, sizeof buf, "G1X%.3fY%.3fF%d\n", nx, ny, 300 + next(5000));
        x = nx, y = ny;
        break;
      case 3:
      case 4: {
        const double len = next(8) == 0 ? next(6) / 1000.0 : (1 + next(400)) / 1000.0;
        const double heading = next(628) / 100.0;
        x += len * std::cos(heading);
        y += len * std::sin(heading);
        std::snprintf(buf, sizeof buf, "G1X%.4fY%.4f\n", x, y);
        break;
      }
      case 5:
        std::snprintf(buf, sizeof buf, "G%dX%.3fY%.3fI%.3fJ%.3f\n", next(2) ? 2 : 3, nx, ny, (nx - x) / 2,
                      (ny - y) / 2);
        x = nx, y = ny;
        break;
      case 6: {
        const double halfChord = std::hypot(nx - x, ny - y) / 2;
        const double r = halfChord + 0.5 + next(50000) / 1000.0;
        std::snprintf(buf, sizeof buf, "G%dX%.3fY%.3fR%.3f\n", next(2) ? 2 : 3, nx, ny, r);
        x = nx, y = ny;
        break;
      }
      case 7: {  // a whole circle, sometimes a tiny one
        const double r = next(5) == 0 ? (1 + next(400)) / 1000.0 : (1 + next(20000)) / 1000.0;
        std::snprintf(buf, sizeof buf, "G%dX%.3fY%.3fI%.3fJ0\n", next(2) ? 2 : 3, x, y, r);
        break;
      }
      default: {  // arcs of the other planes (the helical part is not followed)
        const double depth = next(1000) / 1000.0;
        const int g = next(2) ? 2 : 3;
        std::snprintf(buf, sizeof buf, "G%d\n\nG%dX%.3fZ-%.3fI1K0.5\nG17\n", next(2) ? 18 : 19, g, x + 1, depth);
        x += 1;
        break;
      }
    }
    text += buf;
  }
  return text + "M30\n";
}

// Every point a long generated program hands to the view, in every planner
// mode, down to the last bit: a change to the reading or planning that is
// meant to keep the path must keep these hashes.
TEST_F(Simulation, AGeneratedProgramPlansToTheSameBits) {
  const std::string path = Put("generated.nc", GeneratedProgram(3000));
  struct Case {
    int mode;
    size_t points;
    uint64_t hash;
  } cases[] = {
      {0, 39884, 0xf974d5e78ceb72b4ull},
      {1, 39884, 0x9ee9b5d82589896aull},
      {2, 39884, 0x9027faacae7e6762ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    host = RecordingHost{};
    SimulationSettings s = Settings(1, path);
    s.planner.mode = c.mode;
    Run(s);
    Fnv1a fnv;
    auto add = [&fnv](const auto& v) { fnv.Add(v); };
    for (size_t i = 0; i < host.points.size(); ++i) {
      add(host.points[i].x);
      add(host.points[i].y);
      add(host.points[i].z);
      add(host.lines[i]);
      add(static_cast<int>(host.rapid[i]));
    }
    for (char ch : host.time) add(ch);
    EXPECT_EQ(host.stoppedLayouts, std::vector<bool>{true});
    EXPECT_EQ(host.points.size(), c.points);
    EXPECT_EQ(fnv.h, c.hash) << std::hex << fnv.h << " " << host.time;
  }
}

TEST(SimulationHelpers, MirrorAndRotation) {
  struct Case {
    int orientation;
    SimMove in;
    SimMove out;
  } cases[] = {
      {0, {0x1702, {10, 0, 1}, {0, 0, 0}}, {0x1702, {10, 0, 1}, {0, 0, 0}}},
      {9, {0x1702, {10, 0, 1}, {0, 0, 0}}, {0x1702, {10, 0, 1}, {0, 0, 0}}},
      // Quarter turn clockwise: a G17 arc keeps its direction.
      {3, {0x1703, {0, 10, -1}, {0, 0, -1}}, {0x1703, {10, 0, -1}, {0, 0, -1}}},
      {3, {0x1902, {1, 2, 3}, {4, 5, 6}}, {0x1803, {2, -1, 3}, {5, -4, 6}}},
      {3, {0x1802, {1, 2, 3}, {4, 5, 6}}, {0x1902, {2, -1, 3}, {5, -4, 6}}},
      {5, {0x1802, {1, 2, 3}, {4, 5, 6}}, {0x1903, {-2, 1, 3}, {-5, 4, 6}}},
      // Half turn: G18 arcs reverse, G17 arcs do not; a bare arc does.
      {4, {0x1802, {1, 2, 3}, {4, 5, 6}}, {0x1803, {-1, -2, 3}, {-4, -5, 6}}},
      {4, {0x1702, {1, 2, 3}, {4, 5, 6}}, {0x1702, {-1, -2, 3}, {-4, -5, 6}}},
      {4, {0x0003, {1, 2, 3}, {4, 5, 6}}, {0x0002, {-1, -2, 3}, {-4, -5, 6}}},
      // Mirrors: about X every plane but ZX reverses; about Y every plane but YZ.
      {1, {0x1702, {1, 2, 3}, {4, 5, 6}}, {0x1703, {1, -2, 3}, {4, -5, 6}}},
      {1, {0x1802, {1, 2, 3}, {4, 5, 6}}, {0x1802, {1, -2, 3}, {4, -5, 6}}},
      {2, {0x1903, {1, 2, 3}, {4, 5, 6}}, {0x1903, {-1, 2, 3}, {-4, 5, 6}}},
      // A line's centre fields keep their values.
      {2, {1, {1, 2, 3}, {4, 5, 6}}, {1, {-1, 2, 3}, {4, 5, 6}}},
  };
  for (const Case& c : cases) {
    SimMove m = c.in;
    ApplyMirrorRotate(c.orientation, &m);
    EXPECT_EQ(m.kind, c.out.kind) << c.orientation << " " << c.in.kind;
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(m.end[i], c.out.end[i]) << c.orientation << " " << c.in.kind;
      EXPECT_FLOAT_EQ(m.centre[i], c.out.centre[i]) << c.orientation << " " << c.in.kind;
    }
  }
}

// An axis's extent starts at the first move that names it; from there
// every move's end counts, 0 included, so work with its origin at a corner
// shows that corner. Blocks without motion and dwells leave no point.
TEST_F(Simulation, TheExtentStartsWhereTheProgramNamesAnAxisAndCountsZeros) {
  struct Case {
    const char* name;
    int type;
    std::string text;
    std::array<float, 6> extent;  // X, Y, Z minimum, then X, Y, Z maximum
  } cases[] = {
      {"a pocket from the corner",
       1,
       "G90 G54 G17\nM3 S12000\nG0 Z5\nG0 X0 Y0\nG1 Z-1 F600\nG1 X10\nG1 Y5\nG1 X0\nG1 Y0\nG0 Z5\nM5\nM30\n",
       {0, 0, -1, 10, 5, 5}},
      {"Z named first, X and Y later", 1, "G0 Z5\nG0 X10 Y10\nG1 Z-1 F600\nG1 X20\n", {10, 10, -1, 20, 10, 5}},
      {"many cuts at X0", 1, "G0 X10 Y2 Z1\nG1 X0 F900\nG0 X10\nG1 X0\nG0 X10\n", {0, 2, 1, 10, 2, 1}},
      {"a dwell and a G92 name no place", 1, "G0 X3 Y4\nG4 P0.1\nG92 Z7\nG1 X6 F600\n", {3, 4, 0, 6, 4, 0}},
      {"incremental words name their axes", 1, "G91\nG0 X5\nG0 X-5 Y2\n", {0, 2, 0, 5, 2, 0}},
      {"Eng550 text", 6, "", {0, -3, -2, 8, 0, 5}},
  };
  engw::Program550 p550;
  engw::Block550 k550;
  k550.text = "G0Z5\r\nG0X0Y0\r\nM3\r\nG1Z-2\r\nG1X8\r\nG1Y-3\r\nG1X0\r\n";
  p550.blocks = {k550};
  const auto eng550 = engt::PutProgram(root, engw::WriteEng550(p550), "e.eng");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = RecordingHost{};
    for (auto& e : g_progExtent) e = 99.0f;
    Run(Settings(c.type, c.type == 6 ? eng550 : Put("e.nc", c.text)));
    const auto extent = Extent();
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(extent[i], c.extent[i]) << i;
  }
  // The statistics read it as it is.
  host = RecordingHost{};
  Run(Settings(1, Put("s.nc", "G0 Z5\nG0 X0 Y0\nG1 Z-1 F600\nG1 X12 Y7\n")));
  const ProgramStats stats = ComputeProgramStats(1, "\\s.nc", engt::kPassword);
  EXPECT_FLOAT_EQ(stats.min[0], 0);
  EXPECT_FLOAT_EQ(stats.max[0], 12);
  EXPECT_FLOAT_EQ(stats.min[1], 0);
  EXPECT_FLOAT_EQ(stats.dif[1], 7);
  EXPECT_FLOAT_EQ(stats.min[2], -1);
}

// Drilling cycles are drawn as the moves the machine makes: over the hole
// at the starting level, rapid to R, fed to the depth, rapid back up. R and
// depth stay in force for the later holes, axis words alone drill again
// after G80, and the axes a block does not name stay over the last hole.
// Every move carries its block's line; the extent counts each hole's bottom
// once; the dwell of G82 is not timed.
TEST_F(Simulation, DrillingCyclesAreDrawnLineForLine) {
  const std::string drill =
      "G90 G17\n"                    // 1
      "G0 X5 Y5 Z10\n"               // 2
      "G%d X20 Y30 Z-2 R1 F300%s\n"  // 3
      "X40\n"                        // 4: R and depth kept
      "G80\n"                        // 5
      "X60 Y10\n"                    // 6: still drills
      "G0 Z12\n"                     // 7: X and Y stay over the last hole
      "M30\n";
  auto program = [&](int g, const char* extra) {
    char text[256];
    std::snprintf(text, sizeof text, drill.c_str(), g, extra);
    return std::string(text);
  };
  // Machine coordinates: program + (100, 50, 0).
  const std::vector<Pt> points = {{105, 55, 10}, {120, 80, 10}, {120, 80, 1},  {120, 80, -2}, {120, 80, 10},
                                  {140, 80, 10}, {140, 80, 1},  {140, 80, -2}, {140, 80, 10}, {160, 60, 10},
                                  {160, 60, 1},  {160, 60, -2}, {160, 60, 10}, {160, 60, 12}};
  const std::vector<int> lines = {2, 3, 3, 3, 3, 4, 4, 4, 4, 6, 6, 6, 6, 7};
  const std::vector<bool> rapid = {true,  true, true, false, true,  true, true,
                                   false, true, true, true,  false, true, true};
  std::string timeOfG81;
  for (int g : {81, 82}) {
    SCOPED_TRACE(g);
    host = RecordingHost{};
    for (auto& e : g_progExtent) e = 99.0f;
    // A long dwell would show in the time if it were counted.
    Run(Settings(1, Put("d.nc", program(g, g == 82 ? " P100" : ""))));
    ExpectPoints(host.points, points, "drilled");
    EXPECT_EQ(host.lines, lines);
    EXPECT_EQ(host.rapid, rapid);
    EXPECT_EQ(host.texts.back(), 40460);
    EXPECT_EQ(host.shownLine, 7);
    const auto extent = Extent();
    const std::array<float, 6> want = {5, 5, -2, 60, 30, 12};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(extent[i], want[i]) << i;
    EXPECT_NE(host.time, "00:00:00");
    if (g == 81) timeOfG81 = host.time;
    EXPECT_EQ(host.time, timeOfG81);
  }
}

// A hole deeper than the Z travel stops the simulation with the limit's
// message when the check is on; a hole without an R level is refused with
// the machine's error at its line, not finished.
TEST_F(Simulation, DrillingIsCheckedLikeAnyOtherMove) {
  struct Case {
    const char* name;
    const char* text;
    bool detection;
    int lastText;  // 0: an error stop
  } cases[] = {
      {"beyond travel", "G0 X5 Y5 Z10\nG81 X20 Y30 Z-8 R1 F300\nG80\nG0 Z12\nM30\n", true, 40283},
      {"within travel", "G0 X5 Y5 Z10\nG81 X20 Y30 Z-5 R1 F300\nG80\nG0 Z12\nM30\n", true, 40460},
      {"beyond travel, no check", "G0 X5 Y5 Z10\nG81 X20 Y30 Z-8 R1 F300\nG80\nG0 Z12\nM30\n", false, 40460},
      {"peck drilled beyond travel", "G0 X5 Y5 Z10\nG83 X20 Y30 Z-8 R1 Q2 F300\nG80\nG0 Z12\nM30\n", true, 40283},
      {"no R level", "G0 X5 Y5 Z10\nG81 X20 Y30 Z-2 F300\nG0 Z12\nM30\n", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = RecordingHost{};
    sink.messages.clear();
    SimulationSettings s = Settings(1, Put("t.nc", c.text));
    s.limitDetection = c.detection;
    s.limits[2] = {true, -5.0, 1000.0};
    Run(s);
    EXPECT_EQ(host.state, 3);
    if (c.lastText == 0) {
      EXPECT_EQ(host.events, std::vector<int>{6});
      ASSERT_FALSE(sink.messages.empty());
      EXPECT_EQ(sink.messages.back(), ProgramErrorText(127, 2, 1));
      EXPECT_EQ(host.stoppedLayouts, std::vector<bool>{false});
      continue;
    }
    EXPECT_EQ(host.texts.back(), c.lastText);
    EXPECT_EQ(host.leftMode, c.lastText == 40283);
    if (c.lastText == 40283) EXPECT_LT(host.points.back().z, -5);
  }
}

// A move the ENG reader refuses (a point or an arc's centre at 1e30, NaN or
// minus infinity, an arc that would reach beyond travel) stops the
// simulation with the reader's error: nothing of it is drawn, and nothing
// after it. Every program starts with moves that are drawn: to (0, 0, -1),
// the Eng518 one on to (1, 0, -1).
TEST_F(Simulation, ARefusedEngMoveStopsWithTheReadersError) {
  struct Case {
    std::string what;
    int type;
    std::string path;
  };
  std::vector<Case> cases;
  for (const refusedpoints::Program& p : refusedpoints::Eng518())
    cases.push_back({p.what, 7, engt::PutProgram(root, p.bytes, "r518.eng")});
  for (const arccases::Case& c : arccases::Cases()) {
    if (c.loads) continue;
    cases.push_back({std::string("Eng519 ") + c.what, 8, engt::PutProgram(root, arccases::Eng519(c), "r519.eng")});
    cases.push_back({std::string("Eng520 ") + c.what, 2, engt::PutProgram(root, arccases::Eng520(c), "r520.eng")});
    cases.push_back({std::string("Eng550 ") + c.what, 6, engt::PutProgram(root, arccases::Eng550(c), "r550.eng")});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host = RecordingHost{};
    sink.messages.clear();
    Run(Settings(c.type, c.path));
    EXPECT_EQ(host.state, 3);
    EXPECT_EQ(host.events, std::vector<int>{6});
    EXPECT_EQ(sink.messages, std::vector<std::string>{ProgramErrorText(kEngErrData, 0, 1)});
    EXPECT_EQ(host.stoppedLayouts, std::vector<bool>{false});
    EXPECT_EQ(std::count(host.texts.begin(), host.texts.end(), 40460), 0);  // not "finished"
    EXPECT_EQ(std::count(host.texts.begin(), host.texts.end(), 40266), 0);  // the error stays shown
    // Machine coordinates: the work origin is at (100, 50).
    const float lastX = c.type == 7 ? 101 : 100;
    const auto past = std::find_if(host.points.begin(), host.points.end(), [&](const Pt& p) {
      return !(p.x >= 100 - 1e-4 && p.x <= lastX + 1e-4 && std::fabs(p.y - 50) < 1e-4 && p.z >= -1 - 1e-4 &&
               p.z <= 10 + 1e-4);
    });
    if (past != host.points.end()) ADD_FAILURE() << "drawn past the refused move: " << past->x << ", " << past->y;
  }
}

TEST(SimulationHelpers, PlannedTimeAndLimitCodes) {
  EXPECT_EQ(FormatPlannedTime(3725.9), "01:02:05");
  EXPECT_EQ(FormatPlannedTime(59), "00:00:59");
  EXPECT_EQ(FormatPlannedTime(360000), "100:00:00");
  EXPECT_EQ(FormatPlannedTime(0), "00:00:00");

  SimulationSettings s;
  s.limits[0] = {true, -10, 10};
  s.limits[1] = {false, -10, 10};
  s.limits[2] = {true, -5, 0};
  struct Case {
    Pt p;
    int code;
  } cases[] = {{{-10, 0, 0}, 0}, {{-10.001f, 0, 0}, -1}, {{10.5f, 0, 0}, 1}, {{0, 99, 0}, 0},
               {{0, 0, -6}, -3}, {{0, 0, 1}, 3},         {{-11, 0, 1}, -1}};
  for (const Case& c : cases) {
    const float point[3] = {c.p.x, c.p.y, c.p.z};
    EXPECT_EQ(TravelLimitCode(s, point), c.code) << c.p.x << " " << c.p.y << " " << c.p.z;
  }
}

}  // namespace

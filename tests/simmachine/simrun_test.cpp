// Program runs of the simulated machine on a manual clock, started and
// steered through the command layer the way the run controller does it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver/drv.h"
#include "interp/hpglparser.h"
#include "platform/system/files.h"
#include "simmachine/simmachine.h"
#include "tests/interp/eng_writer.h"
#include "tests/interp/garbled_words.h"
#include "tests/testsupport/tempcefs.h"

namespace {

constexpr float kFeed = 600;    // default feed, mm/min
constexpr float kRapid = 3000;  // G00 speed, mm/min
constexpr float kSafe = 5;      // safe height

struct RunOptions {
  int type = 1;  // program type
  int startLine = 0;
  int endLine = 0x7FFFFFFF;
  bool useDefaultFeed = false;
  bool checkSyntax = false;
  bool toolPrompt = false;
  int orientation = 0;
  DrvBreakpointRecord resume{};  // line 0: none
  int pauseAction = 1, stopAction = 2;
  float pauseLift = 4;
};

class SimRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_sim = SimMachine::Install(m_clock, "");
    m_sim->SetOriginSwitch(3, 500.0, +1);  // Z lifts on pauses and stops, clear of its switch
    ASSERT_TRUE(DrvOpen());
    // A stiff machine: the planner's ramps take a few milliseconds, so
    // run times come out as distance over speed.
    DrvSetAxisProfile(1, 0, kRapid, 100000 * 1.1f);
    DrvSetJerk(1e7f);
    DrvSetCornerAccel(100000 * 1.2f);
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisMaxSpeed(axis, 10000);
    DrvSetAxisLiftSpeed(3, 1200);
    DrvSetAxisPlungeSpeed(3, 600);
    DrvSetSpindleSpeed(18000);
    DrvSetSpindleStartDelay(1);
    DrvSetSpindleStopDelay(0.5f);
  }
  void TearDown() override {
    DrvClose();
    SimMachine::Uninstall();
  }

  static std::string Write(const std::string& name, const std::string& text) {
    const std::string path = "\\" + name;
    EXPECT_TRUE(plat::WriteFileAtomic(path, text));
    return path;
  }
  static std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = "\\" + name;
    EXPECT_TRUE(plat::WriteFileAtomic(path, bytes));
    return path;
  }

  // The run-start command set, as far as the machine's run depends on it.
  void Start(const std::string& path, const RunOptions& o = {}) {
    DrvSetOrientation(o.orientation);
    DrvResetProgram();
    DrvRunBlock block{};
    DrvSetWideText(block.programPath, 100, path);
    block.programType = o.type;
    block.startLine = o.startLine;
    block.endLine = o.endLine;
    block.defaultSpindleSpeed_rpm = 18000;
    block.defaultFeed_mm_min = kFeed;
    block.useDefaultSpindleSpeed = 0;
    block.useDefaultFeed = o.useDefaultFeed;
    block.safeHeight_mm = kSafe;
    block.rapidSpeed_mm_min = kRapid;
    block.checkSyntax = o.checkSyntax;
    block.arcIjkIncremental = 1;
    block.activeWcs = 54;
    DrvSendRunBlock(block);
    DrvSendBreakpointRecord(o.resume, DRV_BREAKPOINT_RECORD_85);
    DrvSetToolChangePrompt(o.toolPrompt);
    for (int axis = 1; axis <= 10; ++axis) DrvSetAxisWorkOrigin(axis, 0);
    DrvSetStopAction(1, o.pauseAction);
    DrvSetStopAction(2, o.stopAction);
    DrvSetLiftAmount(1, o.pauseLift);
    DrvSetLiftAmount(2, 10);
    DrvSetSafeHeight(kSafe);
    DrvSetSpindleStopFlags(1, 1);
    DrvSetRunState(1);
  }

  DrvStatusBlock Status() {
    DrvStatusBlock s{};
    DrvReadStatusBlock(&s);
    return s;
  }
  // Advances in monitor-sized steps until the run reports its end; the
  // time it took, or the limit when it did not end.
  uint64_t RunToEnd(uint64_t limitMs = 120000, uint64_t stepMs = 10) {
    const uint64_t start = m_clock.NowMs();
    while (!(Status().inputWord & DRV_IN_RUN_ENDED) && m_clock.NowMs() - start < limitMs) m_clock.Advance(stepMs);
    return m_clock.NowMs() - start;
  }
  void Pass(uint64_t ms, uint64_t stepMs = 10) {
    for (uint64_t t = 0; t < ms; t += stepMs) {
      m_clock.Advance(stepMs);
      Status();
    }
  }
  void ExpectAt(double x, double y, double z, double tolerance = 1e-3) {
    EXPECT_NEAR(m_sim->Position(1), x, tolerance);
    EXPECT_NEAR(m_sim->Position(2), y, tolerance);
    EXPECT_NEAR(m_sim->Position(3), z, tolerance);
  }

  TempCeRoot m_root;
  plat::ManualClock m_clock{1000};
  std::shared_ptr<SimMachine> m_sim;
};

// A program of every kind of move: rapid, fed, arc, spindle on and off.
const char* const kSmallProgram =
    "%\n"                        // 1
    "G90 G17 G21\n"              // 2
    "M3 S12000\n"                // 3
    "G0 X10 Y0 Z2\n"             // 4: 10.2 mm at the G00 speed
    "G1 Z-1 F300\n"              // 5: 3 mm at the Z feed
    "G1 X40\n"                   // 6: 30 mm
    "G3 X50 Y10 I0 J10 F1200\n"  // 7: a quarter circle of radius 10
    "G0 Z5\n"                    // 8
    "M5\n"                       // 9
    "M30\n";                     // 10

TEST_F(SimRunTest, ASmallProgramRunsToCompletionAtItsSpeeds) {
  struct Case {
    bool useDefaultFeed;
    double feedSeconds;  // the fed moves
  };
  const double arc = 10 * M_PI / 2;
  // Rapid moves rise first, then go over; each starts and stops on its own ramps.
  const double rapid = (2 + 10 + 6) / (kRapid / 60);
  for (const Case& c : {Case{false, 3 / 5.0 + 30 / 5.0 + arc / 20.0}, Case{true, (3 + 30 + arc) / (kFeed / 60)}}) {
    SCOPED_TRACE(c.useDefaultFeed);
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, 0);
    const std::string path = Write("small.nc", kSmallProgram);
    RunOptions o;
    o.useDefaultFeed = c.useDefaultFeed;
    Start(path, o);
    // The spindle comes up to speed first; nothing moves meanwhile.
    Pass(500);
    EXPECT_TRUE(Status().inputWord & DRV_IN_SPINDLE_STARTING);
    ExpectAt(0, 0, 0);
    const uint64_t took = RunToEnd() + 500;
    const DrvStatusBlock s = Status();
    EXPECT_EQ(s.endCode, DRV_END_CODE_NORMAL);
    EXPECT_EQ(s.currentLine, 10u);
    ExpectAt(50, 10, 5);
    // Start delay, the moves, and the stop delay of the M5; the ramps of
    // the three rapid moves add a little.
    const double expected = 1.0 + rapid + c.feedSeconds + 0.5;
    EXPECT_GT(took / 1000.0, expected - 0.05);
    EXPECT_LT(took / 1000.0, expected + 0.5);
    EXPECT_FALSE(m_sim->Moving(1));
    // The controller takes the end: the report clears.
    DrvSetRunState(4);
    EXPECT_FALSE(Status().inputWord & DRV_IN_RUN_ENDED);
  }
}

TEST_F(SimRunTest, TheStatusFollowsTheRun) {
  const std::string path = Write("status.nc", "G0 X0 Y0 Z1\nT3 M3 S15000\nG1 Z-1 F300\nG1 X100 F1500\nM30\n");
  Start(path);
  Pass(1000 + 400 + 400 + 1000);  // spindle, rapid, plunge, into line 4
  DrvStatusBlock s = Status();
  EXPECT_EQ(s.currentLine, 4u);
  EXPECT_EQ(s.motionCode, 1);
  EXPECT_NEAR(s.actualFeed, 1500, 15);
  EXPECT_EQ(s.spindleSpeed, 15000);
  EXPECT_EQ(s.toolNumber, 3);
  EXPECT_EQ(DrvIsAxisBusy(1), 1);
  const double x = m_sim->Position(1);
  EXPECT_GT(x, 10);
  EXPECT_LT(x, 90);
  // The feed override scales the path speed at once.
  DrvSetFeedOverride(50);
  Pass(100);
  EXPECT_NEAR(Status().actualFeed, 750, 8);
}

TEST_F(SimRunTest, PauseLiftsAndHoldsResumeGoesOnStopLiftsAndEnds) {
  const std::string path = Write("long.nc", "G0 X0 Y0 Z0\nG1 Z-2 F600\nG1 X100 F600\nM30\n");
  RunOptions o;
  o.pauseAction = 1;  // up by the lift amount
  o.pauseLift = 4;
  o.stopAction = 2;  // up to the safe height
  Start(path, o);
  Pass(1000 + 200 + 3000);  // spindle, plunge, 3 s of the long line
  const double x = m_sim->Position(1);
  EXPECT_NEAR(x, 30, 0.5);

  DrvSetRunState(2);
  Pass(2000);
  ExpectAt(x, 0, -2 + 4, 0.01);
  EXPECT_FALSE(m_sim->SpindleTurning());  // stopped on pause
  EXPECT_EQ(DrvIsAxisBusy(1), 0);
  EXPECT_FALSE(Status().inputWord & DRV_IN_RUN_ENDED);
  EXPECT_EQ(Status().currentLine, 3u);

  DrvSetRunState(1);
  Pass(500);
  ExpectAt(x, 0, 2, 0.01);  // the spindle comes up to speed before Z goes down
  Pass(1000 + 400 + 1000);  // the rest of the start delay, down again, and on
  EXPECT_GT(m_sim->Position(1), x + 5);
  EXPECT_NEAR(m_sim->Position(3), -2, 1e-6);

  DrvSetRunState(3);
  Pass(2000);
  EXPECT_NEAR(m_sim->Position(3), kSafe, 1e-6);
  const double stoppedAt = m_sim->Position(1);
  Pass(2000);
  EXPECT_EQ(m_sim->Position(1), stoppedAt);
  EXPECT_FALSE(Status().inputWord & DRV_IN_RUN_ENDED);  // a stop is no end
  EXPECT_FALSE(m_sim->Program().running);
  EXPECT_EQ(Status().currentLine, 3u);  // the line the controller keeps as the breakpoint
}

// A pause lifts no further than Z may travel: the lowest of its upper soft
// limit (when checked), its + switch (when the switches are on) and its
// origin switch when Z homes upwards. There it holds, paused, with no limit
// or origin alarm, and the run goes on from there.
TEST_F(SimRunTest, APauseLiftEndsAtZsUpperBoundAndTheRunStaysPaused) {
  constexpr double kNone = SimAxes::kNone;
  struct Case {
    const char* name;
    bool softOn;
    float softUpper;
    bool switchesOn;
    double plusSwitch;  // frame positions; the frame and the coordinates coincide here
    double originSwitch;
    double expectedZ;  // where the pause holds (the work cuts at Z -1, the lift is 10)
  };
  const Case cases[] = {
      {"no bound", false, 3, true, kNone, 500, 9},
      {"soft limit unchecked", false, 3, false, 2, 500, 9},
      {"soft limit", true, 3, false, 2, 500, 3},
      {"switch", false, 3, true, 2, 500, 2},
      {"switch below the soft limit", true, 3, true, 2, 500, 2},
      {"soft limit below the switch", true, 1.5f, true, 2, 500, 1.5},
      {"origin switch at the top", false, 3, true, 6, 4, 4},
  };
  const std::string path = Write("pause_lift.nc", "G1 Z-1 F600\nG1 X100 F600\nM30\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine each time, so that its frame and its coordinates agree.
    TearDown();
    SetUp();
    m_sim->SetLimitSwitches(3, -kNone, c.plusSwitch);
    m_sim->SetOriginSwitch(3, c.originSwitch, +1);
    DrvSetLimitSwitchesEnabled(c.switchesOn);
    DrvSetAxisTravelLimits(3, -100, c.softUpper);
    if (c.softOn)
      DrvEnableSoftLimit(3);
    else
      DrvDisableSoftLimit(3);
    RunOptions o;
    o.pauseAction = 1;
    o.pauseLift = 10;
    Start(path, o);
    Pass(1000 + 200 + 1000);  // spindle, plunge, into the long line
    ASSERT_NEAR(m_sim->Position(3), -1, 1e-6);

    DrvSetRunState(2);
    Pass(3000);
    EXPECT_NEAR(m_sim->Position(3), c.expectedZ, 1e-4);
    EXPECT_EQ(DrvGetSoftLimitState(3), 0);
    EXPECT_EQ(DrvGetOriginSwitch(3), 0);
    EXPECT_EQ(DrvIsAxisBusy(3), 0);
    EXPECT_TRUE(m_sim->Program().paused);
    EXPECT_TRUE(m_sim->Program().running);
    EXPECT_FALSE(Status().inputWord & DRV_IN_RUN_ENDED);

    // Resumed, it comes down to the cut and machines to the end.
    DrvSetRunState(1);
    RunToEnd();
    EXPECT_EQ(Status().endCode, DRV_END_CODE_NORMAL);
    ExpectAt(100, 0, -1);
  }
}

TEST_F(SimRunTest, AnEmergencyStopHaltsTheRunWhereItStands) {
  const std::string path = Write("estop.nc", "G1 X100 F600\nM30\n");
  Start(path);
  Pass(1000 + 2000);
  m_sim->SetEmergencyStop(true);
  const double x = m_sim->Position(1);
  Pass(2000);
  EXPECT_EQ(m_sim->Position(1), x);
  EXPECT_FALSE(m_sim->SpindleTurning());
  EXPECT_FALSE(m_sim->Program().running);
  EXPECT_FALSE(Status().inputWord & DRV_IN_RUN_ENDED);
}

const char* const kTenLines =
    "G0 X0 Y0 Z1\n"  // 1
    "G1 Z-1 F600\n"  // 2
    "G1 X10\n"       // 3
    "G1 Y10\n"       // 4
    "G1 X20\n"       // 5
    "G1 Y20\n"       // 6
    "G1 X30\n"       // 7
    "G1 Y30\n"       // 8
    "G1 X40\n"       // 9
    "M30\n";         // 10

TEST_F(SimRunTest, ARangeRunGoesOverToItsFirstLineAndEndsAfterItsLast) {
  const std::string path = Write("range.nc", kTenLines);
  RunOptions o;
  o.startLine = 5;
  o.endLine = 7;
  Start(path, o);
  int32_t lowest = 100, highest = 0;
  double highestZ = -10;
  while (!(Status().inputWord & DRV_IN_RUN_ENDED) && m_clock.NowMs() < 60000) {
    m_clock.Advance(10);
    const DrvStatusBlock s = Status();
    if (m_sim->Moving(1) || m_sim->Moving(2)) {
      lowest = std::min<int32_t>(lowest, s.currentLine);
      highest = std::max<int32_t>(highest, s.currentLine);
      highestZ = std::max(highestZ, m_sim->Position(3));
    }
  }
  EXPECT_EQ(Status().endCode, DRV_END_CODE_NORMAL);
  ExpectAt(30, 20, -1);
  EXPECT_EQ(lowest, 5);
  EXPECT_EQ(highest, 7);
  EXPECT_NEAR(highestZ, kSafe, 1e-6);  // over at the safe height, then down to the cut
}

TEST_F(SimRunTest, ABreakpointResumeStartsFromTheRecordedModalState) {
  // Lines up to the record are never read again: their fault does not
  // matter, and the feed of the record is the one in force.
  const std::string program =
      "G0 X0 Y0 Z1\n"     // 1
      "G1 Z-1 F300 @@\n"  // 2: would stop the run with the syntax check on
      "G1 X10\n"          // 3
      "G1 Y5\n"           // 4
      "G1 X20\n"          // 5
      "G1 Y10\n"          // 6
      "G1 X30\n"          // 7: the start line
      "M30\n";            // 8
  const std::string path = Write("resume.nc", program);
  RunOptions o;
  o.checkSyntax = true;
  o.startLine = 7;
  o.resume = DrvBreakpointRecord{0, 0, 4, 1, 1, 0, 0, 17, 0, 0, 0, 10, 5, -1, 54, 18000, 1200};
  Start(path, o);
  Pass(1000);
  int32_t lowest = 100;
  float feedOnLine7 = 0;
  double z = 0;
  while (!(Status().inputWord & DRV_IN_RUN_ENDED) && m_clock.NowMs() < 60000) {
    m_clock.Advance(10);
    const DrvStatusBlock s = Status();
    if (m_sim->Moving(1) || m_sim->Moving(2) || m_sim->Moving(3)) lowest = std::min<int32_t>(lowest, s.currentLine);
    if (s.currentLine == 7 && m_sim->Position(1) > 22 && m_sim->Position(1) < 28) {
      feedOnLine7 = s.actualFeed;
      z = m_sim->Position(3);
    }
  }
  EXPECT_EQ(Status().endCode, DRV_END_CODE_NORMAL);
  EXPECT_EQ(lowest, 7);
  EXPECT_NEAR(feedOnLine7, 1200, 12);
  EXPECT_NEAR(z, -1, 1e-6);
  ExpectAt(30, 10, -1);
}

TEST_F(SimRunTest, AToolWordWaitsForTheAcknowledgementWhenPromptingIsOn) {
  const std::string program = "T1\nG1 X10 F600\nT2\nG1 X20\nM30\n";
  for (bool prompt : {false, true}) {
    SCOPED_TRACE(prompt);
    DrvSetToolSelection(1);
    DrvSetAxisPosition(1, 0);
    RunOptions o;
    o.toolPrompt = prompt;
    Start(Write("tools.nc", program), o);
    Pass(1000 + 1100);
    if (!prompt) {
      RunToEnd();
      EXPECT_EQ(Status().toolNumber, 2);
      EXPECT_NEAR(m_sim->Position(1), 20, 1e-6);
      continue;
    }
    // At the tool word: the request stands and nothing moves.
    DrvStatusBlock s = Status();
    EXPECT_TRUE(s.inputWord & DRV_IN_TOOL_CHANGE_REQUEST);
    EXPECT_EQ(s.currentLine, 3u);
    EXPECT_EQ(s.toolNumber, 1);
    Pass(5000);
    EXPECT_NEAR(m_sim->Position(1), 10, 1e-6);
    // The monitor pauses the run and acknowledges; the operator resumes.
    DrvSetRunState(2);
    DrvAckToolChange();
    Pass(3000);
    EXPECT_FALSE(Status().inputWord & DRV_IN_TOOL_CHANGE_REQUEST);
    EXPECT_NEAR(m_sim->Position(1), 10, 1e-6);
    DrvSetRunState(1);
    RunToEnd();
    s = Status();
    EXPECT_EQ(s.endCode, DRV_END_CODE_NORMAL);
    EXPECT_EQ(s.toolNumber, 2);
    EXPECT_NEAR(m_sim->Position(1), 20, 1e-6);
  }
}

TEST_F(SimRunTest, AProgramErrorEndsTheRunWithItsNumberAndLine) {
  struct Case {
    const char* name;
    std::string program;  // empty: the file is missing
    bool checkSyntax;
    uint32_t code, line;
    double x;  // where the machine stands
  };
  const Case cases[] = {
      {"syntax", "G1 X5 F600\nG1 X6 Y\n", true, 117, 2, 5},
      {"missing", "", false, 301, 0, 0},
      {"dwell", "G1 X5 F600\nG4\n", false, 125, 2, 5},
      {"arc", "G1 X5 F600\nG2 X15 Y0 I4 J0\n", false, 307, 2, 5},
      {"limit", "G1 X5 F600\nG1 X50\nG1 X0\n", false, 308, 2, 20},
  };
  DrvSetAxisTravelLimits(1, -100, 20);
  DrvEnableSoftLimit(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrvSetAxisPosition(1, 0);
    const std::string path = c.program.empty() ? std::string("\\missing.nc") : Write("error.nc", c.program);
    RunOptions o;
    o.checkSyntax = c.checkSyntax;
    Start(path, o);
    RunToEnd();
    const DrvStatusBlock s = Status();
    ASSERT_TRUE(s.inputWord & DRV_IN_RUN_ENDED);
    EXPECT_EQ(s.endCode, c.code);
    EXPECT_EQ(s.errorLine, c.line);
    EXPECT_NEAR(m_sim->Position(1), c.x, 1e-3);
    EXPECT_FALSE(m_sim->Moving(1));
  }
  // Without the syntax check the faulty block is passed over.
  DrvSetAxisPosition(1, 0);
  Start(Write("error.nc", "G1 X5 F600\nG1 X6 Y\nG1 X8\nM30\n"));
  RunToEnd();
  EXPECT_EQ(Status().endCode, DRV_END_CODE_NORMAL);
  EXPECT_NEAR(m_sim->Position(1), 8, 1e-6);
}

// A block with a garbled number is passed over whole: without the syntax
// check the run takes exactly as long and ends where the program without
// the block does (no move, no relative coordinates, no feed of its own);
// with the check it ends with the block's error where the block before it
// ended.
TEST_F(SimRunTest, AGarbledNumberSkipsItsBlockWhatever12016Says) {
  auto run = [&](int type, const std::string& text, bool check) {
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, 0);
    RunOptions o;
    o.type = type;
    o.checkSyntax = check;
    Start(Write(type == 3 ? "garbled.plt" : "garbled.nc", text), o);
    return RunToEnd();
  };
  const std::string before = "G1X10Y10F600\n", after = "G1X3Y4\nM30\n";
  const uint64_t whole = run(1, before + "\n" + after, false);
  ExpectAt(3, 4, 0);
  const std::string plotBefore = garbled::kHpglBefore, plotAfter = garbled::kHpglAfter;
  const uint64_t wholePlot = run(3, plotBefore + plotAfter, false);
  const double unit = CHpglParser::kUnitsPerMm;
  ExpectAt(800 / unit, 800 / unit, 400 / unit);
  for (bool check : {false, true}) {
    for (const garbled::GCodeCase& c : garbled::kGCode) {
      SCOPED_TRACE(std::string(c.line) + (check ? ", check on" : ", check off"));
      const uint64_t took = run(1, before + c.line + "\n" + after, check);
      const DrvStatusBlock s = Status();
      ASSERT_TRUE(s.inputWord & DRV_IN_RUN_ENDED);
      if (!check) {
        EXPECT_EQ(s.endCode, DRV_END_CODE_NORMAL);
        EXPECT_EQ(took, whole);
        ExpectAt(3, 4, 0);
        continue;
      }
      EXPECT_EQ(s.endCode, static_cast<uint32_t>(c.error));
      EXPECT_EQ(s.errorLine, 2u);
      ExpectAt(10, 10, 0);
    }
    for (const char* statement : garbled::kHpgl) {
      SCOPED_TRACE(std::string(statement) + (check ? ", check on" : ", check off"));
      const uint64_t took = run(3, plotBefore + statement + plotAfter, check);
      const DrvStatusBlock s = Status();
      ASSERT_TRUE(s.inputWord & DRV_IN_RUN_ENDED);
      if (!check) {
        EXPECT_EQ(s.endCode, DRV_END_CODE_NORMAL);
        EXPECT_EQ(took, wholePlot);
        ExpectAt(800 / unit, 800 / unit, 400 / unit);
        continue;
      }
      EXPECT_EQ(s.endCode, 251u);
      EXPECT_EQ(s.errorLine, 5u);
      ExpectAt(400 / unit, 400 / unit, -40 / unit);
    }
  }
  // Nothing of "G91G1" stays: X5 is absolute, 5 from where the run stood.
  run(1, std::string(garbled::kRelativeThenX5) + "M30\n", false);
  EXPECT_EQ(Status().endCode, DRV_END_CODE_NORMAL);
  ExpectAt(5, 0, 0);
}

// Numbers in every valid form move as written, with the check on too (but
// for the ";" and the tab, which end a checked run with error 115).
TEST_F(SimRunTest, ValidNumberFormsMoveAsWritten) {
  for (bool check : {false, true}) {
    for (const garbled::ValidCase& c : garbled::kValid) {
      SCOPED_TRACE(std::string(c.line) + (check ? ", check on" : ", check off"));
      for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, 0);
      RunOptions o;
      o.checkSyntax = check;
      Start(Write("valid.nc", std::string("G1X10Y10F600\n") + c.line + "\nM30\n"), o);
      RunToEnd();
      const DrvStatusBlock s = Status();
      if (check && !c.passesTheCheck) {
        EXPECT_EQ(s.endCode, 115u);
        EXPECT_EQ(s.errorLine, 2u);
        ExpectAt(10, 10, 0);
        continue;
      }
      EXPECT_EQ(s.endCode, DRV_END_CODE_NORMAL);
      ExpectAt(c.x, c.y, 0);
    }
  }
}

TEST_F(SimRunTest, MirrorAndRotationTurnTheWholeProgram) {
  struct Case {
    int selector;
    double x, y;
  };
  // Ends at (20, 10) after an arc, so a wrongly turned arc would fail its radius check.
  const std::string program = "G1 X10 Y0 F1200\nG3 X20 Y10 I0 J10\nM30\n";
  for (const Case& c : {Case{0, 20, 10}, Case{1, 20, -10}, Case{2, -20, 10}, Case{3, 10, -20}, Case{4, -20, -10},
                        Case{5, -10, 20}}) {
    SCOPED_TRACE(c.selector);
    DrvSetAxisPosition(1, 0);
    DrvSetAxisPosition(2, 0);
    RunOptions o;
    o.orientation = c.selector;
    Start(Write("turn.nc", program), o);
    RunToEnd();
    EXPECT_EQ(Status().endCode, DRV_END_CODE_NORMAL);
    ExpectAt(c.x, c.y, 0);
  }
}

TEST_F(SimRunTest, AHelixEndsWhereTheProgramSays) {
  Start(Write("helix.nc", "G1 X10 Y0 F1200\nG3 X10 Y0 I-5 J0 Z-3\nM30\n"));
  RunToEnd();
  EXPECT_EQ(Status().endCode, DRV_END_CODE_NORMAL);
  ExpectAt(10, 0, -3);
}

TEST_F(SimRunTest, AfterADrillingCycleTheAxesNotNamedStayOverTheLastHole) {
  struct Case {
    const char* program;
    double x, y, z;
  } cases[] = {
      {"G90 G0 X5 Y5 Z10\nG81 X20 Y30 Z-2 R1 F300\nX40\nG80\nG0 Z12\nM30\n", 40, 30, 12},
      {"G90 G0 X5 Y5 Z10\nG83 X15 Y25 Z-3 R1 Q1 F300\nG80\nG0 Z12\nM30\n", 15, 25, 12},
      {"G90 G0 X5 Y5 Z10\nG82 X20 Y30 Z-2 R1 P0.1 F300\nG80\nG1 X50 F600\nG0 Z12\nM30\n", 50, 30, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, 0);
    Start(Write("drill.nc", c.program));
    // Once drilling has begun, nothing travels back towards Y 5, where the
    // tool stood before the cycle.
    bool drilled = false;
    double lowestY = 1e9;
    const uint64_t start = m_clock.NowMs();
    while (!(Status().inputWord & DRV_IN_RUN_ENDED) && m_clock.NowMs() - start < 60000) {
      m_clock.Advance(10);
      drilled = drilled || m_sim->Position(3) < 0;
      if (drilled) lowestY = std::min(lowestY, m_sim->Position(2));
    }
    EXPECT_EQ(Status().endCode, DRV_END_CODE_NORMAL);
    ExpectAt(c.x, c.y, c.z);
    EXPECT_NEAR(lowestY, c.y, 1e-3);
  }
}

TEST_F(SimRunTest, TheCannedCyclesCutWhatTheirRecordsDescribe) {
  struct Case {
    const char* name;
    uint16_t type, selectA, selectB;
    std::vector<float> values;  // depth, depth per layer, tool diameter, step-over, geometry
    double xLo, xHi, yLo, yHi;  // where the tool centre cuts
  };
  const Case cases[] = {
      {"rectangle pocket", 0x80, 1, 0, {2, 1, 2, 1, 10, 6, 0, 0}, 1, 9, 1, 5},
      {"rectangle pocket, vertical passes", 0x80, 2, 0, {2, 1, 2, 1, 10, 6, 0, 0}, 1, 9, 1, 5},
      {"inner rectangle frame", 0x81, 0, 1, {2, 1, 2, 0, 10, 6, 0, 0}, 1, 9, 1, 5},
      {"outer rectangle frame", 0x81, 0, 2, {2, 1, 2, 0, 10, 6, 0, 0}, -1, 11, -1, 7},
      {"circle pocket", 0x82, 0, 0, {2, 1, 2, 1.5f, 20, 20, 5}, 16, 24, 16, 24},
      {"outer circle frame", 0x83, 2, 0, {2, 1, 2, 0, 20, 20, 5}, 14, 26, 14, 26},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, 0);
    DrvPatternRecord record{};
    record.variant = c.selectA;
    std::memcpy(record.padding, &c.selectB, 2);
    for (size_t i = 0; i < c.values.size(); ++i) record.values[i] = c.values[i];
    DrvSetPatternType(c.type);
    if (c.type <= 0x81)
      DrvSendPatternRecord36(record);
    else
      DrvSendPatternRecord32(record);
    RunOptions o;
    o.type = 10;
    Start("", o);
    double xLo = 1e9, xHi = -1e9, yLo = 1e9, yHi = -1e9, deepest = 0;
    while (!(Status().inputWord & DRV_IN_RUN_ENDED) && m_clock.NowMs() < 600000) {
      m_clock.Advance(10);
      const double x = m_sim->Position(1), y = m_sim->Position(2), z = m_sim->Position(3);
      deepest = std::min(deepest, z);
      if (z < -0.5) {
        xLo = std::min(xLo, x), xHi = std::max(xHi, x);
        yLo = std::min(yLo, y), yHi = std::max(yHi, y);
      }
    }
    EXPECT_EQ(Status().endCode, DRV_END_CODE_NORMAL);
    EXPECT_NEAR(deepest, -2, 1e-6);
    EXPECT_NEAR(xLo, c.xLo, 0.15);
    EXPECT_NEAR(xHi, c.xHi, 0.15);
    EXPECT_NEAR(yLo, c.yLo, 0.15);
    EXPECT_NEAR(yHi, c.yHi, 0.15);
    EXPECT_NEAR(m_sim->Position(3), kSafe, 1e-6);  // out of the work at the end
  }
}

TEST_F(SimRunTest, EveryProgramTypeRunsThroughItsReader) {
  using namespace engw;
  const P3 a{0, 0, -1}, b{10, 0, -1}, c{10, 10, -1};
  Header51x h51;
  h51.tools = {"T1"};
  Bytes coded;
  Line519(coded, b);
  Line519(coded, c);
  Header520 h520;
  h520.tools = {"T1"};
  Block520 block520;
  block520.start = a;
  Rec520(block520.records, 0x01, {10});  // X to 10
  Rec520(block520.records, 0x02, {10});  // Y to 10
  Program550 p550;
  p550.tools = {Tool550{1, "T1"}};
  p550.blocks = {Block550{"G0X0Y0Z1\r\nG1Z-1F600\r\nG1X10\r\nG1Y10\r\n"}};
  const std::string plt = "IN;PU;PA400,0;PD;PA800,0;PU;";
  const double unit = CHpglParser::kUnitsPerMm;
  struct Case {
    const char* name;
    int type;
    Bytes file;
    double x, y, z;
  };
  const Case cases[] = {
      {"plt", 3, Bytes(plt.begin(), plt.end()), 800 / unit, 0, 400 / unit},
      {"hpgl", 4, Bytes(plt.begin(), plt.end()), 800 / unit, 0, 400 / unit},
      {"eng518", 7, WriteEng518(h51, {Block518{1, 0, {a, b, c}}}), 10, 10, -1},
      {"eng519", 8, WriteEng519(h51, {Block519{1, 0, a, coded}}), 10, 10, -1},
      {"eng520", 2, WriteEng520(h520, {block520}), 10, 10, -1},
      {"eng550", 6, WriteEng550(p550), 10, 10, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, 0);
    RunOptions o;
    o.type = k.type;
    Start(Write(std::string("program.") + k.name, k.file), o);
    RunToEnd();
    const DrvStatusBlock s = Status();
    EXPECT_EQ(s.endCode, DRV_END_CODE_NORMAL);
    EXPECT_GT(s.currentLine, 1u);
    ExpectAt(k.x, k.y, k.z, 1e-3);
  }
}

}  // namespace

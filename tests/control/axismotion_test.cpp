// Jog, step and homing of CAxisMotion on the simulated machine.

#include "control/axismotion.h"

#include <cmath>

#include "tests/control/motionfixture.h"

namespace {

// Calls CAxisMotion directly and judges it by three traces: the driver commands in the machine's
// log, the simulated axis positions and state, and the lines the fake frame records. The homing
// flags, the stop request and the single-move state are globals that outlive a fixture, so SetUp
// puts them back before each test. Moves run on the test clock, so a test advances it to catch an
// axis still moving or calls Settle to let the move end. Where a test looks at one call out of
// several, it clears the command log just before that call.
class AxisMotion : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    g_homingAllowed = 1;
    g_homingStopRequested = 0;
    g_zHeadMaskSaved = 0;
    for (auto& h : g_axisHomed) h = 0;
    g_singleAxisMove = 0;
    g_waitAxesIdle = 0;
  }
  CAxisMotion motion{frame};
};

TEST_F(AxisMotion, StepMoveOfAnIdleAxisEntersTheSingleAxisState) {
  motion.StepMove(2, -1, 5.0f);
  auto moves = LogOf(DRV_MOVE);
  ASSERT_EQ(moves.size(), 1u);
  // The high word carries one bit per axis, so axis 2 gives 0x2. The distances are doubles with 8
  // bytes per axis: Y's lies at offset 8, and its value is direction times step, -1 * 5.0 = -5.0.
  EXPECT_EQ(moves[0].high, 0x2);
  EXPECT_DOUBLE_EQ(moves[0].D(8), -5.0);
  EXPECT_EQ(frame.runState, 22);
  EXPECT_TRUE(frame.Has("show 22 full"));
  EXPECT_EQ(g_singleAxisMove, 1);
  EXPECT_EQ(g_singleMoveAxis, 2);
  EXPECT_EQ(g_waitAxesIdle, 1);

  // While Y still moves a second step is refused with a message and sends nothing.
  clock.Advance(20);
  // Makes sure the refusal below is met by a moving axis; a step already finished after 20 ms
  // would leave nothing to refuse.
  ASSERT_TRUE(machine->Moving(2));
  frame.Clear();
  machine->ClearCommandLog();
  motion.StepMove(2, 1, 5.0f);
  EXPECT_TRUE(LogOf(DRV_MOVE).empty());
  EXPECT_TRUE(frame.Has("status! " + T(40354)));
  Settle();
  EXPECT_NEAR(machine->Position(2), -5.0, 1e-6);
}

TEST_F(AxisMotion, StepOnTheRotaryAxisTurnsDegreesIntoArcLength) {
  auto& p = frame.d.m_params;
  p.SetInt(91500, 1);
  p.SetInt(91501, 0);
  p.SetInt(22501, 0);
  p.SetFloat(22504, 100.0f);
  motion.StepMove(1, 1, 90.0f);
  auto moves = LogOf(DRV_MOVE);
  ASSERT_EQ(moves.size(), 1u);
  // 22504 enters as a diameter: 90 degrees of a circle 100 mm across is 90 * 100 * pi / 360, about
  // 78.54 mm. X's distance is at offset 0.
  EXPECT_NEAR(moves[0].D(0), 90.0 * 100.0 * M_PI / 360.0, 1e-3);
  // Y is not the rotary axis: millimetres stay millimetres.
  Settle();
  machine->ClearCommandLog();
  motion.StepMove(2, 1, 90.0f);
  EXPECT_NEAR(LogOf(DRV_MOVE).at(0).D(8), 90.0, 1e-6);
  EXPECT_FALSE(LogOf(DRV_PARAM_49).empty());
}

TEST_F(AxisMotion, JogStartsOnlyOnAnIdleAxisWithTheManualSpeed) {
  motion.StartJog(4, 1);  // no busy bit for axis 4: nothing at all
  EXPECT_TRUE(Log().empty());

  SetFeedOverridePercent(80);
  frame.d.m_bJogHighSpeed = 1;
  motion.StartJog(1, -1);
  EXPECT_EQ(LogOf(DRV_JOG_MINUS).size(), 1u);
  EXPECT_NEAR(LogOf(DRV_FEED_OVERRIDE).at(0).F(), 0.8f, 1e-6);
  EXPECT_FLOAT_EQ(machine->AxisSettings(1).speed, frame.d.m_params.GetFloat(11001));
  EXPECT_EQ(g_waitAxesIdle, 1);
  clock.Advance(50);
  machine->ClearCommandLog();
  motion.StartJog(1, 1);  // X busy: refused silently
  EXPECT_TRUE(LogOf(DRV_JOG_PLUS).empty());
  // StartJog is given no distance, so the jog has to be stopped before Settle waits for the axes
  // to come to rest.
  motion.StopXYZ();
  Settle();
  EXPECT_FALSE(machine->Moving(1));
}

TEST_F(AxisMotion, JogSpeedIsCappedByTheAxisMaximum) {
  auto& p = frame.d.m_params;
  p.SetFloat(11001, 6000.0f);
  p.SetFloat(11000, 1000.0f);
  // The last argument is the zero-based axis index, so this maximum belongs to axis 3.
  p.SetFloat(12504, 3000.0f, 2);
  // Axis 3 gets the smaller of jog speed and maximum: 3000 instead of 6000 at high speed, but the
  // full 1000 at low speed, which is under the cap. Axes 1 and 4 get 6000 because the 3000 limit
  // is not theirs.
  struct Case {
    int axis;
    bool high;
    float sent;
  } cases[] = {{3, true, 3000.0f}, {3, false, 1000.0f}, {1, true, 6000.0f}, {4, true, 6000.0f}};
  for (const auto& c : cases) {
    machine->ClearCommandLog();
    motion.SetJogSpeed(c.axis, c.high);
    auto speeds = LogOf(DRV_AXIS_SPEED);
    ASSERT_EQ(speeds.size(), 1u) << c.axis;
    EXPECT_FLOAT_EQ(speeds[0].F(), c.sent) << c.axis << c.high;
    EXPECT_EQ(frame.d.m_bJogHighSpeed, c.high ? 1 : 0);
  }
}

TEST_F(AxisMotion, HomingOneAxisFindsTheSwitchAndEnablesItsSoftLimit) {
  frame.d.m_params.SetInt(21503, 1, 0);  // travel-range check of X on
  EXPECT_TRUE(motion.HomeX());
  EXPECT_EQ(g_axisHomed[0], 1);
  EXPECT_EQ(g_axisHomed[1], 0);
  EXPECT_TRUE(frame.Has("status " + T(40603)));
  EXPECT_TRUE(frame.Has("status " + T(40303)));
  EXPECT_TRUE(frame.Has("log 7"));
  EXPECT_TRUE(machine->AxisSettings(1).softLimitOn);
  // The switch (5 mm below the start) and the additional travel of 4 mm.
  EXPECT_NEAR(machine->Position(1), -1.0, 0.05);

  EXPECT_TRUE(motion.HomeY());
  EXPECT_TRUE(frame.Has("log 8"));
  EXPECT_FALSE(machine->AxisSettings(2).softLimitOn);  // its check is off
}

TEST_F(AxisMotion, ADirectionOtherThanPlusOrMinusOneIsRefused) {
  // In "XY by Y" the direction of X is still valid, yet no search may start, so HomeXY has to
  // check both directions before it moves either axis. HomeAll reports the stop text and event of
  // Z itself, since Z is homed first.
  struct Case {
    const char* name;
    int index;
    std::function<bool(CAxisMotion&)> home;
    int stopText, stopEvent;
  } cases[] = {
      {"X", 0, [](CAxisMotion& m) { return m.HomeX(); }, 40314, 23},
      {"XY by Y", 1, [](CAxisMotion& m) { return m.HomeXY(); }, 40317, 26},
      {"Z", 2, [](CAxisMotion& m) { return m.HomeZAxis(); }, 40316, 25},
      {"all by Z", 2, [](CAxisMotion& m) { return m.HomeAll(); }, 40316, 25},
  };
  for (const auto& c : cases) {
    // Brings back the direction that the previous case spoiled, so that just one axis is wrong in
    // each case.
    frame.d.m_params.SetDefaults();
    frame.d.m_params.SetInt(41503, 0, c.index);
    frame.Clear();
    machine->ClearCommandLog();
    EXPECT_FALSE(c.home(motion)) << c.name;
    EXPECT_TRUE(LogOf(DRV_HOME_PLUS).empty() && LogOf(DRV_HOME_MINUS).empty()) << c.name;
    EXPECT_TRUE(frame.Has("status! " + T(c.stopText) + " " + T(40077) + " = 0")) << c.name;
    EXPECT_TRUE(frame.Has("log " + std::to_string(c.stopEvent))) << c.name;
    for (auto& h : g_axisHomed) EXPECT_EQ(h, 0) << c.name;
  }
}

TEST_F(AxisMotion, HomeAllHomesEachSelectedHeadAloneThenXY) {
  frame.d.m_params.SetInt(31504, 1);
  // Bit n-1 stands for head n: 0x12 is 0x02 + 0x10, and homing has to select these two one after
  // the other, as 2 and 16.
  frame.d.m_wZHeadMask = 0x12;  // Z2 and Z5
  DrvSelectZHeads(0x12);
  machine->ClearCommandLog();
  EXPECT_TRUE(motion.HomeAll());

  // The head selections sent, the searches and the positions zeroed, in order.
  std::vector<std::string> seq;
  for (const auto& s : Log()) {
    if (s.code == DRV_Z_HEAD_MASK) seq.push_back("heads " + std::to_string(s.input[0]));
    if (s.code == DRV_HOME_PLUS || s.code == DRV_HOME_MINUS) seq.push_back("home " + std::to_string(s.high));
    if (s.code == DRV_AXIS_POSITION) seq.push_back("zero " + std::to_string(s.high));
  }
  // The numbers after "home" and "zero" are axis bits. Both heads are searched as Z, bit 4, but
  // each has a position of its own: head n is zeroed as axis n + 2, so Z2 is axis 4 (bit 8) and Z5
  // is axis 7 (bit 64). X and Y are both searched before either is zeroed.
  std::vector<std::string> expected = {"heads 2", "home 4", "zero 8", "heads 16", "home 4",
                                       "zero 64", "home 1", "home 2", "zero 1",   "zero 2"};
  EXPECT_EQ(seq, expected);
  EXPECT_EQ(frame.d.m_wZHeadMask, 0x12);
  // 18 is 0x12 in decimal: the operator's selection is back after the single heads.
  EXPECT_TRUE(frame.Has("refresh heads 18"));
  EXPECT_TRUE(frame.Has("z label Z2") && frame.Has("z label Z5"));
  EXPECT_TRUE(frame.Has("log 10") && frame.Has("log 13") && frame.Has("log 18") && frame.Has("log 17"));
  for (int axis = 1; axis <= 3; ++axis) EXPECT_TRUE(frame.Has("mark " + std::to_string(axis) + " on"));
  for (auto& h : g_axisHomed) EXPECT_EQ(h, 1);
  EXPECT_TRUE(frame.Lines().back() == "log 17");
  EXPECT_NEAR(machine->Position(4), 0.0, 1e-9);
  EXPECT_NEAR(machine->Position(7), 0.0, 1e-9);
}

TEST_F(AxisMotion, TheOperatorsStopEndsTheSearchAsStopped) {
  // The homing dialog's close button, 150 ms into the search of Z.
  At(150, [] {
    g_homingAllowed = 0;
    g_homingStopRequested = 1;
    DrvStopAxes(1, 2, 3);
  });
  EXPECT_FALSE(motion.HomeAll());
  // A stopped search shares its text and event with a refused direction, but it is shown as a
  // plain "status" line, not as "status!".
  EXPECT_TRUE(frame.Has("status " + T(40316)));
  EXPECT_TRUE(frame.Has("log 25"));
  EXPECT_FALSE(frame.Has("log 9"));
  EXPECT_EQ(g_axisHomed[2], 0);
  EXPECT_TRUE(LogOf(DRV_HOME_MINUS).empty());  // X and Y never started
  Settle();
  EXPECT_FALSE(machine->Moving(3));

  // A search the driver ends by a stop (an alarm of the axis) is stopped too.
  g_homingAllowed = 1;
  g_homingStopRequested = 0;
  frame.Clear();
  // At takes a time on the test clock, not a delay, so the present time is added now that the
  // clock has run on.
  At(clock.NowMs() + 100, [this] { machine->SetDriveAlarm(1, true); });
  DrvSetAxisDriveAlarmOn(1, 1);
  EXPECT_FALSE(motion.HomeX());
  EXPECT_TRUE(frame.Has("status " + T(40314)));
  EXPECT_TRUE(frame.Has("log 23"));
  EXPECT_EQ(g_axisHomed[0], 0);
}

}  // namespace

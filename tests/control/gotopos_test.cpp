// The go-to move on the simulated machine: which request is refused first,
// and the order and speeds of the moves.

#include "control/gotopos.h"

#include "control/interlock.h"
#include "tests/control/motionfixture.h"

namespace {

class GotoMove : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    for (auto& h : g_axisHomed) h = 1;
    CSysParam& p = frame.d.m_params;
    p.SetFloat(12006, 6000);
    p.SetFloat(12009, 600);
    p.SetFloat(12010, 1200);
    for (int axis = 0; axis < 3; ++axis) p.SetInt(21503 + axis, 0);
    g_gotoStopRequest = false;
  }
  void TearDown() override {
    MachineInterlock().Reset();
    MotionTest::TearDown();
  }
  static GotoAxisRequest Stays() { return {}; }
  static GotoAxisRequest To(float mm) { return {GotoAxisRequest::Kind::Target, mm, 0}; }
  static GotoAxisRequest Unreadable(int text) { return {GotoAxisRequest::Kind::Unreadable, 0, text}; }
};

// The axes are checked in the order X, Y, Z, each fully before the next:
// the first refusal is the one shown, and nothing starts.
TEST_F(GotoMove, TheFirstAxisRefusedDecidesAndNothingStarts) {
  const struct Case {
    const char* what;
    std::array<GotoAxisRequest, 3> axes;
    bool homingRequired;
    int unhomedAxis;  // -1: all homed
    int travelAxis;   // the axis whose travel check is on (its limits -10..20), -1: none
    int text;
    char axis;
  } cases[] = {
      {"X unhomed before Y's unreadable text", {To(1), Unreadable(40270), Stays()}, true, 0, -1, 40323, 0},
      {"Y's unreadable text before Z unhomed", {To(1), Unreadable(40270), To(1)}, true, 2, -1, 40270, 0},
      {"Y outside its travel", {To(1), To(50), To(1)}, false, -1, 1, 40931, 'Y'},
      {"X outside before Y unhomed", {To(-11), To(1), Stays()}, true, 1, 0, 40931, 'X'},
      {"Y unhomed before its own travel", {Stays(), To(50), Stays()}, true, 1, 1, 40323, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSysParam& p = frame.d.m_params;
    p.SetInt(41000, c.homingRequired ? 1 : 0);
    for (int axis = 0; axis < 3; ++axis) {
      g_axisHomed[axis] = axis == c.unhomedAxis ? 0 : 1;
      p.SetInt(21503 + axis, axis == c.travelAxis ? 1 : 0);
      p.SetFloat(21506 + axis, -10);
      p.SetFloat(21509 + axis, 20);
    }
    machine->ClearCommandLog();
    const GotoVerdict v = StartGoto(frame, c.axes);
    EXPECT_EQ(v.outcome, GotoVerdict::Outcome::Refused);
    EXPECT_EQ(v.refusalText, c.text);
    EXPECT_EQ(v.axis, c.axis);
    EXPECT_FALSE(g_hGotoThread);
    EXPECT_TRUE(MachineInterlock().IsFree());
    EXPECT_TRUE(Log().empty());
  }
}

// An axis that stays is not checked at all: unhomed and outside its travel
// it keeps its present position and lets the others go. (The machine held
// by a jog keeps the worker from starting: the checks have passed.)
TEST_F(GotoMove, AnAxisThatStaysIsNotChecked) {
  CSysParam& p = frame.d.m_params;
  p.SetInt(41000, 1);
  g_axisHomed[1] = 0;
  p.SetInt(21504, 1);
  p.SetFloat(21507, 100);
  p.SetFloat(21510, 200);
  g_workPos[1] = 7.5f;
  ASSERT_NE(MachineInterlock().Take(MachineAction::Jog), 0u);
  EXPECT_EQ(StartGoto(frame, {To(5), Stays(), To(-1)}).outcome, GotoVerdict::Outcome::Held);
  EXPECT_FALSE(g_hGotoThread);
  EXPECT_FLOAT_EQ(g_gotoTargetX, 5);
  EXPECT_FLOAT_EQ(g_gotoTargetY, 7.5f);
  EXPECT_FLOAT_EQ(g_gotoTargetZ, -1);
}

// Z never goes down before the travel: up first at the lift speed, or last
// at the plunge speed; X and Y together at the rapid speed.
TEST_F(GotoMove, ZUpFirstOrDownLast) {
  const struct {
    const char* what;
    float z;
    std::vector<uint16_t> moves;  // the axis bits of the moves in order
    std::vector<float> speeds;    // the speeds set before them
  } cases[] = {
      {"up", 10, {0x4, 0x3}, {1200, 6000}},
      {"down", -10, {0x3, 0x4}, {6000, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int axis = 1; axis <= 3; ++axis) DrvSetAxisPosition(axis, 0.0f);
    frame.UpdatePositions();
    g_gotoTargetX = 30;
    g_gotoTargetY = -4;
    g_gotoTargetZ = c.z;
    machine->ClearCommandLog();
    frame.Clear();
    GotoPosThread();
    Settle();
    std::vector<uint16_t> moves;
    std::vector<float> speeds;
    for (const Sent& s : Log()) {
      if (s.code == DRV_MOVE) moves.push_back(s.high);
      if (s.code == DRV_AXIS_SPEED) speeds.push_back(s.F());
    }
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(speeds, c.speeds);
    EXPECT_NEAR(machine->Position(1), 30, 1e-3);
    EXPECT_NEAR(machine->Position(2), -4, 1e-3);
    EXPECT_NEAR(machine->Position(3), c.z, 1e-3);
    EXPECT_TRUE(frame.Has("idle controls"));
  }
}

// A stop before the second move ends the go-to there: no second move, and
// the idle controls are the stop's to restore.
TEST_F(GotoMove, AStopDuringTheFirstMoveSendsNoSecond) {
  g_gotoTargetX = 100;
  g_gotoTargetY = 0;
  g_gotoTargetZ = -10;
  At(clock.NowMs() + 20, [] { g_gotoStopRequest = true; });
  GotoPosThread();
  Settle();
  const std::vector<Sent> moves = LogOf(DRV_MOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].high, 0x3);
  EXPECT_NEAR(machine->Position(3), 0, 1e-6);
  EXPECT_FALSE(frame.Has("idle controls"));
}

}  // namespace

// The homing searches' workers, the direct set and the end of a homing
// session on the simulated machine.

#include "control/homing.h"

#include "control/axismotion.h"
#include "control/interlock.h"
#include "tests/control/motionfixture.h"

namespace {

// The dialog as the workers see it: what they told it, in order.
class RecordingSink : public IHomingSink {
 public:
  void HomingSucceeded() override { heard.push_back("succeeded"); }
  void HomingEnded(HomeSearch search) override {
    heard.push_back("ended " + std::to_string(static_cast<int>(search)));
  }
  std::vector<std::string> heard;
};

class Homing : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    g_homingAllowed = 1;
    g_homingStopRequested = 0;
    g_homingThreadActive = 0;
    g_zHeadMaskSaved = 0;
    for (auto& h : g_axisHomed) h = 0;
  }
  void TearDown() override {
    SetHomingSink(nullptr);
    MotionTest::TearDown();
  }
  RecordingSink sink;
};

TEST_F(Homing, TheWorkerTellsTheOpenDialogHowItsSearchWent) {
  const std::string endedX = "ended " + std::to_string(static_cast<int>(HomeSearch::X));
  const struct {
    const char* what;
    bool dialogOpen;
    int direction;  // of X's search; 0 fails at once
    std::vector<std::string> heard;
    int stillActive;
  } cases[] = {
      {"success", true, -1, {"succeeded", endedX}, 0},
      {"failure", true, 0, {endedX}, 1},
      {"the dialog has gone", false, -1, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frame.d.m_params.SetDefaults();
    if (c.direction == 0) frame.d.m_params.SetInt(41503, 0, 0);
    DrvSetAxisPosition(1, 10.0f);
    sink.heard.clear();
    SetHomingSink(c.dialogOpen ? &sink : nullptr);
    frame.Clear();
    HomingThread(HomeSearch::X);
    EXPECT_EQ(sink.heard, c.heard);
    EXPECT_EQ(g_homingThreadActive, c.stillActive);
    EXPECT_TRUE(frame.Has("mark 1 off"));
    EXPECT_EQ(frame.Has("mark 1 on"), c.direction != 0);
    EXPECT_FALSE(frame.Has("mark 2 off")) << "Y is not searched";
  }
}

TEST_F(Homing, TheDirectSetIsRefusedOutsideTheTravelAndWhileASearchRuns) {
  CSysParam& p = frame.d.m_params;
  for (int axis = 0; axis < 3; ++axis) {
    p.SetInt(21503 + axis, 1);
    p.SetFloat(21506 + axis, -50);
    p.SetFloat(21509 + axis, 50);
  }
  g_machinePos[1] = 60;
  DirectSetVerdict v = SetHomedHere(frame);
  EXPECT_EQ(v.outcome, DirectSetVerdict::Outcome::OutsideTravel);
  EXPECT_EQ(v.axis, 'Y');
  g_machinePos[1] = 0;
  g_hHomeZThread = true;
  EXPECT_EQ(SetHomedHere(frame).outcome, DirectSetVerdict::Outcome::Busy);
  g_hHomeZThread = false;
  EXPECT_TRUE(Log().empty());
  for (auto& h : g_axisHomed) EXPECT_EQ(h, 0);

  p.SetInt(21504, 0);  // Y's check off: its software limit goes off
  EXPECT_EQ(SetHomedHere(frame).outcome, DirectSetVerdict::Outcome::Set);
  for (auto& h : g_axisHomed) EXPECT_EQ(h, 1);
  EXPECT_TRUE(machine->AxisSettings(1).softLimitOn);
  EXPECT_FALSE(machine->AxisSettings(2).softLimitOn);
  EXPECT_TRUE(MachineInterlock().IsFree());
}

// Stopping a search of the heads one by one gives the whole selection back
// to the frame and the driver; every homed axis gets its switch mode.
TEST_F(Homing, TheStopGivesTheHeadSelectionBack) {
  CSysParam& p = frame.d.m_params;
  p.SetInt(31504, 1);
  p.SetInt(41500, 0, 0);  // X: mode 0x42
  p.SetInt(41500, 1, 1);  // Y: mode 0x43
  g_axisHomed[0] = 1;
  g_axisHomed[1] = 1;
  g_homingThreadActive = 1;
  g_zHeadMaskSaved = 1;
  g_savedZHeadMask = 0x12;
  frame.d.m_wZHeadMask = 0x02;  // the head under search
  EndHoming(frame, true);
  EXPECT_EQ(g_homingAllowed, 0);
  EXPECT_EQ(g_homingStopRequested, 1);
  EXPECT_EQ(frame.d.m_wZHeadMask, 0x12);
  EXPECT_EQ(machine->ZHeadMask(), 0x12);
  EXPECT_TRUE(frame.Has("refresh heads 18"));
  ASSERT_EQ(LogOf(DRV_STOP).size(), 1u);
  EXPECT_EQ(LogOf(DRV_STOP)[0].high, 0x7);
  std::vector<std::string> modes;
  for (const Sent& s : Log()) {
    if (s.code == DRV_AXIS_SWITCH_42) modes.push_back("42 " + std::to_string(s.high));
    if (s.code == DRV_AXIS_SWITCH_43) modes.push_back("43 " + std::to_string(s.high));
  }
  EXPECT_EQ(modes, (std::vector<std::string>{"42 1", "43 2"}));
  const std::vector<std::string> lines = frame.Lines();
  EXPECT_EQ(lines.front(), "mark 1 off") << "the searched markers hide first";
}

}  // namespace

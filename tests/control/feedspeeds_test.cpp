// The feed override's one value and the Z lift and plunge pair, as the
// simulated machine receives them.

#include "control/feedspeeds.h"

#include "control/globals.h"
#include "control/handwheel.h"
#include "tests/control/motionfixture.h"

namespace {

class FeedSpeeds : public MotionTest {
 protected:
  void TearDown() override {
    SetFeedOverridePercent(100);
    g_handwheelGuide = false;
    MotionTest::TearDown();
  }
};

TEST_F(FeedSpeeds, TheOverrideIsKeptWithinItsRangeAndSentAsKept) {
  const struct {
    int asked, kept;
  } cases[] = {{100, 100}, {0, 0}, {120, 120}, {121, 120}, {-5, 0}, {65535, 120}, {-2147483647 - 1, 0}, {37, 37}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(SetFeedOverridePercent(c.asked), c.kept);
    EXPECT_EQ(FeedOverridePercent(), c.kept);
    SendFeedOverride();
    EXPECT_FLOAT_EQ(static_cast<float>(machine->FeedOverride()), c.kept * 0.01f);  // a float ratio on the wire
  }
}

TEST_F(FeedSpeeds, ANewFrameStartsAtAHundredPercent) {
  SetFeedOverridePercent(40);
  ResetCoreGlobals();
  EXPECT_EQ(FeedOverridePercent(), 100);
}

// The slider's change: the machine's ratio is the value kept, except while
// the hand-wheel guide is on, when the percent sets the guided X axis's
// speed; turning the guide off brings the machine back to the kept value.
TEST_F(FeedSpeeds, ASliderChangeReachesTheMachineAsKept) {
  auto& p = frame.d.m_params;
  p.SetFloat(12007, 2000.0f);
  const struct {
    bool guide;
    int asked, kept;
    double ratio;  // the machine's feed ratio afterwards
    float xSpeed;  // the X speed sent, -1: none
  } cases[] = {{false, 60, 60, 0.6, -1},
               {false, 500, 120, 1.2, -1},
               {false, -3, 0, 0.0, -1},
               {true, 50, 50, 0.0, 1000},
               {true, 130, 120, 0.0, 2400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    if (c.guide && !g_handwheelGuide) HandwheelGuideOn(p);
    machine->ClearCommandLog();
    EXPECT_EQ(ApplyFeedOverridePercent(c.asked), c.kept);
    EXPECT_EQ(FeedOverridePercent(), c.kept);
    EXPECT_NEAR(machine->FeedOverride(), c.ratio, 1e-6);
    const auto speeds = LogOf(DRV_AXIS_SPEED);
    if (c.xSpeed < 0) {
      EXPECT_TRUE(speeds.empty());
    } else {
      ASSERT_EQ(speeds.size(), 1u);
      EXPECT_FLOAT_EQ(speeds[0].F(), c.xSpeed);
    }
  }
  HandwheelGuideOff(p);
  EXPECT_FALSE(g_handwheelGuide);
  EXPECT_NEAR(machine->FeedOverride(), 1.2, 1e-6);
}

TEST_F(FeedSpeeds, LiftAndPlungeGoToTheZAxisTogether) {
  frame.d.m_params.SetFloat(12010, 3000.0f);
  frame.d.m_params.SetFloat(12009, 1200.0f);
  SendZLiftAndPlungeSpeeds(frame.d.m_params);
  const SimAxes::Settings z = machine->AxisSettings(3);
  EXPECT_DOUBLE_EQ(z.liftSpeed, 3000.0);
  EXPECT_DOUBLE_EQ(z.plungeSpeed, 1200.0);
  EXPECT_DOUBLE_EQ(machine->AxisSettings(1).liftSpeed, 0.0);
}

}  // namespace

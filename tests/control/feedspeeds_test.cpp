// The feed override's one value and the Z lift and plunge pair, as the
// simulated machine receives them.

#include "control/feedspeeds.h"

#include "control/globals.h"
#include "tests/control/motionfixture.h"

namespace {

class FeedSpeeds : public MotionTest {
 protected:
  void TearDown() override {
    SetFeedOverridePercent(100);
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

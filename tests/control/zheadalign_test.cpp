// The multi-Z alignment on the simulated machine.

#include "control/zheadalign.h"

#include "tests/control/motionfixture.h"

namespace {

class ZHeadAlign : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    CSysParam& p = frame.d.m_params;
    p.SetInt(31504, 1);
    p.SetFloat(21508, -100.0f);
    p.SetFloat(21511, 0.0f);
    p.SetFloat(12005, -100.0f);  // both heads high: lowered to the lowest
    DrvSetAxisPosition(3, -3.0f);
    DrvSetAxisPosition(4, -5.0f);
    frame.UpdatePositions();
    frame.d.m_wZHeadMask = 0x03;
    machine->ClearCommandLog();
  }
  std::vector<int> MasksSent() {
    std::vector<int> out;
    for (const Sent& s : LogOf(DRV_Z_HEAD_MASK)) out.push_back(s.input.at(0));
    return out;
  }
};

TEST_F(ZHeadAlign, EachHeadAloneThenTheSelectionBack) {
  AlignZHeads(frame);
  Settle();
  EXPECT_EQ(MasksSent(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(LogOf(DRV_MOVE).size(), 2u);
  EXPECT_NEAR(machine->Position(3), -5.0, 1e-3);
  EXPECT_NEAR(machine->Position(4), -5.0, 1e-3);
  EXPECT_EQ(frame.d.m_wZHeadMask, 0x03);
}

// The operator's stop (the idle state) during the first head's move ends
// the alignment there: the second head never moves and the selection comes
// back.
TEST_F(ZHeadAlign, AStopDuringAHeadsMoveEndsItThere) {
  At(clock.NowMs() + 5, [this] { frame.runState = RunState::Idle; });
  AlignZHeads(frame);
  Settle();
  EXPECT_EQ(LogOf(DRV_MOVE).size(), 1u);
  EXPECT_EQ(MasksSent(), (std::vector<int>{1, 3}));
  EXPECT_EQ(frame.d.m_wZHeadMask, 0x03);
  EXPECT_EQ(machine->ZHeadMask(), 0x03);
}

}  // namespace

// Which driver setting a parameter number sends: every number of a setting
// made of several sends the whole setting, compared request by request with
// the driver calls that make it.

#include "control/paramsettings.h"

#include "driver/drv.h"
#include "params/download.h"
#include "tests/control/motionfixture.h"

namespace {

class ParamSettings : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    // Values that differ from one another, so that a value taken from the
    // wrong parameter or sent to the wrong axis shows.
    for (int i = 0; i < 3; ++i) {
      p.SetFloat(21506 + i, -100.0f - 10.0f * i);
      p.SetFloat(21509 + i, 500.0f + 10.0f * i);
      p.SetFloat(12504 + i, 4000.0f + 100.0f * i);
    }
    for (int i = 0; i < 4; ++i) p.SetInt(16500 + i, 20 + i);
    p.SetInt(12019, 7);
    p.SetFloat(31500, 18000);
    p.SetFloat(31506, 0.25f);
    p.SetFloat(12009, 900);
    p.SetFloat(12010, 2700);
    p.SetInt(11500, 1);
    p.SetInt(11501, -1);
    p.SetInt(71000, 3);
    p.SetInt(71001, 4);
  }
  // The requests `action` sends, as bytes, so that two runs compare whole.
  std::vector<std::vector<uint8_t>> Requests(const std::function<void()>& action) {
    machine->ClearCommandLog();
    action();
    std::vector<std::vector<uint8_t>> out;
    for (const Sent& s : Log()) {
      std::vector<uint8_t> r{static_cast<uint8_t>(s.code), static_cast<uint8_t>(s.code >> 8),
                             static_cast<uint8_t>(s.high), static_cast<uint8_t>(s.high >> 8)};
      r.insert(r.end(), s.input.begin(), s.input.end());
      out.push_back(r);
    }
    return out;
  }

  CSysParam& p = frame.d.m_params;
};

TEST_F(ParamSettings, EachNumberSendsTheWholeSettingItFeeds) {
  auto record8F = [] { DrvSendRecord8F(DrvRecord8F{20, 21, 22, 23, 7}); };
  auto limits = [this](int axis) {
    return
        [this, axis] { DrvSetAxisTravelLimits(axis, p.GetFloat(21506 + axis - 1), p.GetFloat(21509 + axis - 1)); };
  };
  auto liftAndPlunge = [] {
    DrvSetAxisLiftSpeed(3, 2700);
    DrvSetAxisPlungeSpeed(3, 900);
  };
  auto guideRatio = [] { DrvSetHandwheelGuideRatio(0.75f); };
  auto jogMask = [this] { DrvSetJogDirMask(JogDirMask(p)); };
  const struct {
    int number;
    std::function<void()> want;
  } cases[] = {
      {16500, record8F},
      {16503, record8F},
      {12019, record8F},
      {12505, [] { DrvSetAxisMaxSpeed(2, 4100); }},
      {12506, [] { DrvSetAxisMaxSpeed(3, 4200); }},
      {21506, limits(1)},
      {21510, limits(2)},
      {21508, limits(3)},
      {21511, limits(3)},
      {31500, [] { DrvSetSpindleValue9E(4500); }},
      {31506, [] { DrvSetSpindleValue9E(4500); }},
      {12009, liftAndPlunge},
      {12010, liftAndPlunge},
      {11500, jogMask},
      {11502, jogMask},
      {71000, guideRatio},
      {71001, guideRatio},
      {12005, [] {}},  // the safe height goes with a run start, not here
      {0, [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const auto want = Requests(c.want);
    EXPECT_EQ(Requests([&] { SendParameterSetting(p, c.number); }), want);
    if (c.number != 12005 && c.number != 0) EXPECT_FALSE(want.empty());
  }
}

TEST_F(ParamSettings, AGuideRatioOverZeroIsNeverSent) {
  p.SetInt(71001, 0);  // a restored backup may hold it
  EXPECT_TRUE(Requests([&] { SendParameterSetting(p, 71000); }).empty());
}

}  // namespace

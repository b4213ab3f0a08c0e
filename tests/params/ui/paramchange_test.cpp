// What an accepted value sets off: the driver requests, compared with the
// requests the named driver calls make, and the host's controls.

#include "params/ui/paramchange.h"

#include "control/paramsettings.h"
#include "params/download.h"
#include "tests/params/ui/paramuitest.h"

namespace {

class ParamChange : public ParamUiTest {
 protected:
  // What every accepted entry sends after its own requests.
  void Tail() {
    for (int axis = 1; axis <= 3; ++axis)
      DrvSetAxisTravelLimits(axis, params.GetFloat(21506 + axis - 1), params.GetFloat(21509 + axis - 1));
    DrvSetRotaryDiameter(params.GetFloat(22504));
    DrvSendRecord8F(
        DrvRecord8F{static_cast<uint32_t>(params.GetInt(16500)), static_cast<uint32_t>(params.GetInt(16501)),
                    static_cast<uint32_t>(params.GetInt(16502)), static_cast<uint32_t>(params.GetInt(16503)),
                    static_cast<uint32_t>(params.GetInt(12019))});
    DrvSetJogDirMask(JogDirMask(params));
    DrvSetAxisLiftSpeed(3, params.GetFloat(12010));
    DrvSetAxisPlungeSpeed(3, params.GetFloat(12009));
    SendToolPairs(params);
  }
};

TEST_F(ParamChange, EachChangedValueSendsItsCommandAndTheTailAlways) {
  ToolTableEntry tool{};
  tool.value64 = 8;
  tool.value68 = 2;
  tool.value72 = 5;
  params.SetToolEntry(0, tool);
  params.SetInt(31003, 1);
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<void()> own;  // the requests of the change itself, in order
  } cases[] = {
      {"nothing", [] {}, [] {}},
      {"interpolation", [&] { params.SetInt(12004, 1); }, [] { DrvSetInterpolationMode(1); }},
      {"spindle maximum", [&] { params.SetFloat(31500, 12000); },
       [&] { DrvSetSpindleValue9E(params.GetFloat(31506) * 12000); }},
      {"hand-wheel direction", [&] { params.SetInt(71007, 1 - params.GetInt(71007)); },
       [&] { DrvSetHandwheelDir(static_cast<uint32_t>(params.GetInt(71007))); }},
      {"Y maximum speed", [&] { params.SetFloat(12505, 7000); }, [] { DrvSetAxisMaxSpeed(2, 7000); }},
      {"smoothing", [&] { params.SetFloat(12516, 0.25f); }, [] { DrvSetSmoothingTime(0.25f); }},
      {"idle acceleration and jerk",
       [&] {
         params.SetFloat(12017, 900);
         params.SetFloat(12018, 9000);
       },
       [] {
         DrvSetIdleAccel(900);
         DrvSetIdleJerk(9000);
       }},
  };
  for (const Case& c : cases) {
    params.SetDefaults();
    params.SetToolEntry(0, tool);
    params.SetInt(31003, 1);
    const ParamEditBefore before = RememberBeforeEdit(host);
    c.change();
    const auto got = Record([&] { ApplyAcceptedInput(host, before, false); });
    const auto want = Record([&] {
      c.own();
      DrvSetHandwheelGuideRatio(static_cast<float>(params.GetInt(71000)) / static_cast<float>(params.GetInt(71001)));
      Tail();
    });
    EXPECT_EQ(got, want) << c.what;
  }
}

TEST_F(ParamChange, EarlyRequestsPrecedeTheSpeedsAndTheTail) {
  const ParamEditBefore before = RememberBeforeEdit(host);
  params.SetInt(12004, 1);
  params.SetFloat(12504, 6543);
  const auto got = Record([&] { ApplyAcceptedInput(host, before, false); });
  const auto want = Record([&] {
    DrvSetInterpolationMode(1);
    DrvSetAxisMaxSpeed(1, 6543);
    DrvSetHandwheelGuideRatio(1.0f);
    Tail();
  });
  EXPECT_EQ(got, want);
}

TEST_F(ParamChange, FeedsAreHeldToTheFastestAxis) {
  struct Case {
    float x, y, z;       // maximum speeds after the entry
    float feedAfter[4];  // 11000, 11001, 12006, 12007
  } cases[] = {
      // One axis still fast enough: nothing changes.
      {100, 100, 20000, {-1, -1, -1, -1}},
      // All three slower than every feed: each becomes the fastest of them.
      {150, 300, 200, {300, 300, 300, 300}},
  };
  for (const Case& c : cases) {
    params.SetDefaults();
    const float feeds[4] = {params.GetFloat(11000), params.GetFloat(11001), params.GetFloat(12006),
                            params.GetFloat(12007)};
    const ParamEditBefore before = RememberBeforeEdit(host);
    params.SetFloat(12504, c.x);
    params.SetFloat(12505, c.y);
    params.SetFloat(12506, c.z);
    ApplyAcceptedInput(host, before, false);
    const int numbers[4] = {11000, 11001, 12006, 12007};
    for (int i = 0; i < 4; ++i) {
      const float want = c.feedAfter[i] < 0 ? feeds[i] : std::min(feeds[i], c.feedAfter[i]);
      EXPECT_FLOAT_EQ(params.GetFloat(numbers[i]), want) << numbers[i];
    }
  }
  // The feed field shows the manual feed on the manual page, else the
  // default feed; the spindle field the default spindle speed.
  host.manualPage = true;
  ApplyAcceptedInput(host, RememberBeforeEdit(host), false);
  EXPECT_FLOAT_EQ(host.infoBar[1014], params.GetFloat(11000));
  EXPECT_FLOAT_EQ(host.infoBar[1022], params.GetFloat(31501));
  host.manualPage = false;
  ApplyAcceptedInput(host, RememberBeforeEdit(host), false);
  EXPECT_FLOAT_EQ(host.infoBar[1014], params.GetFloat(12007));
}

TEST_F(ParamChange, MarksControlsAndRestart) {
  params.SetInt(31504, 1);
  params.SetInt(31505, 3);
  params.SetInt(91000, 0);
  ParamEditBefore before = RememberBeforeEdit(host);
  EXPECT_EQ(host.multiZBeforeEdit, 1);
  params.SetInt(12014, 1);
  ApplyAcceptedInput(host, before, true);
  EXPECT_TRUE(params.m_bRestartPending);
  EXPECT_FALSE(host.vietnamese);
  EXPECT_EQ(host.cycleButtons, std::vector<bool>{true});
  EXPECT_EQ(host.zAxisCounts, std::vector<int>{3});

  // A count outside 1..8 leaves the heads alone; an unchanged 12014 the buttons.
  params.m_bRestartPending = false;
  params.SetInt(31505, 9);
  params.SetInt(91000, 1);
  ApplyAcceptedInput(host, RememberBeforeEdit(host), false);
  EXPECT_FALSE(params.m_bRestartPending);
  EXPECT_TRUE(host.vietnamese);
  EXPECT_EQ(host.cycleButtons.size(), 1u);
  EXPECT_EQ(host.zAxisCounts.size(), 1u);
}

TEST_F(ParamChange, ZeroGuideDenominatorIsNeverSent) {
  // A restored backup may hold 0 where the check would refuse it.
  params.SetInt(71001, 0);
  const auto got = Record([&] { ApplyAcceptedInput(host, RememberBeforeEdit(host), false); });
  const auto want = Record([&] { Tail(); });
  EXPECT_EQ(got, want);
}

TEST_F(ParamChange, YesNoSendsOnlyTheTail) {
  params.SetInt(15001, 1);
  const ParamEditBefore before = RememberBeforeEdit(host);
  params.SetFloat(12504, 6543);  // not looked at by the yes/no dialog
  const auto got = Record([&] { ApplyAcceptedYesNo(host, before, true); });
  const auto want = Record([&] { Tail(); });
  EXPECT_EQ(got, want);
  EXPECT_EQ(host.arcIncremental, 1);
  EXPECT_TRUE(params.m_bRestartPending);
}

}  // namespace

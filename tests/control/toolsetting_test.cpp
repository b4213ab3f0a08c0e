// The floating tool setting and the fixed tool setting's two modes on the
// simulated machine with its probe at a known height. The worker runs on
// the test's thread; its pauses advance the machine's clock.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "control/statefiles.h"
#include "control/toolsetting.h"
#include "tests/control/motionfixture.h"

namespace {

class ToolSetting : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    g_toolSetStopRequest = false;
    g_toolSelection = 0;
    g_activeWcs = 54;
    for (int axis = 1; axis <= 3; ++axis)
      machine->SetOriginSwitch(axis, axis < 3 ? -1000.0 : 1000.0, axis < 3 ? -1 : 1);
    CreateDataFolders();
    auto& p = d().m_params;
    p.SetFloat(14500, 10.0f);  // the setter block
    p.SetFloat(14507, 600.0f);
    p.SetFloat(31006, 0.0f);                                          // tool changes at machine Z 0
    DrvSetAxisTravelLimits(3, p.GetFloat(21508), p.GetFloat(21511));  // Z lower limit -100
    machine->SetProbeHeight(-30.0);
    d().m_workOrigin[2] = 2.0f;
  }
  void TearDown() override {
    g_toolSelection = 0;
    MotionTest::TearDown();
  }
  FrameData& d() { return frame.d; }
  // Every head back to machine Z 0 (the probe stays where it is), then the
  // heads of `mask` selected.
  void HeadsUpAndSelect(uint16_t mask) {
    for (int n = 1; n <= 8; ++n) {
      DrvSelectZHeads(static_cast<uint16_t>(1u << (n - 1)));
      DrvMoveAxis(3, static_cast<float>(-machine->Position(n + 2)));
      Settle();
    }
    DrvSelectZHeads(mask);
    frame.UpdatePositions();
  }
  int Touches() { return static_cast<int>(LogOf(DRV_TOOL_SETTING_START).size()); }
  std::vector<int> ToolSelections() {
    std::vector<int> out;
    for (const auto& s : LogOf(DRV_TOOL_SELECTION)) {
      uint16_t v = 0;
      std::memcpy(&v, s.input.data(), 2);
      out.push_back(v);
    }
    return out;
  }
};

// Touch at machine Z -30 with common Z 2 and a 10 mm block: the offset is
// -42, so the work Z of the touch point is the block's thickness.
constexpr float kResult = -42.0f;

TEST_F(ToolSetting, FloatingResultReachesTheActiveOffsetItsRecordAndTheDriver) {
  FloatToolSetThread();
  EXPECT_NEAR(d().m_activeOffset[2], kResult, 1e-3);
  EXPECT_EQ(Touches(), 2);
  EXPECT_EQ(frame.runState, 3);
  EXPECT_TRUE(frame.Has("state 21"));
  EXPECT_TRUE(frame.Has("status " + T(40312)));
  EXPECT_TRUE(frame.Has("save coordinates " + std::to_string(kResult)));
  EXPECT_NEAR(machine->Position(3), -20.0, 1e-3);  // 10 mm above the second touch
  WorkOffsetFile file;
  ASSERT_EQ(ReadWorkOffsetFile(GetWorkOffsetPath(), &file), WorkOffsetRead::Ok);
  EXPECT_EQ(file.activeWcs, 54u);
  EXPECT_NEAR(file.records[0].z, kResult, 1e-3);
  EXPECT_EQ(file.records[5].system, 6u);
  EXPECT_NEAR(d().m_wcsTable.records[0].z, kResult, 1e-3);
  // The file was new: every system went to the driver, G54 with the result.
  const std::vector<Sent> sent = LogOf(DRV_WORK_OFFSET);
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_NEAR(sent[0].D(24), kResult, 1e-3);
}

TEST_F(ToolSetting, FloatingResultGoesToTheHeadOrTheTools) {
  struct Case {
    const char* what;
    bool multiZ;
    uint16_t mask;
    bool multiTool;
    int selection;
    int measureOnlyCurrent;
    std::vector<int> toolsWritten;  // tool table entries that get the result
    int headOffset;                 // index of m_zHeadOffset written, -1 none
    bool activeWritten;
    std::vector<int> selectionsSent;  // tool changes between the measurements
  } cases[] = {
      {"head Z5 of several", true, 16, false, 0, 1, {}, 3, false, {}},
      {"head Z1 of several", true, 1, false, 0, 1, {}, -1, true, {}},
      {"only the current tool", false, 0, true, 2, 1, {2}, -1, false, {}},
      {"tools of the set from the current one up", false, 0, true, 2, 0, {2, 1, 3}, -1, false, {1, 3}},
      {"a combined selection writes no tool", false, 0, true, 12, 1, {}, -1, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& p = d().m_params;
    p.SetInt(31504, c.multiZ ? 1 : 0);
    p.SetInt(91001, c.multiTool ? 1 : 0);
    p.SetInt(31003, 3);
    p.SetInt(14509, c.measureOnlyCurrent);
    for (int t = 0; t < 4; ++t) p.SetToolEntry(t, ToolTableEntry{});
    for (float& z : d().m_zHeadOffset) z = 0;
    d().m_activeOffset[2] = 0;
    d().m_wZHeadMask = c.mask;
    HeadsUpAndSelect(c.mask);
    g_toolSelection = c.selection;
    machine->ClearCommandLog();
    frame.Clear();

    FloatToolSetThread();

    for (int t = 1; t <= 4; ++t) {
      const bool written = std::find(c.toolsWritten.begin(), c.toolsWritten.end(), t) != c.toolsWritten.end();
      EXPECT_NEAR(p.GetToolEntry(t - 1).offsetZ, written ? kResult : 0.0f, 1e-3) << "tool " << t;
    }
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(d().m_zHeadOffset[i], i == c.headOffset ? kResult : 0.0f, 1e-3);
    EXPECT_NEAR(d().m_activeOffset[2], c.activeWritten ? kResult : 0.0f, 1e-3);
    EXPECT_EQ(Touches(), 2 * static_cast<int>(std::max<size_t>(1, c.toolsWritten.size())));
    EXPECT_EQ(ToolSelections(), c.selectionsSent);
    EXPECT_EQ(frame.runState, 3);
    EXPECT_TRUE(frame.Has("status " + T(40312)));
  }
}

TEST_F(ToolSetting, RefusalsAndEndingsWithoutAResult) {
  struct Case {
    const char* what;
    uint16_t mask;       // with several heads; 0 keeps one head
    double probeHeight;  // frame Z of the probe's switch
    uint64_t stopAtMs;   // 0: no stop
    std::string status;
    bool entered;
  } cases[] = {
      {"no head selected", 0x100, -30, 0, "status! " + T(40843), false},
      {"two heads selected", 0x5, -30, 0, "status! " + T(40846), false},
      {"no contact above the lower limit", 0, -200, 0, "status! " + T(42740), true},
      {"stop during the first descent", 0, -30, 200, "status " + T(40311), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& p = d().m_params;
    p.SetInt(31504, c.mask ? 1 : 0);
    d().m_wZHeadMask = static_cast<uint16_t>(c.mask & 0xFF);
    HeadsUpAndSelect(c.mask ? static_cast<uint16_t>(c.mask & 0xFF) : 0);
    machine->SetProbeHeight(c.probeHeight);
    d().m_activeOffset[2] = 5.0f;
    machine->ClearCommandLog();
    frame.Clear();
    if (c.stopAtMs)
      At(clock.NowMs() + c.stopAtMs, [] {
        // The operator's stop, as the run controller sends it.
        DrvStopAxes(1, 2, 3);
        g_toolSetStopRequest = true;
      });

    FloatToolSetThread();
    atTime = nullptr;

    EXPECT_TRUE(frame.Has(c.status));
    EXPECT_NEAR(d().m_activeOffset[2], 5.0f, 1e-6);  // nothing written
    EXPECT_EQ(frame.Has("state 21"), c.entered);
    EXPECT_EQ(frame.runState, 3);
    EXPECT_FALSE(g_toolSetStopRequest);
    if (c.entered) {
      EXPECT_TRUE(frame.Has("mode " + T(40013)));
      EXPECT_TRUE(frame.Has("machine " + T(40269)));
    } else {
      EXPECT_EQ(Touches(), 0);
      EXPECT_FALSE(frame.Has("idle controls"));
    }
    if (c.probeHeight < -100) {
      EXPECT_EQ(Touches(), 1);
      EXPECT_NEAR(machine->Position(3), -100.0, 1e-3);  // stopped at the bound, not below
      EXPECT_EQ(DrvGetSoftLimitState(3), 0);            // an end without contact is no limit alarm
    }
  }
}

TEST_F(ToolSetting, FixedSettingAfterAToolChangeKeepsTheReferenceWithACommonZ) {
  // Mode 0 records the touch as a work Z; mode 1 then gives the offset that
  // brings every touch back to that work Z, the common Z taken off once.
  auto& p = d().m_params;
  p.SetFloat(14502, 0.0f, 0);
  p.SetFloat(14502, 0.0f, 1);
  p.SetFloat(14502, -20.0f, 2);
  d().m_workOrigin[2] = -8.0f;
  d().m_activeOffset[2] = 0.0f;
  machine->SetProbeHeight(-35.0);
  g_fixToolMode = 0;
  FixedToolSetThread();
  EXPECT_NEAR(g_fixToolRefZ, -27.0f, 1e-3);  // -35 - (-8) - 0

  struct Step {
    double probe;  // a tool of another length touches elsewhere
    float offset;
  } steps[] = {{-35.0, 0.0f}, {-32.0, 3.0f}, {-40.0, -5.0f}};
  for (const auto& s : steps) {
    machine->SetProbeHeight(s.probe);
    g_fixToolMode = 1;
    FixedToolSetThread();
    EXPECT_NEAR(d().m_activeOffset[2], s.offset, 1e-3) << s.probe;
    // The touch point's work Z is the reference again.
    EXPECT_NEAR(s.probe - d().m_workOrigin[2] - d().m_activeOffset[2], -27.0, 1e-3);
    WorkOffsetFile file;
    ASSERT_EQ(ReadWorkOffsetFile(GetWorkOffsetPath(), &file), WorkOffsetRead::Ok);
    EXPECT_NEAR(file.records[0].z, s.offset, 1e-3);
  }
  g_fixToolMode = 0;
}

}  // namespace

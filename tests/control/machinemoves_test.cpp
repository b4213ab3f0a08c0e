// The machine-move threads (returns, fixed tool setting, tool change) on the
// simulated machine. Each thread procedure runs on the test's thread here;
// its pauses advance the machine's clock.

#include <cmath>

#include "control/returnmoves.h"
#include "control/toolchange.h"
#include "control/toolsetting.h"
#include "common/toolselection.h"
#include "tests/control/motionfixture.h"

namespace {

// Runs each move procedure to its end from a known position, then checks the moves sent, the run
// state left behind and the lines shown. PlaceAt names the standing position, the procedure works
// out relative distances from there, and Moves reads them back from the command log with their
// axis mask: 1 for X, 2 for Y, 4 for Z, so 3 is X and Y together. FixedToolSetting and ToolChange
// build on this SetUp and add their own parameters and start position. The globals outlive a test,
// so SetUp puts these back each time.
class MachineMoves : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    // The refusal test expects no hand wheel command with this 1; the emergency stop test sets 0
    // and expects one.
    g_jogMode = 1;
    // A finished return puts 500 here, while one ended by the emergency stop has to leave the -1.
    g_returnDoneCountdown = -1;
    g_toolSetStopRequest = false;
    g_fixToolMode = 0;
    g_fixToolRefZ = 0.0f;
    g_workDegX = 0.0f;
    g_workDegY = 0.0f;
    // The origin switches out of the way of the moves.
    machine->SetOriginSwitch(1, -1000.0, -1);
    // Direction -1 makes the switch below the given position and 1 above it, so at -1000 and 1000
    // the switches stay open.
    machine->SetOriginSwitch(2, -1000.0, -1);
    machine->SetOriginSwitch(3, 1000.0, 1);
    CreateDataFolders();
  }
  // The machine coordinates of X, Y, Z1 (the machine stands still).
  void PlaceAt(float x, float y, float z) {
    // Gives the standing axes new coordinates without driving them, then refreshes g_machinePos
    // and g_workPos, which would otherwise keep the old numbers until the next monitor pass.
    DrvSetAxisPosition(1, x);
    DrvSetAxisPosition(2, y);
    DrvSetAxisPosition(3, z);
    frame.UpdatePositions();
  }
  // The moves sent: axes mask and the three distances.
  struct Move {
    int axes;
    double x, y, z;
  };
  std::vector<Move> Moves() {
    std::vector<Move> out;
    // The distances lie in the command's input as doubles at bytes 0, 8 and 16.
    for (const auto& s : LogOf(DRV_MOVE)) out.push_back({s.high, s.D(0), s.D(8), s.D(16)});
    return out;
  }
  void ExpectMoves(const std::vector<Move>& expected, const char* what) {
    auto got = Moves();
    // A wrong count leaves only this helper, which keeps the loop inside both lists; the calling
    // test goes on with its other checks.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].axes, expected[i].axes) << what << " move " << i;
      // A distance whose axis is not in the mask counts as 0, so the tables write 0 there whatever
      // the command carries.
      const double gx = got[i].axes & 1 ? got[i].x : 0, gy = got[i].axes & 2 ? got[i].y : 0;
      const double gz = got[i].axes & 4 ? got[i].z : 0;
      EXPECT_NEAR(gx, expected[i].x, 1e-3) << what << " move " << i;
      EXPECT_NEAR(gy, expected[i].y, 1e-3) << what << " move " << i;
      EXPECT_NEAR(gz, expected[i].z, 1e-3) << what << " move " << i;
    }
  }
  ToolTableEntry Tool(float x, float y, float z) {
    ToolTableEntry e{};
    e.offsetX = x;
    e.offsetY = y;
    e.offsetZ = z;
    return e;
  }
};

// --- Return to the work origin ---------------------------------------------------------

TEST_F(MachineMoves, ReturnToWorkOriginOrdersZAndXYByTheSafeHeight) {
  // The safe height is 5 and moves are relative: from Z -3 the lift is 5 - (-3) = 8, from Z 12 the
  // descent is 5 - 12 = -7.
  frame.d.m_params.SetFloat(12005, 5.0f);
  struct Case {
    const char* what;
    float x, y, z;
    std::vector<Move> moves;
  } cases[] = {
      {"below the safe height: Z up first", 10, 20, -3, {{4, 0, 0, 8}, {3, -10, -20, 0}}},
      {"above it: X and Y first", 10, 20, 12, {{3, -10, -20, 0}, {4, 0, 0, -7}}},
      {"X and Y at the origin: Z only", 0.0005f, -0.0005f, -3, {{4, 0, 0, 8}}},
  };
  for (const auto& c : cases) {
    PlaceAt(c.x, c.y, c.z);
    machine->ClearCommandLog();
    frame.Clear();
    // Set by hand because the procedure has to clear it when it ends; without this the check after
    // the call would prove nothing.
    g_workOriginThread = true;
    ReturnToWorkOriginThread();
    ExpectMoves(c.moves, c.what);
    EXPECT_FALSE(g_workOriginThread) << c.what;
    EXPECT_EQ(frame.runState, 3) << c.what;
    EXPECT_TRUE(frame.Has("show 7 full")) << c.what;
    EXPECT_TRUE(frame.Has("status " + T(40300))) << c.what;
    EXPECT_TRUE(frame.Has("log 19")) << c.what;
    EXPECT_EQ(g_returnDoneCountdown, 500) << c.what;
    EXPECT_NEAR(machine->Position(3), 5.0, 1e-3) << c.what;
  }
}

// 725 degrees is two full turns and 5 degrees, and only the 5 are turned back: on a diameter of
// 100 that is 5 * 100 * pi / 360, about 4.363 along X. The X position of 60 plays no part in the
// distance, and with Z already at the safe height 0 no Z move follows.
TEST_F(MachineMoves, RotaryAxisReturnsWithinOneTurnAndIsBasedAgain) {
  auto& p = frame.d.m_params;
  p.SetInt(91500, 1);
  p.SetInt(91501, 0);
  p.SetFloat(22504, 100.0f);
  p.SetFloat(12005, 0.0f);
  PlaceAt(60, 0, 0);
  g_workDegX = 725.0f;
  ReturnToWorkOriginThread();
  ExpectMoves({{3, -(5 * 100 * 3.1415926 / 360), 0, 0}}, "rotary");
  auto positions = LogOf(DRV_AXIS_POSITION);
  ASSERT_FALSE(positions.empty());
  // PlaceAt sets axis 3 last, so a last entry for axis 1 comes from the return itself.
  EXPECT_EQ(positions.back().high, 1);
  const float rebased = positions.back().F();
  EXPECT_FLOAT_EQ(frame.d.m_activeOffset[0], rebased);
  EXPECT_FLOAT_EQ(g_machinePos[0], rebased);
}

// The state set by the pause must survive: the procedure leaves 8 in place instead of going to 3,
// and sends neither the Z move nor the final log line.
TEST_F(MachineMoves, PausedReturnEndsAfterItsMoveAndResumesFromThere) {
  frame.d.m_params.SetFloat(12005, 5.0f);
  PlaceAt(100, 100, 20);  // X and Y first, then Z down
  // The run controller's pause during the XY move.
  At(300, [this] {
    frame.runState = StateNo(8);
    DrvStopAxes(1, 2, 3);
  });
  ReturnToWorkOriginThread();
  EXPECT_EQ(frame.runState, 8);
  EXPECT_EQ(Moves().size(), 1u);  // Z was not moved
  EXPECT_FALSE(frame.Has("log 19"));
  EXPECT_GT(machine->Position(1), 1.0);

  // The start while paused starts the return again from where it stands.
  frame.UpdatePositions();
  machine->ClearCommandLog();
  // The run state is still 8 here, which the procedure accepts as a start, unlike state 1 in the
  // next test.
  ReturnToWorkOriginThread();
  EXPECT_EQ(frame.runState, 3);
  EXPECT_NEAR(machine->Position(1), 0.0, 1e-3);
  EXPECT_NEAR(machine->Position(2), 0.0, 1e-3);
  EXPECT_NEAR(machine->Position(3), 5.0, 1e-3);
}

TEST_F(MachineMoves, ReturnsRefuseWhatTheyMustNotDo) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    bool moves;
    // A line the frame must have noted; empty when the case asks for none.
    std::string note;
  } cases[] = {
      {"a run is under way", [this] { frame.runState = StateNo(1); }, false, ""},
      {"simulation mode", [this] { frame.simulation = true; }, false, ""},
      {"heads not in one plane",
       [this] {
         frame.d.m_params.SetInt(31504, 1);
         frame.d.m_wZHeadMask = 0x3;
         frame.planeOk = false;
       },
       false, "state 3"},
      {"no head selected: X and Y only",
       [this] {
         frame.d.m_params.SetInt(31504, 1);
         frame.d.m_wZHeadMask = 0;
       },
       true, "log 19"},
      {"an origin switch is made", [this] { machine->SetOriginSwitch(2, 50.0, -1); },  // Y stands on its switch
       false, "state 3"},
  };
  for (const auto& c : cases) {
    // Each pass undoes the parameters, state and flags of the one before but not a moved origin
    // switch, so the switch case has to stay last.
    frame.d.m_params.SetDefaults();
    frame.runState = StateNo(3);
    frame.simulation = false;
    frame.planeOk = true;
    PlaceAt(10, 10, -3);
    c.arrange();
    machine->ClearCommandLog();
    frame.Clear();
    ReturnToWorkOriginThread();
    const auto moves = Moves();
    EXPECT_EQ(!moves.empty(), c.moves) << c.what;
    // Z is left alone in every case, also in the one that moves, which has no head selected.
    for (const auto& m : moves) EXPECT_EQ(m.axes & 4, 0) << c.what;
    EXPECT_TRUE(c.note.empty() || frame.Has(c.note)) << c.what;
    EXPECT_TRUE(LogOf(DRV_HANDWHEEL_MODE).empty()) << c.what;
  }
}

TEST_F(MachineMoves, EmergencyStopDuringAReturnEndsItWithTheEmergencyText) {
  frame.d.m_params.SetFloat(12005, 5.0f);
  g_jogMode = 0;
  PlaceAt(50, 50, -3);
  At(200, [this] {
    // Both flags are needed: the fake monitor pass refreshes positions only and does not carry the
    // machine's emergency stop into the frame data.
    machine->SetEmergencyStop(true);
    frame.d.m_bEStopActive = true;  // as the monitor sees it
  });
  ReturnToWorkOriginThread();
  EXPECT_TRUE(frame.Has("status! " + T(40301)));
  EXPECT_TRUE(frame.Has("lamp 0 on"));
  EXPECT_FALSE(frame.Has("status " + T(40300)));
  EXPECT_EQ(g_returnDoneCountdown, -1);
  EXPECT_EQ(LogOf(DRV_HANDWHEEL_MODE).size(), 1u);  // back to the hand wheel
  EXPECT_FALSE(machine->Moving(1) || machine->Moving(2) || machine->Moving(3));
}

// --- Return to the fixed point ----------------------------------------------------------

TEST_F(MachineMoves, ReturnToFixedPointMovesOnlyWhenXAndYAreNotThere) {
  // The fixed point is X 100, Y 50, Z -20. The order follows the direction of Z: from 0 it goes
  // down 20 and waits for X and Y, from -30 it goes up 10 and moves first.
  auto& p = frame.d.m_params;
  p.SetFloat(12001, 100.0f, 0);
  p.SetFloat(12001, 50.0f, 1);
  p.SetFloat(12001, -20.0f, 2);
  struct Case {
    const char* what;
    float x, y, z;
    std::vector<Move> moves;
  } cases[] = {
      {"fixed Z lower: X and Y first", 0, 0, 0, {{3, 100, 50, 0}, {4, 0, 0, -20}}},
      {"fixed Z higher: Z first", 0, 0, -30, {{4, 0, 0, 10}, {3, 100, 50, 0}}},
      {"at X and Y, below the fixed Z: nothing", 100, 50, -30, {}},
      {"at X and Y, above the fixed Z: nothing", 100, 50, 0, {}},
  };
  for (const auto& c : cases) {
    PlaceAt(c.x, c.y, c.z);
    machine->ClearCommandLog();
    frame.Clear();
    g_fixedPointThread = true;
    ReturnToFixedPointThread();
    ExpectMoves(c.moves, c.what);
    EXPECT_FALSE(g_fixedPointThread) << c.what;
    EXPECT_EQ(frame.runState, 3) << c.what;
    EXPECT_TRUE(frame.Has("show 9 full")) << c.what;
    // The final status is due even when no move was needed, so the two cases already at X and Y
    // end like the others.
    EXPECT_TRUE(frame.Has("status " + T(40425))) << c.what;
    EXPECT_EQ(LogOf(DRV_VALUE_C1).size(), 1u) << c.what;
  }
}

// X is sent to 100 with its upper limit at 40, so the fault comes up in the middle of the X and Y
// move. The procedure must then go idle without the final status.
TEST_F(MachineMoves, SoftLimitDuringTheFixedPointReturnEndsItIdle) {
  frame.d.m_params.SetFloat(12001, 100.0f, 0);
  PlaceAt(0, 0, 0);
  DrvSetAxisTravelLimits(1, -500.0f, 40.0f);
  DrvEnableSoftLimit(1);
  ReturnToFixedPointThread();
  EXPECT_EQ(frame.runState, 3);
  EXPECT_TRUE(frame.Has("idle controls"));
  EXPECT_FALSE(frame.Has("status " + T(40425)));
  EXPECT_EQ(LogOf(DRV_RUN_STATE).size(), 1u);
  EXPECT_EQ(Moves().size(), 1u);  // Z was not moved after the fault

  // With the limit passed the return does not start at all.
  frame.Clear();
  machine->ClearCommandLog();
  // X still stands past its limit from the first call, so the fault is there before any move could
  // be sent.
  ReturnToFixedPointThread();
  EXPECT_TRUE(Moves().empty());
  EXPECT_FALSE(frame.Has("show 9 full"));
}

// --- Fixed tool setting ---------------------------------------------------------------

class FixedToolSetting : public MachineMoves {
 protected:
  // PlaceAt relates the two Z scales: a standing frame Z of 0 becomes machine -5, so the probe at
  // frame -30 closes at -30 - 5 = -35. Another start Z would shift the expected contact heights.
  void SetUp() override {
    MachineMoves::SetUp();
    auto& p = frame.d.m_params;
    p.SetFloat(14502, 50.0f, 0);  // the tool setter's X, Y
    p.SetFloat(14502, 40.0f, 1);
    p.SetFloat(14502, -25.0f, 2);  // the fast descent ends 5 mm above the probe
    p.SetFloat(14507, 600.0f);
    machine->SetProbeHeight(-30.0);  // frame Z; machine Z -35 after PlaceAt
    frame.d.m_workOrigin[0] = 10.0f;
    frame.d.m_workOrigin[1] = 5.0f;
    frame.d.m_workOrigin[2] = -8.0f;
    PlaceAt(20, 20, -5);
  }
};

// With g_fixToolMode 0 the contact height becomes the reference, in the global and in parameter
// 91505. The end position X 10, Y 5 is the work origin from SetUp, while Z ends raised at machine
// 0.
TEST_F(FixedToolSetting, FirstSettingRecordsTheReferenceAndReturnsToTheWorkOrigin) {
  g_fixedToolSetThread = true;
  FixedToolSetThread();
  EXPECT_FALSE(g_fixedToolSetThread);
  // The probe's switch (machine Z -35) is work Z -27.
  EXPECT_NEAR(g_fixToolRefZ, -27.0f, 0.01);
  EXPECT_NEAR(frame.d.m_params.GetFloat(91505), -27.0f, 0.01);
  EXPECT_TRUE(plat::FileExists(GetSysParaPath()));
  // A setting that meets the probe probes twice; the test without contact expects a single start.
  EXPECT_EQ(LogOf(DRV_TOOL_SETTING_START).size(), 2u);
  EXPECT_NEAR(machine->Position(1), 10.0, 1e-3);
  EXPECT_NEAR(machine->Position(2), 5.0, 1e-3);
  EXPECT_NEAR(machine->Position(3), 0.0, 1e-3);
  EXPECT_EQ(frame.runState, 3);
  EXPECT_TRUE(frame.Has("status " + T(40312)));
  // The thread owned the monitor: timer off, passes of its own, timer on at the end.
  auto lines = frame.Lines();
  EXPECT_EQ(lines.front(), "timer off");
  EXPECT_EQ(lines.back(), "timer on");
  EXPECT_GT(frame.monitorPasses, 10);
  // SetToolBarButtons names only the buttons that are on, so this exact line also shows pause,
  // resume and stop as off.
  EXPECT_TRUE(frame.Has("toolbar origin measure simulate start"));
  EXPECT_EQ(frame.d.m_dwEnableMachineType & 7u, 0u);
}

// Mode 1 measures against the stored reference and leaves that reference as it was. Tool 2 is
// entry 1 of the table, where Z is replaced and X stays.
TEST_F(FixedToolSetting, SettingAfterAToolChangeSetsTheActiveAndTheToolOffset) {
  auto& p = frame.d.m_params;
  p.SetInt(91001, 1);
  p.SetToolEntry(1, Tool(1, 2, 3));
  g_toolSelection = 2;
  g_fixToolMode = 1;
  g_fixToolRefZ = -33.0f;
  FixedToolSetThread();
  // Machine Z -35 less the common Z -8 and the reference -33.
  EXPECT_NEAR(frame.d.m_activeOffset[2], 6.0f, 0.01);
  EXPECT_NEAR(p.GetToolEntry(1).offsetZ, 6.0f, 0.01);
  EXPECT_FLOAT_EQ(p.GetToolEntry(1).offsetX, 1.0f);
  // The frame notes the offset as it is at the moment of saving, so this line is found only if the
  // new offset was in place before the file was written.
  EXPECT_TRUE(frame.Has("save coordinates " + std::to_string(frame.d.m_activeOffset[2])));
  EXPECT_NEAR(g_fixToolRefZ, -33.0f, 1e-6);
  // SetUp does not reset this global, so the test puts it back for those that follow.
  g_toolSelection = 0;
}

// The lower limit of -100 lies well above the probe at -300, so the first probing ends without
// contact and no second one starts. Both modes are run because each has its own value to protect:
// the reference in mode 0, the active offset in mode 1.
TEST_F(FixedToolSetting, NoContactAboveTheLowerLimitTakesNothing) {
  auto& p = frame.d.m_params;
  DrvSetAxisTravelLimits(3, p.GetFloat(21508), p.GetFloat(21511));  // Z lower limit -100
  machine->SetProbeHeight(-300.0);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    PlaceAt(20, 20, -5);
    frame.d.m_activeOffset[2] = 4.0f;
    g_fixToolRefZ = -33.0f;
    p.SetFloat(91505, -33.0f);
    g_fixToolMode = mode;
    frame.Clear();
    machine->ClearCommandLog();
    FixedToolSetThread();
    EXPECT_EQ(LogOf(DRV_TOOL_SETTING_START).size(), 1u);
    EXPECT_NEAR(machine->Position(3), -100.0, 1e-3);  // not below the limit
    EXPECT_TRUE(frame.Has("status! " + T(42740)));
    EXPECT_FALSE(frame.Has("status " + T(40312)));
    EXPECT_NEAR(g_fixToolRefZ, -33.0f, 1e-6);
    EXPECT_NEAR(p.GetFloat(91505), -33.0f, 1e-6);
    EXPECT_NEAR(frame.d.m_activeOffset[2], 4.0f, 1e-6);
    EXPECT_EQ(frame.runState, 3);
    EXPECT_EQ(frame.Lines().back(), "timer on");
    // Lifts Z off its limit for the next mode. PlaceAt only renames the position, so without the
    // lift the second pass would start one whole descent lower.
    DrvMoveAxis(3, 100.0f);
    Settle();
  }
}

TEST_F(FixedToolSetting, AStopEndsItWithTheMonitorGivenBack) {
  struct Case {
    const char* what;
    bool probing;
    std::string text;
  } cases[] = {
      {"before the probing", false, ""},
      {"while probing", true, "status " + T(40486)},
  };
  for (const auto& c : cases) {
    PlaceAt(20, 20, -5);
    frame.runState = StateNo(3);
    frame.Clear();
    machine->ClearCommandLog();
    // The run controller's stop, seen by the thread at its next poll.
    frame.onMonitorPass = [this, probing = c.probing] {
      // The log holds no probing start until probing begins. With probing false the request
      // therefore comes at the first pass, with true at the first pass after the start was sent.
      if (probing == !LogOf(DRV_TOOL_SETTING_START).empty()) g_toolSetStopRequest = true;
    };
    FixedToolSetThread();
    frame.onMonitorPass = nullptr;
    // The procedure has to take the request back, or the next setting would find it still
    // standing.
    EXPECT_FALSE(g_toolSetStopRequest) << c.what;
    EXPECT_EQ(frame.runState, 15) << c.what;  // the stop sets the idle state itself
    EXPECT_TRUE(c.text.empty() || frame.Has(c.text)) << c.what;
    EXPECT_FALSE(frame.Has("status " + T(40312))) << c.what;
    EXPECT_EQ(frame.Lines().back(), "timer on") << c.what;
    EXPECT_TRUE(frame.Has("manual on")) << c.what;
    // The axes have to stand before the next pass gives them new coordinates.
    Settle();
  }
}

// --- Tool change --------------------------------------------------------------------------

class ToolChange : public MachineMoves {
 protected:
  // Tools count from 1 and table entries from 0, so T1 is entry 0 and T3 entry 2. The expected
  // shift is target less current, 30 - 0 and -10 - 0, and the lift from Z -10 to the change height
  // -2 is 8.
  void SetUp() override {
    MachineMoves::SetUp();
    auto& p = frame.d.m_params;
    p.SetFloat(31006, -2.0f);  // tool-change height
    p.SetFloat(31503, 0.0f);
    p.SetFloat(31502, 0.0f);
    p.SetToolEntry(0, Tool(0, 0, 0));
    p.SetToolEntry(2, Tool(30, -10, 0));
    PlaceAt(0, 0, -10);
    g_toolChangeFrom = 1;
    g_toolChangeTarget = 3;
  }
};

TEST_F(ToolChange, ShiftsXYByTheOffsetsSwitchesOutputsAndRestartsTheSpindle) {
  DrvSpindleOn();
  // The fake monitor pass does not read the spindle, so the flag is set by hand to agree with the
  // driver. Clearing the log afterwards keeps this start out of the order check.
  frame.d.m_bSpindleOn = true;
  machine->ClearCommandLog();
  g_toolChangeThread = true;
  ToolChangeThread();
  EXPECT_FALSE(g_toolChangeThread);
  ExpectMoves({{4, 0, 0, 8}, {3, 30, -10, 0}}, "T1 to T3");
  // Of the four tool outputs only bit 2, for tool 3, may be on.
  EXPECT_EQ(machine->Outputs() & 0xF, 0x4);
  EXPECT_EQ(machine->ToolSelection(), 3);
  EXPECT_EQ(g_toolChangeFrom, 3);
  EXPECT_EQ(frame.runState, 3);
  EXPECT_TRUE(frame.Has("status " + T(40953) + "T1---T3"));
  EXPECT_EQ(frame.Lines().back(), "idle controls");
  // The spindle was stopped before the move and started after the outputs.
  auto log = Log();
  // A command that is not found stays at -1, which makes the ordered comparison below fail.
  int off = -1, on = -1, move = -1;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].code == DRV_SPINDLE_OFF && off < 0) off = static_cast<int>(i);
    if (log[i].code == DRV_SPINDLE_ON) on = static_cast<int>(i);
    if (log[i].code == DRV_MOVE && log[i].high == 3) move = static_cast<int>(i);
  }
  EXPECT_TRUE(off >= 0 && off < move && move < on);
  EXPECT_TRUE(machine->SpindleTurning() || !LogOf(DRV_SPINDLE_ON).empty());
}

// The height of 40 makes the lift 50 long, so that it is still under way at 100 ms. After the stop
// no X and Y move, output or tool selection may follow, and g_toolChangeFrom keeps 1 because the
// tool was not changed.
TEST_F(ToolChange, TheOperatorsStopDuringTheLiftAbortsIt) {
  frame.d.m_params.SetFloat(31006, 40.0f);
  At(100, [this] {
    frame.runState = StateNo(3);
    DrvStopAxes(1, 2, 3);
  });
  ToolChangeThread();
  EXPECT_EQ(Moves().size(), 1u);
  EXPECT_TRUE(LogOf(DRV_TOOL_SELECTION).empty());
  EXPECT_TRUE(LogOf(DRV_OUTPUT).empty());
  EXPECT_EQ(g_toolChangeFrom, 1);
  EXPECT_EQ(frame.Lines().back(), "idle controls");
  EXPECT_TRUE(frame.Has("status "));
}

}  // namespace

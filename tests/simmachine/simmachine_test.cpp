// The simulated machine on a manual clock, driven through the command layer
// exactly as the program drives the motion driver.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>

#include "driver/drv.h"
#include "simmachine/simmachine.h"
#include "tests/driver/drv_calls.h"
#include "tests/testsupport/tempcefs.h"

namespace {

// Runs the simulated machine through the driver's command calls and checks position, time, status
// bits, log and kept state against figures worked out by hand. The fixture installs a machine on a
// manual clock before it opens the driver, and closes the driver before it uninstalls the machine.
// Commands go in through the Drv functions, and results come back through the same layer or
// straight from m_sim. Time passes only where a test advances m_clock, so durations are exact to
// the step and do not depend on the load of the host.
class SimMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_stateFile = m_root.dir() + "/machine.simstate";
    m_sim = SimMachine::Install(m_clock, m_stateFile);
    ASSERT_TRUE(DrvOpen());
  }
  void TearDown() override {
    DrvClose();
    SimMachine::Uninstall();
  }
  // Advances the clock in monitor-sized steps until the axes are idle;
  // returns the time taken.
  uint64_t RunUntilIdle(uint64_t limitMs = 60000) {
    // Only axes 1 to 3 are watched, so a head on axis 4 or 5 counts here only through axis 3
    // moving with it. Reaching the limit raises no failure: with 1 ms steps the default returns
    // 60001, and it is the caller's check of the time or the position that shows the hang.
    uint64_t start = m_clock.NowMs();
    while (DrvIsAxisBusy(1) == 1 || DrvIsAxisBusy(2) == 1 || DrvIsAxisBusy(3) == 1) {
      if (m_clock.NowMs() - start > limitMs) break;
      m_clock.Advance(1);
    }
    return m_clock.NowMs() - start;
  }
  DrvStatusBlock Status() {
    DrvStatusBlock s{};
    DrvReadStatusBlock(&s);
    return s;
  }

  // The root comes first because the state file's path is built from it, and m_sim comes last so
  // that the fixture lets go of the machine before the clock it was given is destroyed.
  TempCeRoot m_root;
  plat::ManualClock m_clock{1000};
  std::string m_stateFile;
  std::shared_ptr<SimMachine> m_sim;
};

TEST_F(SimMachineTest, MovesArriveAtTheRightPlaceInTheRightTime) {
  // Speeds are in mm/min and accelerations in mm/s². X with ramps: 6000 is 100 mm/s, so 100 mm
  // take 1 s, plus 100 / 1000 = 0.1 s for the ramps, 1100 ms. At half override 50 mm/s give 2000
  // ms. The diagonal of 30 and 40 is a path of 50 mm at 50 mm/s, 1000 ms. An acceleration of 1e6
  // makes the ramp 0.1 ms or less, which the tolerance absorbs.
  struct Case {
    const char* name;
    float speed, accel;  // profile of axis 1 (the path profile of X/Y moves)
    uint16_t override;   // percent
    int axisA, axisB;
    float da, db;
    uint64_t expectMs;  // d / v, plus v / a for the two ramps
  };
  const Case cases[] = {
      {"X with ramps", 6000, 1000, 100, 1, 0, 100, 0, 1100},
      {"X at half override", 6000, 1e6f, 50, 1, 0, 100, 0, 2000},
      {"XY diagonal together", 3000, 1e6f, 100, 1, 2, 30, 40, 1000},
      {"Y back", 6000, 1e6f, 100, 2, 0, -25, 0, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases run on one machine without a reset, so each one measures from where the last
    // ended: X stands at 100, 200 and then 230.
    double x0 = m_sim->Position(1), y0 = m_sim->Position(2);
    DrvSetFeedOverride(c.override);
    DrvSetAxisProfile(1, 0, c.speed, c.accel);
    DrvSetAxisProfile(2, 0, c.speed, c.accel);
    if (c.axisB)
      DrvMoveTwoAxes(c.axisA, c.axisB, c.da, c.db);
    else
      DrvMoveAxis(c.axisA, c.da);
    // Half the expected time is half the way as well, because the speed curve is symmetrical, with
    // equal ramps at both ends.
    m_clock.Advance(c.expectMs / 2);
    DrvStatusBlock mid = Status();
    EXPECT_GT(mid.actualFeed, 0.0f);
    if (c.axisB) {  // both axes are halfway together
      EXPECT_NEAR(mid.machinePos[0] - x0, c.da / 2, 0.2);
      EXPECT_NEAR(mid.machinePos[1] - y0, c.db / 2, 0.2);
    }
    uint64_t took = c.expectMs / 2 + RunUntilIdle();
    EXPECT_NEAR(static_cast<double>(took), static_cast<double>(c.expectMs), 3.0);
    DrvStatusBlock end = Status();
    // An axis that takes no part must stay where it was. For "Y back" axisA is 2 and axisB is 0,
    // so dx is 0 and dy is -25.
    double dx = c.axisA == 1 ? c.da : (c.axisB == 1 ? c.db : 0);
    double dy = c.axisA == 2 ? c.da : (c.axisB == 2 ? c.db : 0);
    EXPECT_NEAR(end.machinePos[0], x0 + dx, 1e-3);
    EXPECT_NEAR(end.machinePos[1], y0 + dy, 1e-3);
    EXPECT_EQ(end.actualFeed, 0.0f);
    // Zero means the motion ended by itself; a stop or a limit would leave 1.
    EXPECT_EQ(DrvIsMotionStopped(), 0);
  }
}

TEST_F(SimMachineTest, ZMovesTheSelectedHeadsAtTheLiftAndPlungeSpeeds) {
  // Bit n-1 of the mask selects head n, which is axis n+2: 0x05 has bits 0 and 2 set, hence axes 3
  // and 5, while axis 4 must not move.
  DrvSelectZHeads(0x05);  // heads 1 and 3: axes 3 and 5
  // The profile speed is set far above the plunge and lift speeds on purpose. At 100 mm/s the 10
  // mm would take about 100 ms, so the 1000 ms down and 500 ms up show that the two Z speeds are
  // the ones used.
  DrvSetAxisProfile(3, 0, 6000, 1e6f);
  DrvSetAxisPlungeSpeed(3, 600);  // 10 mm/s down
  DrvSetAxisLiftSpeed(3, 1200);   // 20 mm/s up
  DrvMoveAxis(3, -10);
  EXPECT_NEAR(static_cast<double>(RunUntilIdle()), 1000, 3);
  EXPECT_NEAR(m_sim->Position(3), -10, 1e-3);
  EXPECT_NEAR(m_sim->Position(5), -10, 1e-3);
  EXPECT_EQ(m_sim->Position(4), 0);
  DrvMoveAxis(3, 10);
  EXPECT_NEAR(static_cast<double>(RunUntilIdle()), 500, 3);
  EXPECT_NEAR(m_sim->Position(5), 0, 1e-3);
  EXPECT_EQ(m_sim->ZHeadMask(), 0x05);
}

TEST_F(SimMachineTest, JogRunsUntilStoppedAndEndsAsStopped) {
  DrvSetAxisProfile(1, 0, 6000, 1000);  // 100 mm/s, 0.1 s ramps
  DrvJogAxis(1, 1);
  m_clock.Advance(2000);
  EXPECT_EQ(DrvIsAxisBusy(1), 1);
  // The ramp of 0.1 s covers 5 mm where full speed would cover 10, so 2 s give 200 - 5 = 195 mm.
  // Braking takes another 0.1 s and 5 mm, which is why the axis comes to rest at 200.
  EXPECT_NEAR(m_sim->Position(1), 195, 0.2);  // 200 less half the ramp
  EXPECT_NEAR(Status().actualFeed, 6000, 1);
  DrvStopAxis(1);
  EXPECT_EQ(DrvIsAxisBusy(1), 1);  // decelerating
  uint64_t took = RunUntilIdle();
  EXPECT_NEAR(static_cast<double>(took), 100, 2);
  EXPECT_NEAR(m_sim->Position(1), 200, 0.2);
  EXPECT_EQ(DrvIsMotionStopped(), 1);
  // The next motion that completes clears the mark.
  DrvMoveAxis(1, -1);
  EXPECT_EQ(DrvIsMotionStopped(), 0);
  RunUntilIdle();
  EXPECT_EQ(DrvIsMotionStopped(), 0);
}

TEST_F(SimMachineTest, HomingFindsTheSwitchLocatesItsEdgeAndBacksOff) {
  m_sim->SetOriginSwitch(1, -30, -1);  // made at X <= -30
  DrvSetAxisProfile(1, 0, 6000, 1e6f);
  DrvSetAxisHomeSpeeds(1, 60, 1200);  // fine 1 mm/s, coarse 20 mm/s
  DrvStartHoming(1, -1, 0.0f);
  DrvSetAxisHomeBackoff(1, 4);  // sent after the start, as the homing does
  bool sawSwitch = false;
  uint64_t start = m_clock.NowMs();
  // The loop is written out here because the switch is made only in passing: after the back-off it
  // reads 0 again, so it has to be sampled at every step.
  while (DrvIsAxisBusy(1) == 1 && m_clock.NowMs() - start < 10000) {
    sawSwitch = sawSwitch || DrvGetOriginSwitch(1) == 1;
    m_clock.Advance(1);
  }
  EXPECT_TRUE(sawSwitch);
  EXPECT_LT(m_clock.NowMs() - start, 2000u);  // 1.5 s coarse, a moment fine, 0.2 s back-off
  // The edge lies at -30 and the back-off is 4 mm against the search direction, so the axis ends
  // at -30 + 4 = -26.
  EXPECT_NEAR(m_sim->Position(1), -26, 1e-3);
  EXPECT_EQ(DrvIsMotionStopped(), 0);
  EXPECT_EQ(DrvGetOriginSwitch(1), 0);
  EXPECT_FALSE(m_sim->AxisSettings(1).softLimitOn);  // switched off by the start
  // Zeroing the coordinate there leaves the switch where it is on the frame.
  DrvSetAxisPosition(1, 0);
  // From -26 on the frame, 5 mm further reaches -31, beyond the edge at -30. Had the switch moved
  // with the zeroed coordinate, -5 would be far short of it and the switch would stay off.
  DrvMoveAxis(1, -5);
  RunUntilIdle();
  EXPECT_EQ(DrvGetOriginSwitch(1), 1);
}

TEST_F(SimMachineTest, AStopDuringTheSearchEndsItAsStopped) {
  DrvSetAxisHomeSpeeds(3, 60, 600);
  DrvStartHoming(3, 1, 0.0f);  // the switch of a new machine is 5 mm up
  // At the coarse speed of 10 mm/s the axis has risen 2 mm at most after 200 ms, so the stop falls
  // well before the switch at 5 mm.
  m_clock.Advance(200);
  EXPECT_EQ(DrvIsAxisBusy(3), 1);
  DrvStopAxes(1, 2, 3);
  RunUntilIdle();
  EXPECT_EQ(DrvIsMotionStopped(), 1);
  EXPECT_LT(m_sim->Position(3), 5);
}

TEST_F(SimMachineTest, LimitsStopTheAxisAndSetTheirBits) {
  struct Case {
    const char* name;
    int axis;
    bool soft;
  };
  for (Case c : {Case{"soft X", 1, true}, Case{"switch Y", 2, false}, Case{"soft Z", 3, true}}) {
    SCOPED_TRACE(c.name);
    DrvSetAxisProfile(c.axis, 0, 6000, 1e6f);
    // The limits are set relative to the present position, leaving 20 mm to run in the positive
    // direction.
    double start = m_sim->Position(c.axis);
    if (c.soft) {
      DrvSetAxisTravelLimits(c.axis, static_cast<float>(start - 10), static_cast<float>(start + 20));
      DrvEnableSoftLimit(c.axis);
    } else {
      m_sim->SetLimitSwitches(c.axis, -SimAxes::kNone, start + 20);
    }
    DrvJogAxis(c.axis, 1);
    RunUntilIdle();
    // The tolerance of 1e-6 allows no overshoot: the axis halts on the limit itself, without a
    // braking distance beyond it. Soft limits and switches report through the same state, 1 on the
    // positive side here.
    EXPECT_NEAR(m_sim->Position(c.axis), start + 20, 1e-6);
    EXPECT_EQ(DrvGetSoftLimitState(c.axis), 1);
    EXPECT_EQ(DrvIsMotionStopped(), 1);
    // Further on is refused at once; back off clears the bit.
    DrvJogAxis(c.axis, 1);
    RunUntilIdle();
    EXPECT_NEAR(m_sim->Position(c.axis), start + 20, 1e-6);
    DrvMoveAxis(c.axis, -5);
    RunUntilIdle();
    EXPECT_EQ(DrvGetSoftLimitState(c.axis), 0);
  }
  // With the limit switches off (limit release) Y passes its switch.
  DrvSetLimitSwitchesEnabled(0);
  double y = m_sim->Position(2);
  // Y stands 5 mm below its switch after backing off, so these 10 mm carry it 5 mm past; with the
  // switches in force it would halt there and be marked as stopped.
  DrvMoveAxis(2, 10);
  RunUntilIdle();
  EXPECT_NEAR(m_sim->Position(2), y + 10, 1e-3);
  EXPECT_EQ(DrvIsMotionStopped(), 0);
}

TEST_F(SimMachineTest, ValuesThatAreNoNumbersNeitherMoveNorJamTheMachine) {
  const float nan = std::nanf("");
  // A known finite position comes first, so that the ignored position and move values can be seen
  // to leave 3 unchanged.
  DrvMoveAxis(1, 3);
  RunUntilIdle();
  DrvSetAxisPosition(1, nan);
  DrvMoveAxis(1, nan);
  DrvStepAxis(2, nan);
  EXPECT_EQ(DrvIsAxisBusy(1), 0);
  EXPECT_EQ(DrvIsAxisBusy(2), 0);
  EXPECT_NEAR(m_sim->Position(1), 3, 1e-6);
  // A homing whose fine speed is no number cannot locate: it ends as stopped.
  DrvSetAxisHomeSpeeds(2, nan, 1200);
  DrvStartHoming(2, -1, 0.0f);
  // Every comparison with a NaN is false, so a search waiting to reach a target could go on for
  // ever. A jammed machine would return 60001 here.
  EXPECT_LT(RunUntilIdle(), 1000u);
  EXPECT_EQ(DrvIsMotionStopped(), 1);
  EXPECT_TRUE(std::isfinite(m_sim->Position(2)));
}

TEST_F(SimMachineTest, TheProbeStopsTheDescentAtItsHeight) {
  m_sim->SetProbeHeight(-12.5);
  DrvSetAxisProfile(3, 0, 600, 1e6f);  // 10 mm/s
  DrvStartToolSetting();
  // 12.5 mm at 10 mm/s take 1250 ms. Meeting the probe is the normal end of this motion, so it
  // does not count as stopped.
  EXPECT_NEAR(static_cast<double>(RunUntilIdle()), 1250, 3);
  EXPECT_NEAR(m_sim->Position(3), -12.5, 1e-6);
  EXPECT_EQ(DrvIsMotionStopped(), 0);
  // A second probe from on the probe ends at once.
  DrvStartToolSetting();
  EXPECT_LE(RunUntilIdle(), 1u);
  EXPECT_NEAR(m_sim->Position(3), -12.5, 1e-6);
}

TEST_F(SimMachineTest, SpindleRunsThroughItsDelays) {
  DrvSetSpindleSpeed(24000);
  DrvSetSpindleOverride(0.5f);
  DrvSetSpindleStartDelay(2);
  DrvSetSpindleStopDelay(1);
  DrvSpindleOn();
  // The whole word is compared, not one bit, so no other input may be set either. The delays are
  // in seconds: the start bit still stands at 1999 ms and is gone at 2000, when the speed is 24000
  // × 0.5 = 12000.
  EXPECT_EQ(Status().inputWord, DRV_IN_SPINDLE_STARTING);
  m_clock.Advance(1999);
  EXPECT_EQ(Status().inputWord, DRV_IN_SPINDLE_STARTING);
  m_clock.Advance(1);
  EXPECT_EQ(Status().inputWord, 0);
  EXPECT_EQ(Status().spindleSpeed, 12000);
  DrvSpindleOff();
  EXPECT_EQ(Status().inputWord, DRV_IN_SPINDLE_STOPPING);
  m_clock.Advance(1000);
  EXPECT_EQ(Status().inputWord, 0);
  EXPECT_EQ(Status().spindleSpeed, 0);
  EXPECT_FALSE(m_sim->SpindleTurning());
}

TEST_F(SimMachineTest, InputsReachTheirStatusBits) {
  m_sim->SetSpindleAlarm(true);
  m_sim->SetExternalStart(true);
  EXPECT_EQ(DrvIsSpindleAlarm(), 1);
  EXPECT_EQ(DrvGetPanelButtons(), 1);
  // Start is released before stop is pressed, so that the 2 read next is the stop button's own
  // value.
  m_sim->SetExternalStart(false);
  m_sim->SetExternalStop(true);
  EXPECT_EQ(DrvGetPanelButtons(), 2);
  m_sim->SetInputA0(1);
  EXPECT_EQ(DrvReadInputA0(), 1u);
  m_sim->SetHandwheelSwitch(1);
  EXPECT_EQ(DrvReadHandwheelSwitch(), 1u);
  m_sim->SetExternalPause(true);
  EXPECT_EQ(Status().inputWord & DRV_IN_EXTERNAL_PAUSE, DRV_IN_EXTERNAL_PAUSE);
  m_sim->SetDriveAlarm(2, true);
  m_sim->SetSecondAlarm(3, true);
  // One call tells the two alarm inputs apart by sign: 1 for the drive alarm, -1 for the second
  // alarm, 0 for neither.
  EXPECT_EQ(DrvGetDriveAlarmState(2), 1);
  EXPECT_EQ(DrvGetDriveAlarmState(3), -1);
  EXPECT_EQ(DrvGetDriveAlarmState(1), 0);
}

TEST_F(SimMachineTest, EmergencyStopAndEnabledDriveAlarmsHaltMotion) {
  DrvSetAxisProfile(1, 0, 6000, 1000);
  DrvSetAxisProfile(2, 0, 6000, 1000);
  DrvSpindleOn();
  DrvJogAxis(1, 1);
  DrvJogAxis(2, 1);
  m_clock.Advance(500);
  // A drive alarm stops its axis only while its input is enabled.
  m_sim->SetDriveAlarm(2, true);
  EXPECT_EQ(DrvIsAxisBusy(2), 1);
  // The alarm is already on when its input is enabled, so enabling alone has to stop the axis; no
  // new edge of the signal is needed. X goes on, since the alarm belongs to axis 2.
  DrvSetAxisDriveAlarmOn(2, 1);
  EXPECT_EQ(DrvIsAxisBusy(2), 0);
  EXPECT_EQ(DrvIsAxisBusy(1), 1);

  m_sim->SetEmergencyStop(true);
  EXPECT_EQ(DrvIsAxisBusy(1), 0);  // at once, no ramp
  EXPECT_EQ(DrvIsMotionStopped(), 1);
  DrvStatusBlock s = Status();
  EXPECT_EQ(s.inputWord & DRV_IN_EMERGENCY_STOP, DRV_IN_EMERGENCY_STOP);
  EXPECT_EQ(s.spindleSpeed, 0);
  DrvJogAxis(1, -1);  // nothing moves while it is held
  EXPECT_EQ(DrvIsAxisBusy(1), 0);
  m_sim->SetEmergencyStop(false);
  // Releasing the emergency stop is enough for the next command to move the axis; the driver need
  // not be reopened.
  DrvJogAxis(1, -1);
  EXPECT_EQ(DrvIsAxisBusy(1), 1);
}

TEST_F(SimMachineTest, EveryCommandOfTheTableIsAccepted) {
  for (const drvtest::Row& row : drvtest::AllDriverCalls()) row.call();
  DrvStatusBlock status;
  DrvReadStatusBlock(&status);
  DrvVersionBlock version{};
  EXPECT_EQ(DrvReadVersion(&version)->year, 2024);
  DrvSnapshot snap;
  DrvReadSnapshot(&snap);
  DrvIsAxisBusy(1);
  DrvIsMotionStopped();
  for (int axis = 1; axis <= 5; ++axis) {
    DrvGetOriginSwitch(axis);
    DrvGetSoftLimitState(axis);
  }
  DrvIsSpindleAlarm();
  DrvReadStatus89();
  DrvReadInputA0();
  DrvReadHandwheelSwitch();
  // A code or size on which the command layer and the machine disagree would be refused, so a
  // count of zero covers the whole table and the reads above.
  EXPECT_EQ(m_sim->RefusedCount(), 0u);
  // The run block and the breakpoint records are kept for the run.
  SimRunView program = m_sim->Program();
  ASSERT_TRUE(program.runBlock.has_value());
  EXPECT_EQ(program.runBlock->startLine, 12);
  EXPECT_EQ(program.runState, 4);
}

TEST_F(SimMachineTest, RequestsOfTheWrongShapeAreRefusedAndCounted) {
  // The requests go straight to the device, because the Drv functions would not build such shapes.
  // In a code the high word selects the axes by bit, 0x0001 for axis 1 and 0x0200 for axis 10, so
  // 0x0400 lies beyond the last; 0xFFFF addresses the machine as a whole.
  plat::HANDLE h = g_hMotionDriver.load();
  float f = 1;
  uint16_t w = 0;
  DrvStatusBlock s{};
  struct Case {
    const char* name;
    uint32_t code;
    const void* in;
    uint32_t inSize;
    void* out;
    uint32_t outSize;
  };
  const Case cases[] = {
      {"f32 command with 2 bytes", 0x00010002, &f, 2, nullptr, 0},
      {"no-data command with data", 0xFFFF0010, &f, 4, nullptr, 0},
      {"run block too short", 0xFFFF0091, &s, sizeof s, nullptr, 0},
      {"pattern of 34 bytes", 0xFFFF0095, &s, 34, nullptr, 0},
      {"unknown command", 0xFFFF00ee, nullptr, 0, nullptr, 0},
      {"axis command machine-wide", 0xFFFF0002, &f, 4, nullptr, 0},
      {"axis bit beyond axis 10", 0x04000002, &f, 4, nullptr, 0},
      {"machine-wide command with high word 0", 0x00000010, nullptr, 0, nullptr, 0},
      {"output index 7", 0x00070068, &w, 2, nullptr, 0},
      {"status read into 1 byte", 0xFFFF0086, nullptr, 0, &w, 1},
      {"status block read without buffer", 0xFFFF0093, nullptr, 0, nullptr, 72},
      {"status block read into 71 bytes", 0xFFFF0093, nullptr, 0, &s, 71},
  };
  uint32_t refused = m_sim->RefusedCount();
  m_sim->ClearCommandLog();
  for (const Case& c : cases) {
    EXPECT_FALSE(plat::DeviceIoControl(h, c.code, c.in, c.inSize, c.out, c.outSize)) << c.name;
    EXPECT_EQ(m_sim->RefusedCount(), ++refused) << c.name;
  }
  auto log = m_sim->CommandLog();
  // Every case has its entry, the refused reads among them, although reads are not logged by
  // default.
  ASSERT_EQ(log.size(), std::size(cases));
  for (const SimLogEntry& e : log) EXPECT_FALSE(e.accepted);
}

TEST_F(SimMachineTest, TheCommandLogHoldsTheWritesInOrder) {
  m_sim->ClearCommandLog();
  DrvSetAxisProfile(1, 200, 6000, 500);
  EXPECT_EQ(DrvIsAxisBusy(1), 0);  // reads are not logged unless asked
  DrvMoveAxis(1, 2.5f);
  auto log = m_sim->CommandLog();
  ASSERT_EQ(log.size(), 4u);
  // Setting a profile sends three commands, 04, 05 and 02, and the move sends 0x20. The high word
  // 0x0001 names axis 1 in each.
  const uint32_t codes[] = {0x00010004, 0x00010005, 0x00010002, 0x00010020};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(log[i].code, codes[i]);
  EXPECT_EQ(log[3].input, drvtest::B(drvtest::Move(2.5, 0, 0)));
  m_sim->SetLogReads(true);
  DrvIsAxisBusy(1);
  EXPECT_EQ(m_sim->CommandLog().back().code, 0xFFFF0086u);
}

// A machine that keeps no log (the program's) still does and counts
// everything; switching the log off drops what it held, on again logs anew.
TEST_F(SimMachineTest, WithoutItsLogTheMachineWorksAndKeepsNothing) {
  DrvSetAxisProfile(1, 200, 6000, 500);
  // Read logging is switched on first, so that the empty log below covers the busy queries as well
  // as the writes.
  m_sim->SetLogReads(true);
  m_sim->SetCommandLogging(false);
  EXPECT_TRUE(m_sim->CommandLog().empty());
  const uint32_t refused = m_sim->RefusedCount();
  float f = 1;
  EXPECT_FALSE(plat::DeviceIoControl(g_hMotionDriver.load(), 0x00010002, &f, 2, nullptr, 0));
  DrvMoveAxis(1, 2.5f);
  EXPECT_EQ(DrvIsAxisBusy(1), 1);
  RunUntilIdle();
  EXPECT_DOUBLE_EQ(m_sim->Position(1), 2.5);
  EXPECT_EQ(m_sim->RefusedCount(), refused + 1);
  EXPECT_TRUE(m_sim->CommandLog().empty());
  m_sim->SetCommandLogging(true);
  DrvMoveAxis(1, 1.0f);
  ASSERT_EQ(m_sim->CommandLog().size(), 1u);
  EXPECT_EQ(m_sim->CommandLog()[0].code, 0x00010020u);
}

TEST_F(SimMachineTest, SnapshotAndRestartValuesSurviveReopenAndANewProcess) {
  DrvSnapshot fresh;
  // The buffer is filled with 0xCC so that the zeros below must have been written by the read; an
  // untouched field would show 0xCCCCCCCC.
  std::memset(&fresh, 0xCC, sizeof fresh);
  DrvReadSnapshot(&fresh);
  EXPECT_EQ(fresh.language, 0u);  // a new machine reads zeros
  EXPECT_EQ(fresh.currentLine, 0u);

  DrvSnapshotValues v;
  v.currentLine = 57;
  v.machinePos[0] = 12.5f;
  v.piecesDone = 12;
  v.programSize = 4000;
  v.currentTool = 2;
  v.zHeadMask = 0x05;
  CStateSnapshot().SaveToDriver(3, v);
  // The arguments are pieces done, language, program size and current line, in that order, as the
  // checks at the end read them back.
  DrvSendRestartValues(12, 3, 4000, 57);
  DrvClose();

  ASSERT_TRUE(DrvOpen());
  DrvSnapshot again{};
  DrvReadSnapshot(&again);
  EXPECT_EQ(again.language, 3u);
  EXPECT_EQ(again.currentLine, 57u);
  EXPECT_EQ(again.piecesDone, 12u);
  EXPECT_EQ(again.programSize, 4000u);
  EXPECT_EQ(again.currentTool, 2u);
  EXPECT_EQ(again.zHeadMask, 0x05);
  EXPECT_EQ(again.machinePos[0], 12.5f);
  DrvClose();

  // Another process: a new machine on the same state file.
  m_sim = SimMachine::Install(m_clock, m_stateFile);
  ASSERT_TRUE(DrvOpen());
  DrvSnapshot other{};
  DrvReadSnapshot(&other);
  // Comparing all the bytes also covers the snapshot fields that are not checked one by one above.
  // Both structures start zeroed, so bytes a read leaves alone compare equal.
  EXPECT_EQ(std::memcmp(&other, &again, sizeof other), 0);
  DrvRestartValues restart = m_sim->KeptRestartValues();
  EXPECT_EQ(restart.piecesDone, 12u);
  EXPECT_EQ(restart.language, 3u);
  EXPECT_EQ(restart.programSize, 4000u);
  EXPECT_EQ(restart.currentLine, 57u);
}

TEST_F(SimMachineTest, ADamagedStateFileGivesANewMachine) {
  // An empty file, one of four bytes and a longer one of the wrong content must all be passed
  // over: opening still succeeds and the snapshot reads zeros, as on a new machine.
  for (const char* content : {"", "VSIM", "garbage that is not a state file at all, of any length......."}) {
    std::ofstream(m_stateFile, std::ios::binary | std::ios::trunc) << content;
    DrvClose();
    m_sim = SimMachine::Install(m_clock, m_stateFile);
    ASSERT_TRUE(DrvOpen());
    DrvSnapshot s;
    std::memset(&s, 0xCC, sizeof s);
    DrvReadSnapshot(&s);
    EXPECT_EQ(s.language, 0u) << content;
    EXPECT_EQ(s.piecesDone, 0u) << content;
  }
}

TEST_F(SimMachineTest, TheStateFileLiesBesideTheCeRoot) {
  // The suffix is added to the directory's own path, so a root /tmp/x gives /tmp/x.simstate, next
  // to the root and not inside it.
  EXPECT_EQ(SimMachine::DefaultStateFile(), m_root.dir() + ".simstate");
}

TEST_F(SimMachineTest, ThreadsMayCallAtOnce) {
  DrvSetAxisProfile(1, 0, 6000, 1000);
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  std::atomic<long> reads{0};
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      DrvStatusBlock s;
      while (!done) {
        DrvReadStatusBlock(&s);
        DrvIsAxisBusy(1);
        ++reads;
      }
    });
  while (reads.load() < 3) std::this_thread::yield();  // the readers are under way
  for (int i = 0; i < 200; ++i) {
    DrvJogAxis(1, i % 2 ? 1 : -1);
    m_clock.Advance(5);
    DrvStopAxis(1);
    // After 5 ms of jogging at 1000 mm/s² the axis does about 5 mm/s and needs some 5 ms to brake,
    // so 200 ms bring it to rest before the next jog the other way.
    m_clock.Advance(200);
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(m_sim->RefusedCount(), 0u);
  EXPECT_EQ(DrvIsAxisBusy(1), 0);
}

}  // namespace

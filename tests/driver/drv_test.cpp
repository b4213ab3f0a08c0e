// The command layer against a recording stand-in for "VRP1:": each call's
// control codes and payload bytes, the argument refusals, and the decoding
// of the status words.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/drv.h"
#include "platform/system/device.h"
#include "tests/driver/drv_calls.h"

namespace {

using namespace drvtest;

// Stands in for the real device. Each request is recorded before a reply is looked up, so a test
// also sees the requests that end up refused.
class RecorderDevice : public plat::IDevice {
 public:
  bool IoControl(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) override {
    // The room offered for the answer is part of the record, so a comparison of requests covers
    // the output size as well as the code and the payload.
    Req r{code, {}, outSize};
    // A null or zero-length input leaves the payload empty.
    if (in && inSize) r.input.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inSize);
    requests.push_back(r);
    auto it = replies.find(code);
    // A reply is given only when its size equals the caller's buffer exactly. In every other case
    // the call fails before out or *returned is written.
    if (it == replies.end() || !out || outSize != it->second.size()) return false;
    std::memcpy(out, it->second.data(), outSize);
    *returned = outSize;
    return true;
  }
  void OnClose() override { ++closes; }

  std::vector<Req> requests;
  std::map<uint32_t, std::vector<uint8_t>> replies;
  int closes = 0;
};

// Puts the recorder behind the driver's name and opens the driver for each test, since the driver
// calls take no handle and go through one global.
class DriverLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    m_device = std::make_shared<RecorderDevice>();
    // The factory hands out the same shared object that the fixture holds, so what the driver
    // sends can be read back through m_device.
    plat::RegisterDevice(kMotionDriverName, [dev = m_device] { return dev; });
    ASSERT_TRUE(DrvOpen());
  }
  void TearDown() override {
    // A test may already have closed the driver itself. A second close still returns true, so this
    // needs no check.
    DrvClose();
    plat::UnregisterDevice(kMotionDriverName);
  }
  // Returns the requests so far and starts a new record. The clear is needed because a moved-from
  // vector has no guaranteed content.
  std::vector<Req> Take() {
    auto r = std::move(m_device->requests);
    m_device->requests.clear();
    return r;
  }
  // Sets the answer for one control code. It stays in force for later reads until another reply
  // for that code replaces it.
  void Reply(uint32_t code, std::vector<uint8_t> bytes) { m_device->replies[code] = std::move(bytes); }

  std::shared_ptr<RecorderDevice> m_device;
};

TEST_F(DriverLayer, EachCallSendsItsControlCodesAndPayload) {
  for (const Row& row : AllDriverCalls()) {
    // Drops whatever was sent before, so the comparison holds this row's requests alone.
    Take();
    row.call();
    // The whole sequence is compared, so an extra, missing or reordered request fails the row.
    EXPECT_EQ(Take(), row.expect) << row.name;
  }
}

// The refusal value depends on the call: -1 for most, 0 for the origin switch, -3 for the limit
// and alarm states. Calls whose result is not used are wrapped to return 0, and for them the empty
// record is the real check.
TEST_F(DriverLayer, RefusedArgumentsSendNothing) {
  struct Refusal {
    const char* name;
    std::function<int()> call;
    int result;
  };
  // The tool offset rows capture this by reference, so it has to outlive the table.
  const DrvToolOffsetRecord off{};
  const std::vector<Refusal> rows = {
      {"MoveAxis0", [] { return DrvMoveAxis(0, 1.f); }, -1},
      {"MoveAxis6", [] { return DrvMoveAxis(6, 1.f); }, -1},
      {"MoveTwoSame", [] { return DrvMoveTwoAxes(1, 1, 1.f, 1.f); }, -1},
      {"MoveTwoAxis5", [] { return DrvMoveTwoAxes(1, 5, 1.f, 1.f); }, -1},
      {"JogDirZero", [] { return DrvJogAxis(1, 0); }, -1},
      {"JogAxis6", [] { return DrvJogAxis(6, 1); }, -1},
      {"StopAxesRepeat", [] { return DrvStopAxes(1, 2, 2); }, -1},
      {"StopAxesAxis5", [] { return DrvStopAxes(1, 2, 5); }, -1},
      {"Three27Repeat", [] { return DrvSendThreeAxes27(3, 3, 1); }, -1},
      {"StopAxis0", [] { return DrvStopAxis(0); }, -1},
      {"Homing0Dir", [] { return DrvStartHoming(1, 0, 0.f); }, -1},
      {"HomingAxis6", [] { return DrvStartHoming(6, 1, 0.f); }, -1},
      {"ProfileAxis6", [] { return DrvSetAxisProfile(6, 1.f, 2.f, 3.f); }, -1},
      {"SpeedCheckedAxis0", [] { return DrvSetAxisSpeedChecked(0, 1.f); }, -1},
      {"HomeSpeedsAxis6", [] { return DrvSetAxisHomeSpeeds(6, 1.f, 2.f); }, -1},
      {"TravelLimitsAxis6", [] { return DrvSetAxisTravelLimits(6, 0.f, 1.f); }, -1},
      {"PulseEquivAxis6", [] { return DrvSetAxisPulseEquiv(6, 1.f); }, -1},
      {"LiftSpeedAxis6", [] { return DrvSetAxisLiftSpeed(6, 1.f); }, -1},
      {"PlungeSpeedAxis0", [] { return DrvSetAxisPlungeSpeed(0, 1.f); }, -1},
      {"LiftAmount6", [] { return DrvSetLiftAmount(6, 1.f); }, -1},
      {"IsAxisBusy4", [] { return DrvIsAxisBusy(4); }, -1},
      {"OriginSwitch6", [] { return DrvGetOriginSwitch(6); }, 0},
      {"SoftLimit0", [] { return DrvGetSoftLimitState(0); }, -3},
      {"DriveAlarm6", [] { return DrvGetDriveAlarmState(6); }, -3},
      {"Orientation6",
       [] {
         DrvSetOrientation(6);
         return 0;
       },
       0},
      {"OrientationNegative",
       [] {
         DrvSetOrientation(-1);
         return 0;
       },
       0},
      {"ToolOffset5",
       [&] {
         DrvSendToolOffset(5, off);
         return 0;
       },
       0},
      {"ToolOffset0",
       [&] {
         DrvSendToolOffset(0, off);
         return 0;
       },
       0},
      {"ToolPairNegative",
       [] {
         DrvSendToolPair98(-1, 1.f, 1.f);
         return 0;
       },
       0},
      {"Output7",
       [] {
         DrvSetOutput(7, 1);
         return 0;
       },
       0},
      {"StopAction0",
       [] {
         DrvSetStopAction(0, 1);
         return 0;
       },
       0},
      {"ZHead9",
       [] {
         DrvSetZHead(9, 1);
         return 0;
       },
       0},
      {"MaxSpeedAxis6",
       [] {
         DrvSetAxisMaxSpeed(6, 1.f);
         return 0;
       },
       0},
      {"BacklashAxis7",
       [] {
         DrvSetAxisBacklash(7, 1.f);
         return 0;
       },
       0},
      {"InputLevelsAxis7",
       [] {
         DrvSetAxisInputLevels(7, 1);
         return 0;
       },
       0},
      {"HomeLimitDirAxis6",
       [] {
         DrvSetAxisHomeLimitDir(6, 1);
         return 0;
       },
       0},
      {"Switch42Axis6",
       [] {
         DrvSetAxisSwitch42(6);
         return 0;
       },
       0},
      // Axes outside 1..10 have no bit in the high word.
      {"AccelAxis0",
       [] {
         DrvSetAxisAccel(0, 1.f);
         return 0;
       },
       0},
      {"PositionAxis11",
       [] {
         DrvSetAxisPosition(11, 1.f);
         return 0;
       },
       0},
      {"StepAxis40",
       [] {
         DrvStepAxis(40, 1.f);
         return 0;
       },
       0},
      {"SoftLimitAxisNegative",
       [] {
         DrvEnableSoftLimit(-3);
         return 0;
       },
       0},
  };
  for (const Refusal& row : rows) {
    Take();
    EXPECT_EQ(row.call(), row.result) << row.name;
    EXPECT_TRUE(Take().empty()) << row.name;
  }
}

// Both spindle calls clamp to 0..65535 and then drop the fraction: -5 gives 0, 70000 gives 65535
// and 12.99 gives 12. NaN gives 0. Converting a float outside the range straight to uint16_t would
// be undefined in C++.
TEST_F(DriverLayer, SpindleWordsHoldToTheirRange) {
  struct Case {
    float rpm;
    uint16_t sent;
  };
  for (Case c : {Case{0.f, 0}, Case{-5.f, 0}, Case{65535.f, 65535}, Case{70000.f, 65535}, Case{1e9f, 65535},
                 Case{std::numeric_limits<float>::quiet_NaN(), 0}, Case{12.99f, 12}}) {
    Take();
    DrvSetSpindleSpeed(c.rpm);
    DrvSetSpindleValue9E(c.rpm);
    auto sent = Take();
    // Stops here on a wrong count, because the next lines index both requests.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].input, U16(c.sent)) << c.rpm;
    EXPECT_EQ(sent[1].input, U16(c.sent)) << c.rpm;
  }
}

TEST_F(DriverLayer, StatusWordsDecodeToTheirBits) {
  const uint32_t s86 = All(0x86);
  // Axis n is busy when bit n-1 is set, and bit 15 means stopped. 0x8002 has bits 1 and 15, so
  // only axis 2 is busy.
  Reply(s86, U16(0x8002));  // Y busy, stopped
  EXPECT_EQ(DrvIsAxisBusy(1), 0);
  EXPECT_EQ(DrvIsAxisBusy(2), 1);
  EXPECT_EQ(DrvIsAxisBusy(3), 0);
  EXPECT_EQ(DrvIsMotionStopped(), 1);

  // Origin switches are read with the axis bit, not 0xFFFF.
  for (int axis = 1; axis <= 5; ++axis) Reply(Ax(axis, 0x86), U16(0x5080));  // axes 1, 3, 4
  const int origin[] = {1, 0, 1, 1, 0};
  for (int axis = 1; axis <= 5; ++axis) EXPECT_EQ(DrvGetOriginSwitch(axis), origin[axis - 1]) << axis;
  Take();
  // Axis 5 reads 0 even though its reply is the same word that the other axes get.
  EXPECT_EQ(DrvGetOriginSwitch(5), 0);
  EXPECT_EQ(Take().size(), 1u);  // axis 5 still asks

  // Limit and alarm pairs: +1 wins over -1 when both bits are set.
  struct Pair {
    uint16_t word;
    int axis;
    int limit;
    int alarm;
  };
  // For axis n the limit pair starts at bit 8+2(n-1) and the alarm pair at bit 2(n-1); the lower
  // bit gives +1, the upper -1. 0x0800 is bit 11, the upper limit bit of axis 2, hence -1. Axis 4
  // has limits but no alarm pair, so 0x00FF reads 0, and axis 5 has neither.
  for (Pair p : {Pair{0x0300, 1, 1, 0}, Pair{0x0200, 1, -1, 0}, Pair{0x0003, 1, 0, 1}, Pair{0x0002, 1, 0, -1},
                 Pair{0x0800, 2, -1, 0}, Pair{0x000C, 2, 0, 1}, Pair{0x1000, 3, 1, 0}, Pair{0x0020, 3, 0, -1},
                 Pair{0x8000, 4, -1, 0}, Pair{0x00FF, 4, 0, 0}, Pair{0xFFFF, 5, 0, 0}}) {
    Reply(Ax(p.axis, 0x87), U16(p.word));
    EXPECT_EQ(DrvGetSoftLimitState(p.axis), p.limit) << std::hex << p.word << " axis " << p.axis;
    EXPECT_EQ(DrvGetDriveAlarmState(p.axis), p.alarm) << std::hex << p.word << " axis " << p.axis;
  }

  // The buttons are bits 12 and 13 read as a number: 0x3200 has both and gives 3, 0x2000 has only
  // bit 13 and gives 2.
  Reply(All(0x88), U16(0x3200));
  EXPECT_EQ(DrvIsSpindleAlarm(), 1);
  EXPECT_EQ(DrvGetPanelButtons(), 3);
  Reply(All(0x88), U16(0x2000));
  EXPECT_EQ(DrvIsSpindleAlarm(), 0);
  EXPECT_EQ(DrvGetPanelButtons(), 2);
  // Every bit except bit 0 is set, and the result is still 0.
  Reply(All(0x89), U16(0xFFFE));
  EXPECT_EQ(DrvReadStatus89(), 0);
  // The value needs more than 16 bits, so a reader that cut it to a word would return 0.
  Reply(All(0xa0), U32(0x10000));
  EXPECT_EQ(DrvReadInputA0(), 0x10000u);
  Reply(Zero(0xb1), U32(1));
  EXPECT_EQ(DrvReadHandwheelSwitch(), 1u);

  // Record readers hand back the caller's buffer.
  DrvVersionBlock version{};
  version.versionD = 7;
  Reply(All(0x8a), B(version));
  DrvVersionBlock got{};
  EXPECT_EQ(DrvReadVersion(&got), &got);
  EXPECT_EQ(got.versionD, 7u);
}

// A failed read gives 0, unlike a refused axis, which gives -1 or -3 in several of these calls.
TEST_F(DriverLayer, FailedReadsReadAsClearAndLeaveRecordsAlone) {
  // The recorder refuses every code it has no reply for.
  EXPECT_EQ(DrvIsAxisBusy(1), 0);
  EXPECT_EQ(DrvIsMotionStopped(), 0);
  EXPECT_EQ(DrvGetSoftLimitState(2), 0);
  EXPECT_EQ(DrvGetPanelButtons(), 0);
  EXPECT_EQ(DrvReadInputA0(), 0u);
  DrvStatusBlock status;
  // The fill pattern makes any write by the failed read visible.
  std::memset(&status, 0xA5, sizeof status);
  DrvReadStatusBlock(&status);
  EXPECT_EQ(status.inputWord, 0xA5A5);
  DrvSnapshot snap;
  std::memset(&snap, 0x5A, sizeof snap);
  EXPECT_EQ(DrvReadSnapshot(&snap)->language, 0x5A5A5A5Au);
}

TEST_F(DriverLayer, CloseTwiceClosesOnceAndLaterCallsFailHarmlessly) {
  EXPECT_TRUE(DrvClose());
  EXPECT_TRUE(DrvClose());
  EXPECT_EQ(m_device->closes, 1);
  EXPECT_EQ(g_hMotionDriver.load(), plat::INVALID_HANDLE_VALUE);
  Take();
  // The reply marks axes 1 to 3 busy, so the 0 below can only come from the closed handle, not
  // from a missing answer.
  Reply(All(0x86), U16(0x0007));
  DrvSpindleOn();
  EXPECT_EQ(DrvIsAxisBusy(1), 0);
  EXPECT_TRUE(Take().empty());
}

// Runs without the fixture, so that no device stands under the driver's name.
TEST(DriverMissing, EveryBusyPollReadsNotBusy) {
  plat::UnregisterDevice(kMotionDriverName);
  EXPECT_FALSE(DrvOpen());
  EXPECT_EQ(g_hMotionDriver.load(), plat::INVALID_HANDLE_VALUE);
  // A wait loop of the kind every machine-move thread runs ends at once.
  int polls = 0;
  while (DrvIsAxisBusy(1) == 1 || DrvIsAxisBusy(2) == 1 || DrvIsAxisBusy(3) == 1) ++polls;
  // Had a failed read returned 1, the loop above would never end.
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(DrvIsMotionStopped(), 0);
  EXPECT_EQ(DrvIsSpindleAlarm(), 0);
  EXPECT_EQ(DrvGetOriginSwitch(1), 0);
  EXPECT_EQ(DrvGetDriveAlarmState(3), 0);
  EXPECT_EQ(DrvReadHandwheelSwitch(), 0u);
  DrvSnapshot snap{};
  EXPECT_EQ(DrvReadSnapshot(&snap)->language, 0u);  // start-up then falls back to language 0
  // Closing succeeds even when nothing was opened.
  EXPECT_TRUE(DrvClose());
}

}  // namespace

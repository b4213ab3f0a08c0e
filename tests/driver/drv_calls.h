/*
 * Builds a table that pairs a callable with the requests expected from it. A request is a 32-bit
 * code, with the target in the high word and the command in the low word, plus input bytes in
 * memory layout and an output size. Small helpers compose codes and bytes, and AllDriverCalls
 * fills sample records and lists the rows. Building the table sends nothing: a request goes out
 * only when a row's callable is invoked, and what was sent can then be held against the row's list
 * in order. The callables own copies of the sample records, so the table can be used after the
 * function has returned.
 */
#pragma once
// Every call of the command layer with the requests it must send: the
// layer's own tests compare the bytes, the simulated machine's tests check
// that it accepts each one.

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <vector>

#include "driver/drv.h"

namespace drvtest {

// Equality covers the code, the bytes and the output size, so a call with the right data but the
// wrong output size still counts as different.
struct Req {
  uint32_t code = 0;
  std::vector<uint8_t> input;
  // Stays 0 in the rows that give only a code and bytes.
  uint32_t outSize = 0;
  bool operator==(const Req&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Req.
// It prints the length of the input, not its contents: a float for axis 3 shows as {0x40005, 4
// bytes, out 0}, and two requests that differ only in their bytes print alike.
inline void PrintTo(const Req& r, std::ostream* os) {
  *os << std::hex << "{0x" << r.code << ", " << std::dec << r.input.size() << " bytes, out " << r.outSize << "}";
}

// Copies the value's memory as it lies, so T must be trivially copyable and the result has the
// host's byte order. The type decides the length: a plain int gives four bytes even where the
// command takes two, which is why the wrappers below fix the width.
template <class T>
std::vector<uint8_t> B(const T& value) {
  std::vector<uint8_t> b(sizeof value);
  std::memcpy(b.data(), &value, sizeof value);
  return b;
}
// The parameter turns a double into a float first, so the result has four bytes, not eight. Where
// a call computes its value, the row repeats the same float arithmetic, as in 120.f * 0.01f,
// because a literal 1.2f could differ in the last bit.
inline std::vector<uint8_t> F(float v) { return B(v); }
// Whole numbers only: a spindle speed of 24000.9 is expected as 24000, cut off and not rounded.
inline std::vector<uint8_t> U16(uint16_t v) { return B(v); }
// Serves signed values too: a direction of -1 is expected as 0xFFFFFFFF, the same four bytes.
inline std::vector<uint8_t> U32(uint32_t v) { return B(v); }
// Axes count from 1 and each has one bit, so axis n is bit n - 1: Ax(3, 0x05) is 0x00040005 and
// axis 10 gives 0x0200 in the high word. Calls for several axes join the bits, as 0x0007 for axes
// 1 to 3.
constexpr uint32_t Ax(int axis, uint16_t cmd) { return DrvCode(DrvAxisBit(axis), cmd); }
constexpr uint32_t All(uint16_t cmd) { return DrvCode(0xFFFF, cmd); }
// Not interchangeable with All, although neither names an axis: Zero(0x84) is 0x00000084, while
// All(0x84) would be 0xFFFF0084.
constexpr uint32_t Zero(uint16_t cmd) { return DrvCode(0, cmd); }
// The number goes in as it is, not as a bit: Idx(6, 0x68) is 0x00060068, where Ax(6, 0x68) would
// be 0x00200068. For 1 and 2 the two agree, so a mix-up shows only from 3 on.
constexpr uint32_t Idx(uint16_t index, uint16_t cmd) { return DrvCode(index, cmd); }

struct Row {
  const char* name;
  // Takes no arguments and returns nothing; its effect is the requests it causes, so they must be
  // recorded while it runs.
  std::function<void()> call;
  // In the order of sending. DrvSelectZHeads(5) makes nine: 5 is binary 101, so heads 1 and 3 get
  // 1, the other six get 0, and the mask itself follows. DrvStartHoming first sends its axis the
  // same request as DrvDisableSoftLimit.
  std::vector<Req> expect;
};

// The slots are fixed to axes 1 to 3, whatever order the call names them in: DrvMoveTwoAxes(2, 1,
// 5, -10) gives axis 2 the 5 and axis 1 the -10, hence Move(-10, 5, 0). A move of axis 4 has no
// slot and is expected with zeros.
inline DrvMoveRecord Move(double x, double y, double z) { return DrvMoveRecord{x, y, z, 0, 0}; }

inline std::vector<Row> AllDriverCalls() {
  // The braces give the fields not set below a defined value, so the whole block can be compared
  // byte for byte.
  DrvRunBlock run{};
  run.startLine = 12;
  run.activeWcs = 55;
  DrvStartupBlock startup{};
  startup.one = 1;
  startup.dropIntXPath[0] = u'\\';
  DrvWorkOffsetRecord wcs{};
  wcs.system = 2;
  wcs.x = 1.5;
  // The same four numbers also go through the overload that takes them one by one, and both rows
  // expect identical bytes.
  DrvRestartValues restart{12, 3, 4000, 57};
  DrvSnapshot snap{};
  snap.language = 4;
  DrvBreakpointRecord brk{};
  brk.line = 99;
  DrvToolOffsetRecord toolOff{1.0, -2.0, 0.25, {}};
  DrvPatternRecord pattern{};
  pattern.variant = 2;
  // Eight different values, so a swapped or missing slot changes the bytes.
  for (int i = 0; i < 8; ++i) pattern.values[i] = static_cast<float>(i + 1);
  // Both forms go out under the same code, All(0x95), so only the length tells them apart; the
  // short one is the first 32 bytes of the full record.
  std::vector<uint8_t> pattern36 = B(pattern), pattern32(pattern36.begin(), pattern36.begin() + 32);
  DrvRecord8F r8f{1, 2, 3, 4, 5};
  std::vector<uint8_t> r8fSent = B(r8f);
  // The call is expected to send 16 bytes, whatever the size of the struct, so the copy is brought
  // to that length.
  r8fSent.resize(16);
  DrvUserPassword password{{1, 2, 3, 4, 5, 6, 7, 0}};

  // Codes written out as numbers do not pass through DrvCode and DrvAxisBit, so they also catch an
  // error in those two, which the helpers would carry into the expectation. Rows that need a local
  // capture it by copy; a reference would dangle once this function returns.
  return {
      // Axis value, f32.
      {"AxisAccel", [] { DrvSetAxisAccel(1, 500.f); }, {{Ax(1, 0x02), F(500.f)}}},
      {"PulseEquiv", [] { DrvSetAxisPulseEquiv(5, 0.001f); }, {{Ax(5, 0x03), F(0.001f)}}},
      {"StartSpeed", [] { DrvSetAxisStartSpeed(2, 200.f); }, {{Ax(2, 0x04), F(200.f)}}},
      {"AxisSpeed", [] { DrvSetAxisSpeed(3, 6000.f); }, {{0x00040005, F(6000.f)}}},
      {"AxisPosition", [] { DrvSetAxisPosition(10, -1.25f); }, {{0x02000009, F(-1.25f)}}},
      {"WorkOrigin", [] { DrvSetAxisWorkOrigin(7, 3.f); }, {{Ax(7, 0x14), F(3.f)}}},
      {"ApproachAxis", [] { DrvSetAxisApproachDist(3, 2.f); }, {{Ax(3, 0x37), F(2.f)}}},
      {"SlowDown", [] { DrvSetAxisSlowDownSpeed(3, 300.f); }, {{Ax(3, 0x38), F(300.f)}}},
      {"HomeBackoff", [] { DrvSetAxisHomeBackoff(1, 4.f); }, {{Ax(1, 0x60), F(4.f)}}},
      {"HomeFine", [] { DrvSetAxisHomeFineSpeed(2, 60.f); }, {{Ax(2, 0x61), F(60.f)}}},
      {"Step", [] { DrvStepAxis(2, -0.5f); }, {{Ax(2, 0x65), F(-0.5f)}}},
      {"LiftSpeed", [] { DrvSetAxisLiftSpeed(3, 2500.f); }, {{Ax(3, 0x24), F(2500.f)}}},
      {"PlungeSpeed", [] { DrvSetAxisPlungeSpeed(3, 2400.f); }, {{Ax(3, 0x25), F(2400.f)}}},
      {"MaxSpeed", [] { DrvSetAxisMaxSpeed(1, 6000.f); }, {{Ax(1, 0xa4), F(6000.f)}}},
      {"HandwheelStep", [] { DrvSetAxisHandwheelStep(3, 0.1f); }, {{0x000400b5, F(0.1f)}}},
      {"Backlash", [] { DrvSetAxisBacklash(6, 0.02f); }, {{Ax(6, 0xba), F(0.02f)}}},
      // Axis value, u32 / i32 / u16.
      {"SoftLimitOn", [] { DrvEnableSoftLimit(2); }, {{Ax(2, 0x16), U32(1)}}},
      {"SoftLimitOff", [] { DrvDisableSoftLimit(3); }, {{Ax(3, 0x16), U32(0)}}},
      {"HomeLimitDir", [] { DrvSetAxisHomeLimitDir(1, -1); }, {{Ax(1, 0x54), U32(0xFFFFFFFFu)}}},
      {"DriveAlarmOn", [] { DrvSetAxisDriveAlarmOn(2, 1); }, {{Ax(2, 0xbc), U32(1)}}},
      {"Alarm2On", [] { DrvSetAxisAlarm2On(3, 1); }, {{Ax(3, 0xbd), U32(1)}}},
      {"InputLevels", [] { DrvSetAxisInputLevels(6, 0x05); }, {{Ax(6, 0x7c), U16(0x05)}}},
      {"ZHead", [] { DrvSetZHead(8, 1); }, {{0x008000a3, U16(1)}}},
      // Axis, no data.
      {"JogPlus", [] { DrvJogAxis(1, 1); }, {{0x00010022, {}}}},
      {"JogMinus", [] { DrvJogAxis(5, -1); }, {{Ax(5, 0x23), {}}}},
      {"StopAxis", [] { DrvStopAxis(4); }, {{0x00080026, {}}}},
      {"StopAxes", [] { DrvStopAxes(1, 2, 3); }, {{0x00070026, {}}}},
      {"ThreeAxes27", [] { DrvSendThreeAxes27(3, 1, 2); }, {{0x00070027, {}}}},
      {"Switch42", [] { DrvSetAxisSwitch42(2); }, {{Ax(2, 0x42), {}}}},
      {"Switch43", [] { DrvSetAxisSwitch43(3); }, {{Ax(3, 0x43), {}}}},
      // Moves: one record, slots of axes 1..3 only.
      {"MoveZ", [] { DrvMoveAxis(3, -2.5f); }, {{0x00040020, B(Move(0, 0, -2.5))}}},
      {"MoveAxis4", [] { DrvMoveAxis(4, 12.5f); }, {{0x00080020, B(Move(0, 0, 0))}}},
      {"MoveXY", [] { DrvMoveTwoAxes(2, 1, 5.f, -10.f); }, {{0x00030020, B(Move(-10, 5, 0))}}},
      // Composites.
      {"TravelLimits",
       [] { DrvSetAxisTravelLimits(3, -100.f, 0.f); },
       {{Ax(3, 0x0b), F(0.f)}, {Ax(3, 0x0c), F(-100.f)}}},
      {"Profile",
       [] { DrvSetAxisProfile(2, 200.f, 6000.f, 500.f); },
       {{Ax(2, 0x04), F(200.f)}, {Ax(2, 0x05), F(6000.f)}, {Ax(2, 0x02), F(500.f)}}},
      {"SpeedChecked", [] { DrvSetAxisSpeedChecked(5, 3000.f); }, {{Ax(5, 0x05), F(3000.f)}}},
      {"HomeSpeeds",
       [] { DrvSetAxisHomeSpeeds(1, 60.f, 1200.f); },
       {{Ax(1, 0x05), F(1200.f)}, {Ax(1, 0x61), F(60.f)}}},
      {"HomingPlusAxis4", [] { DrvStartHoming(4, 1, 0.f); }, {{Ax(3, 0x16), U32(0)}, {0x00080062, F(0.f)}}},
      {"HomingMinus", [] { DrvStartHoming(1, -1, 0.f); }, {{Ax(1, 0x16), U32(0)}, {Ax(1, 0x63), F(0.f)}}},
      {"SelectZHeads5",
       [] { DrvSelectZHeads(5); },
       {{0x000100a3, U16(1)},
        {0x000200a3, U16(0)},
        {0x000400a3, U16(1)},
        {0x000800a3, U16(0)},
        {0x001000a3, U16(0)},
        {0x002000a3, U16(0)},
        {0x004000a3, U16(0)},
        {0x008000a3, U16(0)},
        {0xFFFF0036, U16(5)}}},
      // Machine-wide values.
      {"Jerk", [] { DrvSetJerk(12000.f); }, {{All(0x01), F(12000.f)}}},
      {"SpindleSpeed", [] { DrvSetSpindleSpeed(24000.9f); }, {{0xFFFF0007, U16(24000)}}},
      {"CornerTol", [] { DrvSetCornerTolerance(0.05f); }, {{All(0x0a), F(0.05f)}}},
      {"StartDelay", [] { DrvSetSpindleStartDelay(3.f); }, {{0xFFFF000D, F(3.f)}}},
      {"StopDelay", [] { DrvSetSpindleStopDelay(2.f); }, {{0xFFFF000E, F(2.f)}}},
      {"SafeHeight", [] { DrvSetSafeHeight(5.f); }, {{All(0x18), F(5.f)}}},
      {"SpindleOverride", [] { DrvSetSpindleOverride(0.8f); }, {{All(0x21), F(0.8f)}}},
      {"CornerAccel", [] { DrvSetCornerAccel(960.f); }, {{All(0x28), F(960.f)}}},
      {"FeedOverride120", [] { DrvSetFeedOverride(120); }, {{0xFFFF0034, F(120.f * 0.01f)}}},
      {"ApproachAll", [] { DrvSetApproachDist(1.f); }, {{0xFFFF0037, F(1.f)}}},
      {"RefRadius", [] { DrvSetRefCircleRadius(1.f); }, {{All(0x44), F(1.f)}}},
      {"RefSpeed", [] { DrvSetRefCircleSpeed(2.f); }, {{All(0x45), F(2.f)}}},
      {"ApproachSpeed", [] { DrvSetApproachSpeed(3.f); }, {{All(0x48), F(3.f)}}},
      {"Param49", [] { DrvSetParam49(4.f); }, {{All(0x49), F(4.f)}}},
      {"Param50", [] { DrvSetParam50(5.f); }, {{All(0x50), F(5.f)}}},
      {"RotaryDiameter", [] { DrvSetRotaryDiameter(100.f); }, {{All(0x51), F(100.f)}}},
      {"ArcMin", [] { DrvSetArcMinSpeed(6.f); }, {{All(0x53), F(6.f)}}},
      {"ArcMax", [] { DrvSetArcMaxSpeed(7.f); }, {{All(0x75), F(7.f)}}},
      {"ArcTol", [] { DrvSetArcRadiusTol(0.1f); }, {{All(0xaf), F(0.1f)}}},
      {"Smoothing", [] { DrvSetSmoothingTime(0.2f); }, {{All(0xb0), F(0.2f)}}},
      {"GuideRatio", [] { DrvSetHandwheelGuideRatio(0.5f); }, {{All(0xb2), F(0.5f)}}},
      {"IdleAccel", [] { DrvSetIdleAccel(1000.f); }, {{All(0xbe), F(1000.f)}}},
      {"IdleJerk", [] { DrvSetIdleJerk(9.f); }, {{All(0xbf), F(9.f)}}},
      {"ToolSelection", [] { DrvSetToolSelection(123); }, {{0xFFFF0055, U16(123)}}},
      {"JogDirMask", [] { DrvSetJogDirMask(0x1f); }, {{All(0x56), U16(0x1f)}}},
      {"InputLevels7A", [] { DrvSetInputLevels7A(0x11); }, {{All(0x7a), U16(0x11)}}},
      {"RunState", [] { DrvSetRunState(4); }, {{All(0x92), U16(4)}}},
      {"PatternType", [] { DrvSetPatternType(0x82); }, {{All(0x94), U16(0x82)}}},
      {"Spindle9E", [] { DrvSetSpindleValue9E(18000.7f); }, {{All(0x9e), U16(18000)}}},
      {"StopFlags10", [] { DrvSetSpindleStopFlags(1, 0); }, {{0xFFFF0079, U16(2)}}},
      {"StopFlags01", [] { DrvSetSpindleStopFlags(0, 1); }, {{0xFFFF0079, U16(1)}}},
      {"StopFlags22", [] { DrvSetSpindleStopFlags(2, 2); }, {{0xFFFF0079, U16(0)}}},
      {"TableConfig", [] { DrvSetTableConfig(1); }, {{All(0x64), U32(1)}}},
      {"ToolChangePrompt", [] { DrvSetToolChangePrompt(1); }, {{All(0x76), U32(1)}}},
      {"LimitSwitches", [] { DrvSetLimitSwitchesEnabled(0); }, {{0xFFFF0077, U32(0)}}},
      {"ConfigDone", [] { DrvSetConfigDone(1); }, {{All(0x78), U32(1)}}},
      {"Levels7E", [] { DrvSetInputLevels7E(0xabc); }, {{All(0x7e), U32(0xabc)}}},
      {"ParamA6", [] { DrvSetParamA6(6); }, {{All(0xa6), U32(6)}}},
      {"ParamA7", [] { DrvSetParamA7(7); }, {{All(0xa7), U32(7)}}},
      {"ToolCount", [] { DrvSetToolCount(4); }, {{All(0xa9), U32(4)}}},
      {"MultiTool", [] { DrvSetMultiToolMode(1); }, {{All(0xac), U32(1)}}},
      {"HwStrict", [] { DrvSetHandwheelStrictCount(1); }, {{All(0xb6), U32(1)}}},
      {"HwReverse", [] { DrvSetHandwheelReverse(1); }, {{All(0xb8), U32(1)}}},
      {"HwDir", [] { DrvSetHandwheelDir(1); }, {{All(0xf3), U32(1)}}},
      {"ArcLimitOn", [] { DrvSetArcSpeedLimitOn(1); }, {{All(0xf4), U32(1)}}},
      // Machine-wide, no data.
      {"SpindleOn", [] { DrvSpindleOn(); }, {{0xFFFF0010, {}}}},
      {"SpindleOff", [] { DrvSpindleOff(); }, {{0xFFFF0011, {}}}},
      {"GuideOn", [] { DrvHandwheelGuideOn(); }, {{0xFFFF0012, {}}}},
      {"GuideOff", [] { DrvHandwheelGuideOff(); }, {{0xFFFF0013, {}}}},
      {"ToolSetting", [] { DrvStartToolSetting(); }, {{0xFFFF0029, {}}}},
      {"ResetProgram", [] { DrvResetProgram(); }, {{0xFFFF0040, {}}}},
      {"AckToolChange", [] { DrvAckToolChange(); }, {{0xFFFF0066, {}}}},
      {"HandwheelMode", [] { DrvHandwheelModeOn(); }, {{0xFFFF00B3, {}}}},
      {"JogMode", [] { DrvJogModeOn(); }, {{0xFFFF00B4, {}}}},
      // Records.
      {"Orientation5", [] { DrvSetOrientation(5); }, {{All(0x96), B(DrvOrientationRecord{90, 0, {}, 0})}}},
      {"RunBlock", [=] { DrvSendRunBlock(run); }, {{0xFFFF0091, B(run)}}},
      {"StartupBlock", [=] { DrvSendStartupBlock(startup); }, {{All(0xc3), B(startup)}}},
      {"Pattern36", [=] { DrvSendPatternRecord36(pattern); }, {{All(0x95), pattern36}}},
      {"Pattern32", [=] { DrvSendPatternRecord32(pattern); }, {{All(0x95), pattern32}}},
      {"Record8F", [=] { DrvSendRecord8F(r8f); }, {{All(0x8f), r8fSent}}},
      {"Password", [=] { DrvSetUserPassword(password); }, {{All(0xab), B(password)}}},
      // High word 0; three records go with an output size of 1.
      {"WorkOffset", [=] { DrvSendWorkOffset(wcs); }, {{0x00000097, B(wcs), 1}}},
      {"RestartValues", [=] { DrvSendRestartValues(restart); }, {{0x0000009d, B(restart), 1}}},
      {"RestartValuesInts",
       [] { DrvSendRestartValues(12, 3, 4000, 57); },
       {{0x0000009d, B(DrvRestartValues{12, 3, 4000, 57}), 1}}},
      {"Breakpoint8B", [=] { DrvSendBreakpointRecord(brk, DRV_BREAKPOINT_RECORD_8B); }, {{0x8b, B(brk), 1}}},
      {"G00Fixed", [] { DrvSetG00FixedSpeed(1); }, {{Zero(0x69), U32(1)}}},
      {"InterpMode", [] { DrvSetInterpolationMode(2); }, {{Zero(0x84), U16(2)}}},
      {"ParamBB", [] { DrvSetParamBB(3); }, {{Zero(0xbb), U32(3)}}},
      {"ValueC1", [] { DrvSetValueC1(1); }, {{Zero(0xc1), U32(1)}}},
      {"FlagC2", [] { DrvSetFlagC2(1); }, {{Zero(0xc2), U16(1)}}},
      {"Wake", [] { DrvWake(0); }, {{Zero(0xf1), U16(0)}}},
      {"CommandF5", [] { DrvSendCommandF5(); }, {{Zero(0xf5), {}}}},
      {"ActiveWcs", [] { DrvSetActiveWcs(56); }, {{Zero(0xf7), U32(56)}}},
      {"WriteSnapshot", [=] { DrvWriteSnapshot(snap); }, {{Zero(0xfc), B(snap)}}},
      // Index in the high word.
      {"LiftAmount2", [] { DrvSetLiftAmount(2, 3.f); }, {{Idx(2, 0x17), F(3.f)}}},
      {"RotaryY", [] { DrvSelectRotaryAxis(1); }, {{Idx(2, 0x52), {}}}},
      {"RotaryX", [] { DrvSelectRotaryAxis(7); }, {{Idx(1, 0x52), {}}}},
      {"Output6", [] { DrvSetOutput(6, 1); }, {{Idx(6, 0x68), U16(1)}}},
      {"StopAction1", [] { DrvSetStopAction(1, 2); }, {{Idx(1, 0x7d), U32(2)}}},
      {"ToolPair0", [] { DrvSendToolPair98(0, 1.f, 2.f); }, {{Idx(0, 0x98), B(DrvToolPair{1.f, 2.f})}}},
      {"ToolOffset4", [=] { DrvSendToolOffset(4, toolOff); }, {{Idx(4, 0xaa), B(toolOff)}}},
  };
}

}  // namespace drvtest

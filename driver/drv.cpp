/*
 * Turns each driver command into a DeviceIoControl request on one shared handle. A public function
 * checks its axis or index where the range is limited, joins a high word (axis bits, the all-axes
 * value, 0 or an index) with a command number, and hands the value through the small helpers at
 * the top to Request. Readers use the same path with an output buffer. DrvOpen has to succeed
 * before anything reaches the driver. The outcome of a request is dropped, so a result of 0 means
 * that the arguments were accepted, not that the driver obeyed. Functions that send several
 * requests hold no lock between them.
 */
#include "driver/drv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/system/codepage.h"

// Atomic because the UI thread and workers read it while DrvOpen or DrvClose may replace it. This
// protects the handle's value only, not the order of requests from different threads.
std::atomic<plat::HANDLE> g_hMotionDriver{plat::INVALID_HANDLE_VALUE};

namespace {

// One request on the handle; the bytes-returned pointer is always null.
bool Request(DrvControlCode code, const void* in, uint32_t inSize, void* out = nullptr, uint32_t outSize = 0) {
  // The handle is loaded anew for each request, so a close or a reopening takes effect from the
  // next request on, even in the middle of a composite.
  return plat::DeviceIoControl(g_hMotionDriver.load(), code, in, inSize, out, outSize, nullptr);
}

// The argument's type decides how many bytes the driver gets: 2 for uint16_t, 4 for uint32_t or
// float, the whole struct for a record. Changing a parameter type in a caller therefore changes
// the request itself, which is why callers cast or write uint32_t{1}.
template <class T>
void SendValue(DrvControlCode code, T value) {
  Request(code, &value, sizeof value);
}

void SendNoData(DrvControlCode code) { Request(code, nullptr, 0); }

// The records that the driver takes with a null output and an output size of 1.
template <class T>
void SendRecordOut1(DrvControlCode code, const T& record) {
  Request(code, &record, sizeof record, nullptr, 1);
}

constexpr bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Also used to read status words that cover several axes at once; the caller then picks out the
// bit it wants.
constexpr DrvControlCode AllAxes(uint16_t command) { return DrvCode(DRV_ALL_AXES, command); }

// An axis command for any axis 1..10; an axis outside sends nothing.
template <class T>
void AxisValue(int axis, uint16_t command, T value) {
  // The bit is 0 for an axis outside the range and must not go on to DrvCode: high word 0
  // addresses a command group of its own, so the value would go out under another code instead of
  // being refused.
  if (uint16_t bit = DrvAxisBit(axis)) SendValue(DrvCode(bit, command), value);
}

// An axis command whose axis is checked against a narrower range.
template <class T>
int CheckedAxisValue(int axis, int maxAxis, uint16_t command, T value) {
  // Callers that return void drop this -1, so there an axis outside the range is ignored without a
  // sign.
  if (!InRange(axis, 1, maxAxis)) return -1;
  SendValue(DrvCode(DrvAxisBit(axis), command), value);
  return 0;
}

// A status read clears its word first, so a failed request reads as all
// bits clear.
uint16_t ReadWord16(DrvControlCode code) {
  uint16_t word = 0;
  Request(code, nullptr, 0, &word, sizeof word);
  return word;
}

uint32_t ReadWord32(DrvControlCode code) {
  uint32_t word = 0;
  Request(code, nullptr, 0, &word, sizeof word);
  return word;
}

// +1 for the first bit, else -1 for the second, else 0.
constexpr int BitPair(uint16_t word, uint16_t plusBit, uint16_t minusBit) {
  // The first bit wins when both are set: the result is then +1 and the second condition stays
  // unreported.
  if (word & plusBit) return 1;
  if (word & minusBit) return -1;
  return 0;
}

// The 16-bit speed fields hold whole r/min; a value outside 0..65535 (or
// not a number) is held at the nearest end instead of wrapping.
uint16_t SpindleWord(float rpm) {
  // Written as a negated comparison so that NaN ends here too: every comparison with NaN is false,
  // and converting it to an integer would be undefined.
  if (!(rpm > 0.0f)) return 0;
  // Has to come before the cast, since converting a float beyond the range of uint16_t is
  // undefined. Below this limit the fraction is cut, not rounded: 1499.9 gives 1499.
  if (rpm >= 65535.0f) return 65535;
  return static_cast<uint16_t>(std::trunc(rpm));
}

// Axes a, b, c each in 1..4 and pairwise different; 0 when refused.
uint16_t ThreeAxisMask(int a, int b, int c) {
  if (!InRange(a, 1, 4) || !InRange(b, 1, 4) || !InRange(c, 1, 4)) return 0;
  // A repeated axis would merge into one bit and leave a mask of fewer than three axes. Valid axes
  // have nonzero bits, so 0 is free to mean refusal.
  if (a == b || a == c || b == c) return 0;
  return DrvAxisBit(a) | DrvAxisBit(b) | DrvAxisBit(c);
}

// The distance slot of an axis in the move record; axes 4 and 5 have none.
void PutMoveDistance(DrvMoveRecord& record, int axis, float distance) {
  // Only the named axis's slot is written, so the caller starts from a zeroed record;
  // DrvMoveTwoAxes calls this twice to fill two slots of one record.
  if (axis == 1) record.x = distance;
  if (axis == 2) record.y = distance;
  if (axis == 3) record.z = distance;
}

}  // namespace

bool DrvOpen() {
  if (g_hMotionDriver.load() != plat::INVALID_HANDLE_VALUE) return true;
  plat::HANDLE h = plat::CreateFile(kMotionDriverName);
  // A failed open stores the invalid value as well, so the state remains "closed" and the next
  // DrvOpen tries again.
  g_hMotionDriver.store(h);
  return h != plat::INVALID_HANDLE_VALUE;
}

bool DrvClose() {
  // The exchange takes the handle out before closing it: later requests already see the invalid
  // value, and of two simultaneous calls only one gets the real handle to close. The result is
  // true even when nothing was open.
  plat::HANDLE h = g_hMotionDriver.exchange(plat::INVALID_HANDLE_VALUE);
  if (h != plat::INVALID_HANDLE_VALUE) plat::CloseHandle(h);
  return true;
}

// --- Axis-addressed ------------------------------------------------------------

void DrvSetAxisAccel(int axis, float accel) { AxisValue(axis, DRV_AXIS_ACCEL, accel); }
int DrvSetAxisPulseEquiv(int axis, float value) { return CheckedAxisValue(axis, 5, DRV_AXIS_PULSE_EQUIV, value); }
void DrvSetAxisStartSpeed(int axis, float speed) { AxisValue(axis, DRV_AXIS_START_SPEED, speed); }
void DrvSetAxisSpeed(int axis, float speed) { AxisValue(axis, DRV_AXIS_SPEED, speed); }
void DrvSetAxisPosition(int axis, float position) { AxisValue(axis, DRV_AXIS_POSITION, position); }

int DrvSetAxisTravelLimits(int axis, float lower, float upper) {
  // Checked once up front, so either both limits go out or neither. The parameters come lower
  // first, but the upper limit is sent first.
  if (!InRange(axis, 1, 5)) return -1;
  uint16_t bit = DrvAxisBit(axis);
  SendValue(DrvCode(bit, DRV_AXIS_UPPER_LIMIT), upper);
  SendValue(DrvCode(bit, DRV_AXIS_LOWER_LIMIT), lower);
  return 0;
}

void DrvSetAxisWorkOrigin(int axis, float value) { AxisValue(axis, DRV_AXIS_WORK_ORIGIN, value); }
// On and off are one command with a 32-bit 1 or 0.
void DrvEnableSoftLimit(int axis) { AxisValue(axis, DRV_AXIS_SOFT_LIMIT, uint32_t{1}); }
void DrvDisableSoftLimit(int axis) { AxisValue(axis, DRV_AXIS_SOFT_LIMIT, uint32_t{0}); }

// Returns once the request is made, without waiting for the motion. The Z alignment passes target
// minus current position (target 5, position 2: z = 3) and then polls DrvIsAxisBusy until the axis
// rests.
int DrvMoveAxis(int axis, float distance) {
  if (!InRange(axis, 1, 5)) return -1;
  DrvMoveRecord record{};
  PutMoveDistance(record, axis, distance);
  SendValue(DrvCode(DrvAxisBit(axis), DRV_MOVE), record);
  return 0;
}

int DrvMoveTwoAxes(int axisA, int axisB, float distanceA, float distanceB) {
  // The axes must differ because a second distance for the same axis would overwrite the first.
  // Their order is free: axes 2, 1 with distances 5, 7 and axes 1, 2 with 7, 5 give the same
  // record, x = 7 and y = 5.
  if (!InRange(axisA, 1, 4) || !InRange(axisB, 1, 4) || axisA == axisB) return -1;
  DrvMoveRecord record{};
  PutMoveDistance(record, axisA, distanceA);
  PutMoveDistance(record, axisB, distanceB);
  SendValue(DrvCode(DrvAxisBit(axisA) | DrvAxisBit(axisB), DRV_MOVE), record);
  return 0;
}

int DrvJogAxis(int axis, int direction) {
  // The direction only selects the command, and no distance is sent. A direction of 0 is refused
  // here; without the check it would count as minus.
  if (!InRange(axis, 1, 5) || (direction != 1 && direction != -1)) return -1;
  SendNoData(DrvCode(DrvAxisBit(axis), direction == 1 ? DRV_JOG_PLUS : DRV_JOG_MINUS));
  return 0;
}

int DrvSetAxisLiftSpeed(int axis, float speed) { return CheckedAxisValue(axis, 5, DRV_AXIS_LIFT_SPEED, speed); }
int DrvSetAxisPlungeSpeed(int axis, float speed) { return CheckedAxisValue(axis, 5, DRV_AXIS_PLUNGE_SPEED, speed); }

int DrvStopAxis(int axis) {
  if (!InRange(axis, 1, 5)) return -1;
  SendNoData(DrvCode(DrvAxisBit(axis), DRV_STOP));
  return 0;
}

int DrvStopAxes(int a, int b, int c) {
  // The three axes stop through one request with three bits. Axis 5 is refused here although
  // DrvStopAxis takes it.
  uint16_t mask = ThreeAxisMask(a, b, c);
  if (!mask) return -1;
  SendNoData(DrvCode(mask, DRV_STOP));
  return 0;
}

int DrvSendThreeAxes27(int a, int b, int c) {
  uint16_t mask = ThreeAxisMask(a, b, c);
  if (!mask) return -1;
  SendNoData(DrvCode(mask, DRV_THREE_AXES_27));
  return 0;
}

void DrvSetAxisApproachDist(int axis, float value) { AxisValue(axis, DRV_APPROACH_DIST, value); }
void DrvSetAxisSlowDownSpeed(int axis, float speed) { AxisValue(axis, DRV_AXIS_SLOWDOWN_SPEED, speed); }

void DrvSetAxisSwitch42(int axis) {
  if (InRange(axis, 1, 5)) SendNoData(DrvCode(DrvAxisBit(axis), DRV_AXIS_SWITCH_42));
}
void DrvSetAxisSwitch43(int axis) {
  if (InRange(axis, 1, 5)) SendNoData(DrvCode(DrvAxisBit(axis), DRV_AXIS_SWITCH_43));
}

void DrvSetAxisHomeLimitDir(int axis, int32_t direction) {
  CheckedAxisValue(axis, 5, DRV_AXIS_HOME_LIMIT_DIR, direction);
}
void DrvSetAxisHomeBackoff(int axis, float distance) { AxisValue(axis, DRV_AXIS_HOME_BACKOFF, distance); }
void DrvSetAxisHomeFineSpeed(int axis, float speed) { AxisValue(axis, DRV_AXIS_HOME_FINE_SPEED, speed); }
void DrvStepAxis(int axis, float distance) { AxisValue(axis, DRV_STEP, distance); }
void DrvSetAxisInputLevels(int axis, uint16_t bits) { CheckedAxisValue(axis, 6, DRV_AXIS_INPUT_LEVELS, bits); }
// The head number goes through DrvAxisBit like an axis number, so under this command the bit of
// axis 2 stands for head Z2.
void DrvSetZHead(int head, int on) { CheckedAxisValue(head, 8, DRV_Z_HEAD, static_cast<uint16_t>(on)); }
void DrvSetAxisMaxSpeed(int axis, float speed) { CheckedAxisValue(axis, 5, DRV_AXIS_MAX_SPEED, speed); }
// The switch position takes the axis's place in the code. AxisValue lets 1..10 through, so keeping
// to the switch's three positions is up to the caller.
void DrvSetAxisHandwheelStep(int position, float travel) { AxisValue(position, DRV_AXIS_HW_STEP, travel); }
void DrvSetAxisBacklash(int axis, float value) { CheckedAxisValue(axis, 6, DRV_AXIS_BACKLASH, value); }
void DrvSetAxisDriveAlarmOn(int axis, uint32_t on) { AxisValue(axis, DRV_AXIS_DRIVE_ALARM_ON, on); }
void DrvSetAxisAlarm2On(int axis, uint32_t on) { AxisValue(axis, DRV_AXIS_ALARM2_ON, on); }

// Compare the result with 1, as the alignment loop does: a plain truth test would take the refusal
// value -1 for busy. A failed read gives 0, so a loop waiting for the axis ends instead of
// hanging.
int DrvIsAxisBusy(int axis) {
  if (!InRange(axis, 1, 3)) return -1;
  return (ReadWord16(AllAxes(DRV_STATUS_86)) & DrvAxisBit(axis)) ? 1 : 0;
}

int DrvIsMotionStopped() { return (ReadWord16(AllAxes(DRV_STATUS_86)) & DRV_S86_STOPPED) ? 1 : 0; }

int DrvGetOriginSwitch(int axis) {
  if (!InRange(axis, 1, 5)) return 0;
  uint16_t word = ReadWord16(DrvCode(DrvAxisBit(axis), DRV_STATUS_86));
  switch (axis) {
    case 1:
    case 2:
    // The shift relies on the flags of axes 1 to 3 being adjacent and in order: axis 3 tests the
    // flag of axis 1 shifted left by 2. Axis 4 has a flag of its own outside that row.
    case 3: return (word & (DRV_S86_ORIGIN_AXIS1 << (axis - 1))) ? 1 : 0;
    case 4: return (word & DRV_S86_ORIGIN_AXIS4) ? 1 : 0;
    default: return 0;
  }
}

int DrvGetSoftLimitState(int axis) {
  // Refusal is -3 because -1 already means the minus limit.
  if (!InRange(axis, 1, 5)) return -3;
  uint16_t word = ReadWord16(DrvCode(DrvAxisBit(axis), DRV_STATUS_87));
  // Tested after the read, so axis 5 still issues its request although no bit of the word is
  // evaluated for it.
  if (axis == 5) return 0;
  return BitPair(word, DrvS87LimitPlusBit(axis), DrvS87LimitMinusBit(axis));
}

// The sign tells the two alarms apart and is no direction: +1 is the drive alarm, -1 alarm 2, and
// the drive alarm hides alarm 2 when both are set.
int DrvGetDriveAlarmState(int axis) {
  if (!InRange(axis, 1, 5)) return -3;
  uint16_t word = ReadWord16(DrvCode(DrvAxisBit(axis), DRV_STATUS_87));
  if (axis > 3) return 0;
  return BitPair(word, DrvS87DriveAlarmBit(axis), DrvS87Alarm2Bit(axis));
}

// --- Machine-wide ----------------------------------------------------------------

void DrvSetJerk(float jerk) { SendValue(AllAxes(DRV_JERK), jerk); }
void DrvSetSpindleSpeed(float rpm) { SendValue(AllAxes(DRV_SPINDLE_SPEED), SpindleWord(rpm)); }
void DrvSetCornerTolerance(float value) { SendValue(AllAxes(DRV_CORNER_TOLERANCE), value); }
void DrvSetSpindleStartDelay(float seconds) { SendValue(AllAxes(DRV_SPINDLE_START_DELAY), seconds); }
void DrvSetSpindleStopDelay(float seconds) { SendValue(AllAxes(DRV_SPINDLE_STOP_DELAY), seconds); }
void DrvSpindleOn() { SendNoData(AllAxes(DRV_SPINDLE_ON)); }
void DrvSpindleOff() { SendNoData(AllAxes(DRV_SPINDLE_OFF)); }
void DrvHandwheelGuideOn() { SendNoData(AllAxes(DRV_HW_GUIDE_ON)); }
void DrvHandwheelGuideOff() { SendNoData(AllAxes(DRV_HW_GUIDE_OFF)); }
void DrvSetSafeHeight(float height) { SendValue(AllAxes(DRV_SAFE_HEIGHT), height); }
void DrvSetSpindleOverride(float ratio) { SendValue(AllAxes(DRV_SPINDLE_OVERRIDE), ratio); }
void DrvSetCornerAccel(float accel) { SendValue(AllAxes(DRV_CORNER_ACCEL), accel); }
void DrvStartToolSetting() { SendNoData(AllAxes(DRV_TOOL_SETTING_START)); }

void DrvSetFeedOverride(uint16_t percent) {
  // Takes percent and sends a ratio, 120 becoming about 1.2, whereas DrvSetSpindleOverride expects
  // the ratio itself. No upper limit is applied here.
  SendValue(AllAxes(DRV_FEED_OVERRIDE), static_cast<float>(percent) * 0.01f);
}

void DrvSelectZHeads(uint16_t mask) {
  // Unselected heads are switched off explicitly. For mask 0x0005 heads 1 and 3 get 1, the other
  // six get 0, and then the mask follows. The loop reads only the low byte, but the final request
  // carries all 16 bits.
  for (int head = 1; head <= 8; ++head) DrvSetZHead(head, (mask >> (head - 1)) & 1);
  SendValue(AllAxes(DRV_Z_HEAD_MASK), mask);
}

// The same command number as DrvSetAxisApproachDist; only the high word makes it machine-wide.
void DrvSetApproachDist(float distance) { SendValue(AllAxes(DRV_APPROACH_DIST), distance); }
void DrvResetProgram() { SendNoData(AllAxes(DRV_RESET_PROGRAM)); }
void DrvSetRefCircleRadius(float radius) { SendValue(AllAxes(DRV_REF_CIRCLE_RADIUS), radius); }
void DrvSetRefCircleSpeed(float speed) { SendValue(AllAxes(DRV_REF_CIRCLE_SPEED), speed); }
void DrvSetApproachSpeed(float speed) { SendValue(AllAxes(DRV_APPROACH_SPEED), speed); }
void DrvSetParam49(float value) { SendValue(AllAxes(DRV_PARAM_49), value); }
void DrvSetParam50(float value) { SendValue(AllAxes(DRV_PARAM_50), value); }
void DrvSetRotaryDiameter(float diameter) { SendValue(AllAxes(DRV_ROTARY_DIAMETER), diameter); }
void DrvSetArcMinSpeed(float speed) { SendValue(AllAxes(DRV_ARC_MIN_SPEED), speed); }
void DrvSetToolSelection(uint16_t code) { SendValue(AllAxes(DRV_TOOL_SELECTION), code); }
void DrvSetJogDirMask(uint16_t bits) { SendValue(AllAxes(DRV_JOG_DIR_MASK), bits); }
void DrvSetTableConfig(uint32_t value) { SendValue(AllAxes(DRV_TABLE_CONFIG), value); }
void DrvAckToolChange() { SendNoData(AllAxes(DRV_TOOL_CHANGE_ACK)); }
void DrvSetArcMaxSpeed(float speed) { SendValue(AllAxes(DRV_ARC_MAX_SPEED), speed); }
void DrvSetToolChangePrompt(uint32_t value) { SendValue(AllAxes(DRV_TOOL_CHANGE_PROMPT), value); }
void DrvSetLimitSwitchesEnabled(uint32_t on) { SendValue(AllAxes(DRV_LIMIT_SWITCHES), on); }
void DrvSetConfigDone(uint32_t value) { SendValue(AllAxes(DRV_CONFIG_DONE), value); }

int DrvSetSpindleStopFlags(int onStop, int onPause) {
  // Only the exact value 1 counts as on; any other nonzero number counts as off. The bits run
  // opposite to the parameters: onStop = 1 with onPause = 0 sends 2.
  uint16_t bits = static_cast<uint16_t>((onPause == 1 ? 1 : 0) | (onStop == 1 ? 2 : 0));
  SendValue(AllAxes(DRV_SPINDLE_STOP_FLAGS), bits);
  return 0;
}

void DrvSetInputLevels7A(uint16_t bits) { SendValue(AllAxes(DRV_INPUT_LEVELS_7A), bits); }
void DrvSetInputLevels7E(uint32_t bits) { SendValue(AllAxes(DRV_INPUT_LEVELS_7E), bits); }

int DrvIsSpindleAlarm() { return (ReadWord16(AllAxes(DRV_STATUS_88)) & DRV_S88_SPINDLE_ALARM) ? 1 : 0; }

int DrvGetPanelButtons() {
  uint16_t word = ReadWord16(AllAxes(DRV_STATUS_88));
  // Both buttons held together give 3, so callers test the bits rather than compare the whole
  // value.
  return ((word & DRV_S88_EXTERNAL_START) ? 1 : 0) | ((word & DRV_S88_EXTERNAL_STOP) ? 2 : 0);
}

int DrvReadStatus89() { return (ReadWord16(AllAxes(DRV_STATUS_89)) & 1) ? 1 : 0; }

// Unlike the word readers, this clears nothing first, so a caller that needs zeros after a failed
// request has to zero the block itself. The returned pointer is just `out` and says nothing about
// success. DrvReadStatusBlock and DrvReadSnapshot leave their output uncleared too.
DrvVersionBlock* DrvReadVersion(DrvVersionBlock* out) {
  Request(AllAxes(DRV_VERSION), nullptr, 0, out, sizeof *out);
  return out;
}

// Sent with an explicit size because SendValue would send the whole struct.
void DrvSendRecord8F(const DrvRecord8F& record) { Request(AllAxes(DRV_RECORD_8F), &record, kDrvRecord8FSentSize); }

void DrvSendRunBlock(const DrvRunBlock& block) { SendValue(AllAxes(DRV_RUN_BLOCK), block); }
void DrvSetRunState(uint16_t state) { SendValue(AllAxes(DRV_RUN_STATE), state); }

void DrvReadStatusBlock(DrvStatusBlock* out) { Request(AllAxes(DRV_STATUS_BLOCK), nullptr, 0, out, sizeof *out); }

void DrvSetPatternType(uint16_t type) { SendValue(AllAxes(DRV_PATTERN_TYPE), type); }
// This and DrvSendPatternRecord32 share one struct and one command and differ only in the number
// of bytes sent. Reordering the fields of DrvPatternRecord would change what the two forms carry.
void DrvSendPatternRecord36(const DrvPatternRecord& record) {
  Request(AllAxes(DRV_PATTERN_RECORD), &record, kDrvPatternRecordRectSize);
}
void DrvSendPatternRecord32(const DrvPatternRecord& record) {
  Request(AllAxes(DRV_PATTERN_RECORD), &record, kDrvPatternRecordCircleSize);
}

void DrvSetOrientation(int selector) {
  DrvOrientationRecord record{};
  // The conversion fills the record and also tells whether the selector is known; the record goes
  // out only when it is.
  if (DrvOrientationFromSelector(selector, &record)) SendValue(AllAxes(DRV_ORIENTATION), record);
}

void DrvSetSpindleValue9E(float value) { SendValue(AllAxes(DRV_SPINDLE_9E), SpindleWord(value)); }
uint32_t DrvReadInputA0() { return ReadWord32(AllAxes(DRV_INPUT_A0)); }
void DrvSetParamA6(uint32_t value) { SendValue(AllAxes(DRV_PARAM_A6), value); }
void DrvSetParamA7(uint32_t value) { SendValue(AllAxes(DRV_PARAM_A7), value); }
void DrvSetToolCount(uint32_t count) { SendValue(AllAxes(DRV_TOOL_COUNT), count); }
void DrvSetUserPassword(const DrvUserPassword& digits) { SendValue(AllAxes(DRV_USER_PASSWORD), digits); }
void DrvSetMultiToolMode(uint32_t on) { SendValue(AllAxes(DRV_MULTI_TOOL_MODE), on); }
void DrvSetArcRadiusTol(float value) { SendValue(AllAxes(DRV_ARC_RADIUS_TOL), value); }
void DrvSetSmoothingTime(float seconds) { SendValue(AllAxes(DRV_SMOOTH_TIME), seconds); }
void DrvSetHandwheelGuideRatio(float ratio) { SendValue(AllAxes(DRV_HW_GUIDE_RATIO), ratio); }
void DrvHandwheelModeOn() { SendNoData(AllAxes(DRV_HANDWHEEL_MODE)); }
void DrvJogModeOn() { SendNoData(AllAxes(DRV_JOG_MODE)); }
void DrvSetHandwheelStrictCount(uint32_t on) { SendValue(AllAxes(DRV_HW_STRICT_COUNT), on); }
void DrvSetHandwheelReverse(uint32_t on) { SendValue(AllAxes(DRV_HW_REVERSE), on); }
void DrvSetIdleAccel(float accel) { SendValue(AllAxes(DRV_IDLE_ACCEL), accel); }
void DrvSetIdleJerk(float jerk) { SendValue(AllAxes(DRV_IDLE_JERK), jerk); }
void DrvSendStartupBlock(const DrvStartupBlock& block) { SendValue(AllAxes(DRV_STARTUP_BLOCK), block); }
void DrvSetHandwheelDir(uint32_t value) { SendValue(AllAxes(DRV_HW_DIR), value); }
void DrvSetArcSpeedLimitOn(uint32_t on) { SendValue(AllAxes(DRV_ARC_SPEED_LIMIT), on); }

// --- High word 0 -------------------------------------------------------------------

void DrvSetG00FixedSpeed(uint32_t on) { SendValue(DrvCode(0, DRV_G00_FIXED_SPEED), on); }
void DrvSetInterpolationMode(uint16_t mode) { SendValue(DrvCode(0, DRV_INTERP_MODE), mode); }
void DrvSendWorkOffset(const DrvWorkOffsetRecord& record) { SendRecordOut1(DrvCode(0, DRV_WORK_OFFSET), record); }
void DrvSendRestartValues(const DrvRestartValues& values) { SendRecordOut1(DrvCode(0, DRV_RESTART_VALUES), values); }
uint32_t DrvReadHandwheelSwitch() { return ReadWord32(DrvCode(0, DRV_HANDWHEEL_SWITCH)); }
void DrvSetParamBB(uint32_t value) { SendValue(DrvCode(0, DRV_PARAM_BB), value); }
void DrvSetValueC1(uint32_t value) { SendValue(DrvCode(0, DRV_VALUE_C1), value); }
void DrvSetFlagC2(uint16_t value) { SendValue(DrvCode(0, DRV_FLAG_C2), value); }
void DrvWake(uint16_t awake) { SendValue(DrvCode(0, DRV_WAKE), awake); }
void DrvSendCommandF5() { SendNoData(DrvCode(0, DRV_COMMAND_F5)); }
// The number is sent as it comes, so keeping it within 54..59 is the caller's part.
void DrvSetActiveWcs(uint32_t gNumber) { SendValue(DrvCode(0, DRV_ACTIVE_WCS), gNumber); }

DrvSnapshot* DrvReadSnapshot(DrvSnapshot* out) {
  Request(DrvCode(0, DRV_SNAPSHOT_READ), nullptr, 0, out, sizeof *out);
  return out;
}

void DrvWriteSnapshot(const DrvSnapshot& snapshot) { SendValue(DrvCode(0, DRV_SNAPSHOT_WRITE), snapshot); }

// --- Index in the high word ----------------------------------------------------------

int DrvSetLiftAmount(int index, float amount) {
  // In this group the high word holds the index itself, not an axis bit.
  if (!InRange(index, 1, 5)) return -1;
  SendValue(DrvCode(static_cast<uint16_t>(index), DRV_LIFT_AMOUNT), amount);
  return 0;
}

// The numbers cross over: value 1 goes out as high word 2, and every other value, 2 included, as
// high word 1.
void DrvSelectRotaryAxis(int value) { SendNoData(DrvCode(value == 1 ? 2 : 1, DRV_ROTARY_AXIS)); }

void DrvSetOutput(int index, uint16_t on) {
  if (InRange(index, 1, 6)) SendValue(DrvCode(static_cast<uint16_t>(index), DRV_OUTPUT), on);
}

void DrvSetStopAction(int index, uint32_t value) {
  if (InRange(index, 1, 6)) SendValue(DrvCode(static_cast<uint16_t>(index), DRV_STOP_ACTION), value);
}

void DrvSendBreakpointRecord(const DrvBreakpointRecord& record, DrvControlCode code) {
  SendRecordOut1(code, record);
}

// Index 0 is valid here, while DrvSendToolOffset counts from 1. Without the check the cast to 16
// bits would wrap: 65536 would become index 0 and address the wrong entry.
void DrvSendToolPair98(int index, float a, float b) {
  // The index travels in the high word.
  if (InRange(index, 0, 0xFFFF))
    SendValue(DrvCode(static_cast<uint16_t>(index), DRV_TOOL_PAIR_98), DrvToolPair{a, b});
}

void DrvSendToolOffset(int tool, const DrvToolOffsetRecord& record) {
  if (InRange(tool, 1, 4)) SendValue(DrvCode(static_cast<uint16_t>(tool), DRV_TOOL_OFFSET), record);
}

// --- Composites ----------------------------------------------------------------------

int DrvSetAxisProfile(int axis, float startSpeed, float speed, float accel) {
  // The single setters below accept axes up to 10, so the narrower range has to be enforced here,
  // before the first of the three requests.
  if (!InRange(axis, 1, 5)) return -1;
  DrvSetAxisStartSpeed(axis, startSpeed);
  DrvSetAxisSpeed(axis, speed);
  DrvSetAxisAccel(axis, accel);
  return 0;
}

int DrvSetAxisSpeedChecked(int axis, float speed) {
  if (!InRange(axis, 1, 5)) return -1;
  DrvSetAxisSpeed(axis, speed);
  return 0;
}

int DrvSetAxisHomeSpeeds(int axis, float fineSpeed, float coarseSpeed) {
  if (!InRange(axis, 1, 5)) return -1;
  // The coarse homing speed is the ordinary axis speed, so this replaces what DrvSetAxisProfile or
  // DrvSetAxisSpeed set before. Set that speed again after homing if later moves need it.
  DrvSetAxisSpeed(axis, coarseSpeed);
  DrvSetAxisHomeFineSpeed(axis, fineSpeed);
  return 0;
}

// Switches the soft limit off before the homing command goes out and does not switch it on again;
// that takes a later DrvEnableSoftLimit. For axis 4 the limit of axis 3 is released, but the
// homing command still goes to axis 4.
int DrvStartHoming(int axis, int direction, float value) {
  if (!InRange(axis, 1, 5) || (direction != 1 && direction != -1)) return -1;
  // The Z heads share the soft limit of axis 3.
  DrvDisableSoftLimit(axis == 4 ? 3 : axis);
  SendValue(DrvCode(DrvAxisBit(axis), direction == 1 ? DRV_HOME_PLUS : DRV_HOME_MINUS), value);
  return 0;
}

// --- Snapshot and text fields ----------------------------------------------------------

DrvSnapshot CStateSnapshot::Build(const DrvSnapshotValues& current, int language) {
  DrvSnapshot snapshot{};
  snapshot.currentLine = current.currentLine;
  // The length comes from the snapshot's array, so the source array in DrvSnapshotValues must be
  // at least as large; resize the two together.
  std::memcpy(snapshot.machinePos, current.machinePos, sizeof snapshot.machinePos);
  snapshot.piecesDone = current.piecesDone;
  snapshot.programSize = current.programSize;
  snapshot.currentTool = current.currentTool;
  snapshot.language = static_cast<uint32_t>(language);
  snapshot.zHeadMask = current.zHeadMask;
  return snapshot;
}

// The language comes first here but last in Build. No member state is used, so the result depends
// on the arguments alone.
void CStateSnapshot::SaveToDriver(int language, const DrvSnapshotValues& current) {
  DrvWriteSnapshot(Build(current, language));
}

bool DrvSetWideText(char16_t* field, size_t fieldChars, std::string_view utf8) {
  std::u16string wide = plat::Utf8ToUtf16(utf8);
  // The whole field is cleared before the length test, so a refused text leaves no remains of an
  // earlier one, and a shorter text gets its NUL from this fill.
  std::fill(field, field + fieldChars, u'\0');
  // Lengths count UTF-16 units, with one kept for the NUL: a field of 8 takes 7 units and refuses
  // 8. A character outside the basic plane needs two units.
  if (wide.size() + 1 > fieldChars) return false;
  std::copy(wide.begin(), wide.end(), field);
  return true;
}

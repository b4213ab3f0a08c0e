#pragma once
// The motion-driver command layer: one process-wide handle on "VRP1:" and
// one small function per driver command. Every machine action, setting and
// reading of the program goes through here, from the UI thread and from
// worker threads alike; the functions keep no state besides the handle,
// queue nothing, retry nothing and take no lock.
//
// While the handle is invalid (no driver, or closed) every call fails
// harmlessly: writes are lost and status reads give cleared words (not busy,
// not stopped, no alarm, no switch, no button). Functions with an int result
// return 0 when they issued their requests and -1 (or the refusal value
// named below) when they refused their arguments and sent nothing.

#include <atomic>
#include <cstdint>
#include <string_view>

#include "driver/drvcodes.h"
#include "driver/drvrecords.h"
#include "platform/system/device.h"

// -1 while closed (before the open, after a failed open, after the close).
extern std::atomic<plat::HANDLE> g_hMotionDriver;

inline constexpr const char* kMotionDriverName = "VRP1:";

bool DrvOpen();
bool DrvClose();

// --- Axis-addressed commands -------------------------------------------------
// Functions without a stated range accept axes 1..10.
void DrvSetAxisAccel(int axis, float accel);
int DrvSetAxisPulseEquiv(int axis, float value);  // axis 1..5
void DrvSetAxisStartSpeed(int axis, float speed);
void DrvSetAxisSpeed(int axis, float speed);
void DrvSetAxisPosition(int axis, float position);
int DrvSetAxisTravelLimits(int axis, float lower, float upper);  // axis 1..5: 0x0b upper, then 0x0c lower
void DrvSetAxisWorkOrigin(int axis, float value);
void DrvEnableSoftLimit(int axis);
void DrvDisableSoftLimit(int axis);
int DrvMoveAxis(int axis, float distance);                                   // axis 1..5
int DrvMoveTwoAxes(int axisA, int axisB, float distanceA, float distanceB);  // 1..4, different
int DrvJogAxis(int axis, int direction);                                     // axis 1..5, direction +-1
int DrvSetAxisLiftSpeed(int axis, float speed);                              // axis 1..5
int DrvSetAxisPlungeSpeed(int axis, float speed);                            // axis 1..5
int DrvStopAxis(int axis);                                                   // axis 1..5
int DrvStopAxes(int a, int b, int c);                                        // each 1..4, pairwise different
int DrvSendThreeAxes27(int a, int b, int c);                                 // same check as DrvStopAxes
void DrvSetAxisApproachDist(int axis, float value);
void DrvSetAxisSlowDownSpeed(int axis, float speed);
void DrvSetAxisSwitch42(int axis);                         // axis 1..5
void DrvSetAxisSwitch43(int axis);                         // axis 1..5
void DrvSetAxisHomeLimitDir(int axis, int32_t direction);  // axis 1..5
void DrvSetAxisHomeBackoff(int axis, float distance);
void DrvSetAxisHomeFineSpeed(int axis, float speed);
void DrvStepAxis(int axis, float distance);
void DrvSetAxisInputLevels(int axis, uint16_t bits);       // axis 1..6
void DrvSetZHead(int head, int on);                        // head 1..8
void DrvSetAxisMaxSpeed(int axis, float speed);            // axis 1..5
void DrvSetAxisHandwheelStep(int position, float travel);  // switch position 1..3 (x1, x10, x100)
void DrvSetAxisBacklash(int axis, float value);            // axis 1..6
void DrvSetAxisDriveAlarmOn(int axis, uint32_t on);
void DrvSetAxisAlarm2On(int axis, uint32_t on);

// Readers of the axis status words.
int DrvIsAxisBusy(int axis);          // axis 1..3: 0 / 1; other axes -1 without a request
int DrvIsMotionStopped();             // 0 / 1: the last motion ended by a stop
int DrvGetOriginSwitch(int axis);     // axis 1..5: 0 / 1 (axis 5 always 0); other axes 0 without a request
int DrvGetSoftLimitState(int axis);   // axis 1..5: +1 / -1 / 0; other axes -3 without a request
int DrvGetDriveAlarmState(int axis);  // axis 1..5: +1 / -1 / 0; other axes -3 without a request

// --- Machine-wide commands ---------------------------------------------------
void DrvSetJerk(float jerk);
void DrvSetSpindleSpeed(float rpm);  // truncated to whole r/min, held to 0..65535
void DrvSetCornerTolerance(float value);
void DrvSetSpindleStartDelay(float seconds);
void DrvSetSpindleStopDelay(float seconds);
void DrvSpindleOn();
void DrvSpindleOff();
void DrvHandwheelGuideOn();
void DrvHandwheelGuideOff();
void DrvSetSafeHeight(float height);
void DrvSetSpindleOverride(float ratio);
void DrvSetCornerAccel(float accel);
void DrvStartToolSetting();
void DrvSetFeedOverride(uint16_t percent);  // sent as the ratio percent x 0.01
void DrvSelectZHeads(uint16_t mask);        // 0xa3 for heads 1..8, then 0x36 with the mask
void DrvSetApproachDist(float distance);
void DrvResetProgram();
void DrvSetRefCircleRadius(float radius);
void DrvSetRefCircleSpeed(float speed);
void DrvSetApproachSpeed(float speed);
void DrvSetParam49(float value);
void DrvSetParam50(float value);
void DrvSetRotaryDiameter(float diameter);
void DrvSetArcMinSpeed(float speed);
void DrvSetToolSelection(uint16_t code);
void DrvSetJogDirMask(uint16_t bits);
void DrvSetTableConfig(uint32_t value);
void DrvAckToolChange();
void DrvSetArcMaxSpeed(float speed);
void DrvSetToolChangePrompt(uint32_t value);
void DrvSetLimitSwitchesEnabled(uint32_t on);
void DrvSetConfigDone(uint32_t value);
int DrvSetSpindleStopFlags(int onStop, int onPause);  // bit 1 = (onStop == 1), bit 0 = (onPause == 1)
void DrvSetInputLevels7A(uint16_t bits);
void DrvSetInputLevels7E(uint32_t bits);
int DrvIsSpindleAlarm();   // 0 / 1
int DrvGetPanelButtons();  // bit 0 external start, bit 1 external stop
int DrvReadStatus89();     // 0 / 1
DrvVersionBlock* DrvReadVersion(DrvVersionBlock* out);
void DrvSendRecord8F(const DrvRecord8F& record);  // the first 16 bytes
void DrvSendRunBlock(const DrvRunBlock& block);
// What the driver is told of the run. Its own codes: running, paused and
// stopped share the run state's numbers; completion has none there.
enum class DrvRunPhase : uint16_t { Running = 1, Paused = 2, Stopped = 3, Completed = 4 };
void DrvSetRunState(uint16_t state);
inline void DrvSetRunState(DrvRunPhase phase) { DrvSetRunState(static_cast<uint16_t>(phase)); }
void DrvReadStatusBlock(DrvStatusBlock* out);
void DrvSetPatternType(uint16_t type);
void DrvSendPatternRecord36(const DrvPatternRecord& record);
void DrvSendPatternRecord32(const DrvPatternRecord& record);
void DrvSetOrientation(int selector);    // 0..5; any other selector sends nothing
void DrvSetSpindleValue9E(float value);  // truncated, held to 0..65535
uint32_t DrvReadInputA0();
void DrvSetParamA6(uint32_t value);
void DrvSetParamA7(uint32_t value);
void DrvSetToolCount(uint32_t count);
void DrvSetUserPassword(const DrvUserPassword& digits);
void DrvSetMultiToolMode(uint32_t on);
void DrvSetArcRadiusTol(float value);
void DrvSetSmoothingTime(float seconds);
void DrvSetHandwheelGuideRatio(float ratio);
void DrvHandwheelModeOn();
void DrvJogModeOn();
void DrvSetHandwheelStrictCount(uint32_t on);
void DrvSetHandwheelReverse(uint32_t on);
void DrvSetIdleAccel(float accel);
void DrvSetIdleJerk(float jerk);
void DrvSendStartupBlock(const DrvStartupBlock& block);
void DrvSetHandwheelDir(uint32_t value);
void DrvSetArcSpeedLimitOn(uint32_t on);

// --- Commands with high word 0 -----------------------------------------------
void DrvSetG00FixedSpeed(uint32_t on);
void DrvSetInterpolationMode(uint16_t mode);
void DrvSendWorkOffset(const DrvWorkOffsetRecord& record);
void DrvSendRestartValues(const DrvRestartValues& values);
inline void DrvSendRestartValues(int32_t piecesDone, int32_t language, int32_t programSize, int32_t currentLine) {
  DrvSendRestartValues(DrvRestartValues{static_cast<uint32_t>(piecesDone), static_cast<uint32_t>(language),
                                        static_cast<uint32_t>(programSize), static_cast<uint32_t>(currentLine)});
}
uint32_t DrvReadHandwheelSwitch();
void DrvSetParamBB(uint32_t value);
void DrvSetValueC1(uint32_t value);
void DrvSetFlagC2(uint16_t value);
void DrvWake(uint16_t awake);
void DrvSendCommandF5();
void DrvSetActiveWcs(uint32_t gNumber);
DrvSnapshot* DrvReadSnapshot(DrvSnapshot* out);
void DrvWriteSnapshot(const DrvSnapshot& snapshot);

// --- Commands with an index in the high word ---------------------------------
int DrvSetLiftAmount(int index, float amount);     // index 1..5
void DrvSelectRotaryAxis(int value);               // 1: Y (high word 2), otherwise X (high word 1)
void DrvSetOutput(int index, uint16_t on);         // index 1..6
void DrvSetStopAction(int index, uint32_t value);  // index 1..6
// code is the whole control code: DRV_BREAKPOINT_RECORD_85, _8B or _8C.
void DrvSendBreakpointRecord(const DrvBreakpointRecord& record, DrvControlCode code);
void DrvSendToolPair98(int index, float a, float b);                  // tool index from 0
void DrvSendToolOffset(int tool, const DrvToolOffsetRecord& record);  // tool 1..4

// --- Composites ----------------------------------------------------------------
int DrvSetAxisProfile(int axis, float startSpeed, float speed, float accel);  // axis 1..5
int DrvSetAxisSpeedChecked(int axis, float speed);                            // axis 1..5
int DrvSetAxisHomeSpeeds(int axis, float fineSpeed, float coarseSpeed);       // axis 1..5
int DrvStartHoming(int axis, int direction, float value);                     // axis 1..5, direction +-1

// --- The state snapshot --------------------------------------------------------
// The values the snapshot is built from; the caller takes them from the
// frame's current state.
struct DrvSnapshotValues {
  uint32_t currentLine = 0;
  float machinePos[10] = {};
  uint32_t piecesDone = 0;
  uint32_t programSize = 0;
  uint32_t currentTool = 0;
  uint16_t zHeadMask = 0;
};

class CStateSnapshot {
 public:
  virtual ~CStateSnapshot() = default;
  // The 108-byte snapshot of the values, with every unused byte 0.
  static DrvSnapshot Build(const DrvSnapshotValues& current, int language);
  // Builds the snapshot and sends it with DrvWriteSnapshot (command 0xfc).
  void SaveToDriver(int language, const DrvSnapshotValues& current);
};

// Fills a NUL-terminated UTF-16 field of a record (the start-up block's path,
// the run block's program path). A text that does not fit with its NUL
// leaves the field empty and gives false, so no truncated path ever reaches
// the driver.
bool DrvSetWideText(char16_t* field, size_t fieldChars, std::string_view utf8);

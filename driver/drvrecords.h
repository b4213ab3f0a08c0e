#pragma once
// The fixed byte layouts exchanged with the motion driver "VRP1:" and the
// bits of its status words. The layouts are an interface to a driver outside
// the program: every offset, width and reserved byte is fixed, so each record
// is checked at compile time. Values are little-endian; f32 / f64 are IEEE
// single / double; wide text is UTF-16 code units.

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "driver records are little-endian byte images");
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

// 72 bytes, command 0x93: read on every monitor run.
struct DrvStatusBlock {
  float machinePos[10];   // axes 1..10 (X, Y, Z1..Z8), mm
  float actualFeed;       // mm/min
  uint16_t spindleSpeed;  // r/min
  uint8_t unused2e[2];
  uint32_t currentLine;
  uint16_t inputWord;  // DrvInputWord bits
  uint8_t unused36[2];
  uint16_t toolNumber;
  uint16_t motionCode;  // 0 rapid move, otherwise a feed move
  uint32_t endCode;     // valid with DRV_IN_RUN_ENDED: 100 normal end, else a program error number
  uint32_t errorLine;
  uint32_t activeWcs;  // 54..59
};
static_assert(sizeof(DrvStatusBlock) == 72);
static_assert(offsetof(DrvStatusBlock, actualFeed) == 0x28);
static_assert(offsetof(DrvStatusBlock, spindleSpeed) == 0x2c);
static_assert(offsetof(DrvStatusBlock, currentLine) == 0x30);
static_assert(offsetof(DrvStatusBlock, inputWord) == 0x34);
static_assert(offsetof(DrvStatusBlock, toolNumber) == 0x38);
static_assert(offsetof(DrvStatusBlock, motionCode) == 0x3a);
static_assert(offsetof(DrvStatusBlock, endCode) == 0x3c);
static_assert(offsetof(DrvStatusBlock, errorLine) == 0x40);
static_assert(offsetof(DrvStatusBlock, activeWcs) == 0x44);

// DrvInputWord: the input word at offset 0x34 of the status block.
inline constexpr uint16_t DRV_IN_TOOL_CHANGE_REQUEST = 0x0008;
inline constexpr uint16_t DRV_IN_EXTERNAL_PAUSE = 0x0100;
inline constexpr uint16_t DRV_IN_RUN_ENDED = 0x0200;
inline constexpr uint16_t DRV_IN_SPINDLE_STARTING = 0x0400;
inline constexpr uint16_t DRV_IN_SPINDLE_STOPPING = 0x0800;
inline constexpr uint16_t DRV_IN_EMERGENCY_STOP = 0x8000;
inline constexpr uint16_t DRV_IN_MOTION_ALARM_MASK = 0xF000;
inline constexpr uint32_t DRV_END_CODE_NORMAL = 100;

// DrvStatus86 (command 0x86).
inline constexpr uint16_t DRV_S86_BUSY_AXIS1 = 0x0001;  // axis n (1..3): bit n-1
inline constexpr uint16_t DRV_S86_ORIGIN_AXIS4 = 0x0080;
inline constexpr uint16_t DRV_S86_ORIGIN_AXIS1 = 0x1000;  // axis n (1..3): bit 11+n
inline constexpr uint16_t DRV_S86_STOPPED = 0x8000;       // the last motion ended by a stop

// DrvStatus87 (command 0x87): axis n (1..3) drive alarm bit 2(n-1), second
// alarm input bit 2(n-1)+1; axis n (1..4) travel limit passed in + bit
// 8+2(n-1), in - bit 9+2(n-1).
constexpr uint16_t DrvS87DriveAlarmBit(int axis) { return static_cast<uint16_t>(1u << (2 * (axis - 1))); }
constexpr uint16_t DrvS87Alarm2Bit(int axis) { return static_cast<uint16_t>(1u << (2 * (axis - 1) + 1)); }
constexpr uint16_t DrvS87LimitPlusBit(int axis) { return static_cast<uint16_t>(1u << (8 + 2 * (axis - 1))); }
constexpr uint16_t DrvS87LimitMinusBit(int axis) { return static_cast<uint16_t>(1u << (9 + 2 * (axis - 1))); }

// DrvInputs88 (command 0x88).
inline constexpr uint16_t DRV_S88_SPINDLE_ALARM = 0x0200;
inline constexpr uint16_t DRV_S88_EXTERNAL_START = 0x1000;
inline constexpr uint16_t DRV_S88_EXTERNAL_STOP = 0x2000;

// 108 bytes (27 words), command 0xfc written before a restart, 0xfb read back.
struct DrvSnapshot {
  uint32_t currentLine;
  float machinePos[10];
  uint32_t piecesDone;
  uint32_t programSize;
  uint32_t currentTool;
  uint32_t language;  // 0..4
  uint8_t unused3c[4];
  uint16_t zHeadMask;  // bit n-1 = head n
  uint8_t unused42[2];
  uint8_t unused44[40];
};
static_assert(sizeof(DrvSnapshot) == 108);
static_assert(offsetof(DrvSnapshot, machinePos) == 0x04);
static_assert(offsetof(DrvSnapshot, piecesDone) == 0x2c);
static_assert(offsetof(DrvSnapshot, programSize) == 0x30);
static_assert(offsetof(DrvSnapshot, currentTool) == 0x34);
static_assert(offsetof(DrvSnapshot, language) == 0x38);
static_assert(offsetof(DrvSnapshot, zHeadMask) == 0x40);
static_assert(offsetof(DrvSnapshot, unused44) == 0x44);

// 16 bytes, command 0x9d: the values the driver keeps over a restart.
struct DrvRestartValues {
  uint32_t piecesDone;
  uint32_t language;
  uint32_t programSize;
  uint32_t currentLine;
};
static_assert(sizeof(DrvRestartValues) == 16);

// 404 bytes, command 0xc3, sent once at start-up.
struct DrvStartupBlock {
  uint32_t one;                // always 1
  char16_t dropIntXPath[100];  // NUL-terminated
  char16_t unused0cc[100];
};
static_assert(sizeof(DrvStartupBlock) == 404);
static_assert(offsetof(DrvStartupBlock, dropIntXPath) == 0x004);
static_assert(offsetof(DrvStartupBlock, unused0cc) == 0x0cc);

// 56 bytes, command 0x97; also one record of "GCodeSetOff.ini".
struct DrvWorkOffsetRecord {
  uint32_t system;  // 1..6 = G54..G59
  uint8_t unused04[4];
  double x;
  double y;
  double z;
  uint8_t unused20[24];
};
static_assert(sizeof(DrvWorkOffsetRecord) == 56);
static_assert(offsetof(DrvWorkOffsetRecord, x) == 0x08);
static_assert(offsetof(DrvWorkOffsetRecord, z) == 0x18);
static_assert(offsetof(DrvWorkOffsetRecord, unused20) == 0x20);

// 48 bytes, command (tool << 16) | 0xaa.
struct DrvToolOffsetRecord {
  double x;
  double y;
  double z;
  uint8_t unused18[24];
};
static_assert(sizeof(DrvToolOffsetRecord) == 48);
static_assert(offsetof(DrvToolOffsetRecord, unused18) == 0x18);

// 8 bytes, command (index << 16) | 0x98.
struct DrvToolPair {
  float a;
  float b;
};
static_assert(sizeof(DrvToolPair) == 8);

// 32 bytes, command (axis bits << 16) | 0x20. Only axes 1..3 have a slot.
struct DrvMoveRecord {
  double x;
  double y;
  double z;
  uint32_t zero18;
  uint32_t zero1c;
};
static_assert(sizeof(DrvMoveRecord) == 32);
static_assert(offsetof(DrvMoveRecord, zero18) == 0x18);

// 12 bytes, command 0x96.
struct DrvOrientationRecord {
  int32_t angle;      // 0, 90 or 180 degrees
  uint8_t clockwise;  // 1 clockwise, 0 anticlockwise
  uint8_t padding[3];
  int32_t mirror;  // 0 none, 1 mirror X, 2 mirror Y
};
static_assert(sizeof(DrvOrientationRecord) == 12);
static_assert(offsetof(DrvOrientationRecord, clockwise) == 4);
static_assert(offsetof(DrvOrientationRecord, mirror) == 8);

// The orientation record of a mirror/rotation selector 0..5; false (record
// untouched) for any other selector.
constexpr bool DrvOrientationFromSelector(int selector, DrvOrientationRecord* out) {
  constexpr int32_t kAngle[6] = {0, 0, 0, 90, 180, 90};
  constexpr uint8_t kClockwise[6] = {1, 1, 1, 1, 1, 0};
  constexpr int32_t kMirror[6] = {0, 1, 2, 0, 0, 0};
  if (selector < 0 || selector > 5) return false;
  *out = DrvOrientationRecord{kAngle[selector], kClockwise[selector], {0, 0, 0}, kMirror[selector]};
  return true;
}

// Command 0x95 after 0x94: 36 bytes (rectangle cycles 0x80 / 0x81, eight
// values) or 32 bytes (circle cycles 0x82 / 0x83, seven values).
struct DrvPatternRecord {
  uint16_t variant;  // 1 or 2
  uint8_t padding[2];
  float values[8];
};
static_assert(sizeof(DrvPatternRecord) == 36);
static_assert(offsetof(DrvPatternRecord, values) == 4);
inline constexpr uint32_t kDrvPatternRecordRectSize = 36;
inline constexpr uint32_t kDrvPatternRecordCircleSize = 32;

// 20 bytes handed to DrvSendRecord8F; the first 16 are sent with 0x8f.
struct DrvRecord8F {
  uint32_t p16500;
  uint32_t p16501;
  uint32_t p16502;
  uint32_t p16503;
  uint32_t p12019;  // kept with the record, never sent
};
static_assert(sizeof(DrvRecord8F) == 20);
inline constexpr uint32_t kDrvRecord8FSentSize = 16;

// 8 bytes, command 0xab: eight digit values 0..9, one a byte.
struct DrvUserPassword {
  uint8_t digits[8];
};
static_assert(sizeof(DrvUserPassword) == 8);

// 28 bytes, command 0x8a.
struct DrvVersionBlock {
  uint8_t unused00[8];
  uint16_t versionA;
  uint8_t unused0a[2];
  uint16_t versionC;  // shown with two digits
  uint16_t versionB;
  uint32_t versionD;
  uint16_t day;
  uint16_t month;
  uint16_t year;
  uint8_t unused1a[2];
};
static_assert(sizeof(DrvVersionBlock) == 28);
static_assert(offsetof(DrvVersionBlock, versionA) == 0x08);
static_assert(offsetof(DrvVersionBlock, versionC) == 0x0c);
static_assert(offsetof(DrvVersionBlock, versionB) == 0x0e);
static_assert(offsetof(DrvVersionBlock, versionD) == 0x10);
static_assert(offsetof(DrvVersionBlock, day) == 0x14);
static_assert(offsetof(DrvVersionBlock, year) == 0x18);

// 272 bytes, command 0xFFFF0091: the run-start block.
struct DrvRunBlock {
  char16_t programPath[100];  // NUL-terminated; empty for a command execution
  int32_t programType;        // types 1, 9 and 13 all sent as 1
  int32_t startLine;          // 0 = from the beginning
  int32_t endLine;            // 0x7FFFFFFF = to the end
  float defaultSpindleSpeed_rpm;
  float defaultFeed_mm_min;  // per minute
  uint8_t useDefaultSpindleSpeed;
  uint8_t useDefaultFeed;
  uint8_t unused222[2];
  float safeHeight_mm;
  float rapidSpeed_mm_min;  // G00 speed, per minute
  int32_t singleToolFlag;   // nonzero: run only the paths of one tool
  int32_t chosenTool;
  double toolChangeHeight_mm;
  uint8_t checkSyntax;
  uint8_t unused249[11];
  int32_t arcIjkIncremental;
  int32_t activeWcs;  // 54..59
  uint8_t unused268[4];
};
static_assert(sizeof(DrvRunBlock) == 272);
static_assert(offsetof(DrvRunBlock, programType) == 200);
static_assert(offsetof(DrvRunBlock, startLine) == 0xcc);
static_assert(offsetof(DrvRunBlock, endLine) == 0xd0);
static_assert(offsetof(DrvRunBlock, defaultSpindleSpeed_rpm) == 0xd4);
static_assert(offsetof(DrvRunBlock, defaultFeed_mm_min) == 0xd8);
static_assert(offsetof(DrvRunBlock, useDefaultSpindleSpeed) == 0xdc);
static_assert(offsetof(DrvRunBlock, useDefaultFeed) == 0xdd);
static_assert(offsetof(DrvRunBlock, safeHeight_mm) == 0xe0);
static_assert(offsetof(DrvRunBlock, rapidSpeed_mm_min) == 0xe4);
static_assert(offsetof(DrvRunBlock, singleToolFlag) == 0xe8);
static_assert(offsetof(DrvRunBlock, chosenTool) == 0xec);
static_assert(offsetof(DrvRunBlock, toolChangeHeight_mm) == 240);
static_assert(offsetof(DrvRunBlock, checkSyntax) == 248);
static_assert(offsetof(DrvRunBlock, arcIjkIncremental) == 260);
static_assert(offsetof(DrvRunBlock, activeWcs) == 264);

// 68 bytes, commands 0x85 / 0x8b / 0x8c: the modal state of a program
// point. Seventeen 4-byte fields, no padding. The items of "brkfile.ini"
// that the pre-scans write have the same bytes; the run start hands them
// over unchanged.
struct DrvBreakpointRecord {
  int32_t kind;
  int32_t index;
  int32_t line;
  int32_t tool;
  int32_t motionCode;   // last of G0..G3
  int32_t fileOffset;   // where reading resumes
  int32_t incremental;  // 1 after G91
  int32_t plane;        // 17, 18, 19 (23 at first)
  float i;
  float j;
  float k;
  float x;
  float y;
  float z;
  int32_t wcs;  // 54..59
  float s;
  float f;
};
static_assert(sizeof(DrvBreakpointRecord) == 68);
static_assert(offsetof(DrvBreakpointRecord, kind) == 0);
static_assert(offsetof(DrvBreakpointRecord, index) == 4);
static_assert(offsetof(DrvBreakpointRecord, line) == 8);
static_assert(offsetof(DrvBreakpointRecord, tool) == 12);
static_assert(offsetof(DrvBreakpointRecord, motionCode) == 16);
static_assert(offsetof(DrvBreakpointRecord, fileOffset) == 20);
static_assert(offsetof(DrvBreakpointRecord, incremental) == 24);
static_assert(offsetof(DrvBreakpointRecord, plane) == 28);
static_assert(offsetof(DrvBreakpointRecord, i) == 32);
static_assert(offsetof(DrvBreakpointRecord, j) == 36);
static_assert(offsetof(DrvBreakpointRecord, k) == 40);
static_assert(offsetof(DrvBreakpointRecord, x) == 44);
static_assert(offsetof(DrvBreakpointRecord, y) == 48);
static_assert(offsetof(DrvBreakpointRecord, z) == 52);
static_assert(offsetof(DrvBreakpointRecord, wcs) == 56);
static_assert(offsetof(DrvBreakpointRecord, s) == 60);
static_assert(offsetof(DrvBreakpointRecord, f) == 64);

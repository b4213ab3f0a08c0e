/*
 * Numbers the motion driver's commands and builds the 32-bit codes that carry them. A caller picks
 * a constant, forms the high word that its group calls for and joins the two with DrvCode;
 * DrvCodeCommand and DrvCodeHighWord take a code apart again. No number occurs in two groups, so
 * the low word alone identifies the command. Both halves are plain uint16_t, so the compiler does
 * not check that they suit each other.
 */
#pragma once
// Command numbers of the motion driver "VRP1:" and the way a control code is
// put together: high word = addressing (axis bits, 0xFFFF for the whole
// machine, 0, or an index), low word = the command number.
//
// Axis numbering everywhere: 1 X, 2 Y, 3 Z1, 4..10 Z2..Z8; axis n is bit n-1
// of the high word.

#include <cstdint>

using DrvControlCode = uint32_t;

// Not the same as all axis bits together: ten axes ORed give 0x03FF.
inline constexpr uint16_t DRV_ALL_AXES = 0xFFFF;
// Upper bound for DrvAxisBit. The ten-float position arrays in the driver's records use their own
// literal, so a change here does not resize them.
inline constexpr int kDrvAxisCount = 10;

// Axis-addressed commands.
inline constexpr uint16_t DRV_AXIS_ACCEL = 0x02;
inline constexpr uint16_t DRV_AXIS_PULSE_EQUIV = 0x03;
inline constexpr uint16_t DRV_AXIS_START_SPEED = 0x04;
inline constexpr uint16_t DRV_AXIS_SPEED = 0x05;
inline constexpr uint16_t DRV_AXIS_POSITION = 0x09;
inline constexpr uint16_t DRV_AXIS_UPPER_LIMIT = 0x0b;
inline constexpr uint16_t DRV_AXIS_LOWER_LIMIT = 0x0c;
inline constexpr uint16_t DRV_AXIS_WORK_ORIGIN = 0x14;
inline constexpr uint16_t DRV_AXIS_SOFT_LIMIT = 0x16;
// Axes share one code by ORing their bits: X and Y together give 0x00030020. The record sent with
// it has targets for axes 1..3 only, so higher bits have no slot to match.
inline constexpr uint16_t DRV_MOVE = 0x20;
inline constexpr uint16_t DRV_JOG_PLUS = 0x22;
inline constexpr uint16_t DRV_JOG_MINUS = 0x23;
inline constexpr uint16_t DRV_AXIS_LIFT_SPEED = 0x24;
inline constexpr uint16_t DRV_AXIS_PLUNGE_SPEED = 0x25;
inline constexpr uint16_t DRV_STOP = 0x26;
inline constexpr uint16_t DRV_THREE_AXES_27 = 0x27;
inline constexpr uint16_t DRV_APPROACH_DIST = 0x37;  // axis-addressed and machine-wide
inline constexpr uint16_t DRV_AXIS_SLOWDOWN_SPEED = 0x38;
// The digits in this name are hexadecimal: the command is 66 in decimal, not 42.
inline constexpr uint16_t DRV_AXIS_SWITCH_42 = 0x42;
inline constexpr uint16_t DRV_AXIS_SWITCH_43 = 0x43;
inline constexpr uint16_t DRV_AXIS_HOME_LIMIT_DIR = 0x54;
inline constexpr uint16_t DRV_AXIS_HOME_BACKOFF = 0x60;
inline constexpr uint16_t DRV_AXIS_HOME_FINE_SPEED = 0x61;
inline constexpr uint16_t DRV_HOME_PLUS = 0x62;
inline constexpr uint16_t DRV_HOME_MINUS = 0x63;
inline constexpr uint16_t DRV_STEP = 0x65;
inline constexpr uint16_t DRV_AXIS_INPUT_LEVELS = 0x7c;
inline constexpr uint16_t DRV_STATUS_86 = 0x86;
inline constexpr uint16_t DRV_STATUS_87 = 0x87;
inline constexpr uint16_t DRV_Z_HEAD = 0xa3;
inline constexpr uint16_t DRV_AXIS_MAX_SPEED = 0xa4;
inline constexpr uint16_t DRV_AXIS_HW_STEP = 0xb5;
inline constexpr uint16_t DRV_AXIS_BACKLASH = 0xba;
inline constexpr uint16_t DRV_AXIS_DRIVE_ALARM_ON = 0xbc;
inline constexpr uint16_t DRV_AXIS_ALARM2_ON = 0xbd;

// Machine-wide commands (high word 0xFFFF).
inline constexpr uint16_t DRV_JERK = 0x01;
inline constexpr uint16_t DRV_SPINDLE_SPEED = 0x07;
inline constexpr uint16_t DRV_CORNER_TOLERANCE = 0x0a;
inline constexpr uint16_t DRV_SPINDLE_START_DELAY = 0x0d;
inline constexpr uint16_t DRV_SPINDLE_STOP_DELAY = 0x0e;
inline constexpr uint16_t DRV_SPINDLE_ON = 0x10;
inline constexpr uint16_t DRV_SPINDLE_OFF = 0x11;
inline constexpr uint16_t DRV_HW_GUIDE_ON = 0x12;
inline constexpr uint16_t DRV_HW_GUIDE_OFF = 0x13;
inline constexpr uint16_t DRV_SAFE_HEIGHT = 0x18;
inline constexpr uint16_t DRV_SPINDLE_OVERRIDE = 0x21;
inline constexpr uint16_t DRV_CORNER_ACCEL = 0x28;
inline constexpr uint16_t DRV_TOOL_SETTING_START = 0x29;
inline constexpr uint16_t DRV_FEED_OVERRIDE = 0x34;
inline constexpr uint16_t DRV_Z_HEAD_MASK = 0x36;
inline constexpr uint16_t DRV_RESET_PROGRAM = 0x40;
inline constexpr uint16_t DRV_REF_CIRCLE_RADIUS = 0x44;
inline constexpr uint16_t DRV_REF_CIRCLE_SPEED = 0x45;
inline constexpr uint16_t DRV_APPROACH_SPEED = 0x48;
inline constexpr uint16_t DRV_PARAM_49 = 0x49;
inline constexpr uint16_t DRV_PARAM_50 = 0x50;
inline constexpr uint16_t DRV_ROTARY_DIAMETER = 0x51;
inline constexpr uint16_t DRV_ARC_MIN_SPEED = 0x53;
inline constexpr uint16_t DRV_TOOL_SELECTION = 0x55;
inline constexpr uint16_t DRV_JOG_DIR_MASK = 0x56;
inline constexpr uint16_t DRV_TABLE_CONFIG = 0x64;
inline constexpr uint16_t DRV_TOOL_CHANGE_ACK = 0x66;
inline constexpr uint16_t DRV_ARC_MAX_SPEED = 0x75;
inline constexpr uint16_t DRV_TOOL_CHANGE_PROMPT = 0x76;
inline constexpr uint16_t DRV_LIMIT_SWITCHES = 0x77;
inline constexpr uint16_t DRV_CONFIG_DONE = 0x78;
inline constexpr uint16_t DRV_SPINDLE_STOP_FLAGS = 0x79;
inline constexpr uint16_t DRV_INPUT_LEVELS_7A = 0x7a;
inline constexpr uint16_t DRV_INPUT_LEVELS_7E = 0x7e;
inline constexpr uint16_t DRV_STATUS_88 = 0x88;
inline constexpr uint16_t DRV_STATUS_89 = 0x89;
inline constexpr uint16_t DRV_VERSION = 0x8a;
inline constexpr uint16_t DRV_RECORD_8F = 0x8f;
inline constexpr uint16_t DRV_RUN_BLOCK = 0x91;
inline constexpr uint16_t DRV_RUN_STATE = 0x92;
inline constexpr uint16_t DRV_STATUS_BLOCK = 0x93;
// Goes before DRV_PATTERN_RECORD, whose size depends on the cycle: 36 bytes for 0x80 and 0x81, 32
// for 0x82 and 0x83.
inline constexpr uint16_t DRV_PATTERN_TYPE = 0x94;
inline constexpr uint16_t DRV_PATTERN_RECORD = 0x95;
inline constexpr uint16_t DRV_ORIENTATION = 0x96;
inline constexpr uint16_t DRV_SPINDLE_9E = 0x9e;
inline constexpr uint16_t DRV_INPUT_A0 = 0xa0;
inline constexpr uint16_t DRV_PARAM_A6 = 0xa6;
inline constexpr uint16_t DRV_PARAM_A7 = 0xa7;
inline constexpr uint16_t DRV_TOOL_COUNT = 0xa9;
// Each of the eight bytes sent holds a digit's value, 0..9, not its character code.
inline constexpr uint16_t DRV_USER_PASSWORD = 0xab;
inline constexpr uint16_t DRV_MULTI_TOOL_MODE = 0xac;
inline constexpr uint16_t DRV_ARC_RADIUS_TOL = 0xaf;
inline constexpr uint16_t DRV_SMOOTH_TIME = 0xb0;
inline constexpr uint16_t DRV_HW_GUIDE_RATIO = 0xb2;
inline constexpr uint16_t DRV_HANDWHEEL_MODE = 0xb3;
inline constexpr uint16_t DRV_JOG_MODE = 0xb4;
inline constexpr uint16_t DRV_HW_STRICT_COUNT = 0xb6;
inline constexpr uint16_t DRV_HW_REVERSE = 0xb8;
inline constexpr uint16_t DRV_IDLE_ACCEL = 0xbe;
inline constexpr uint16_t DRV_IDLE_JERK = 0xbf;
inline constexpr uint16_t DRV_STARTUP_BLOCK = 0xc3;
inline constexpr uint16_t DRV_HW_DIR = 0xf3;
inline constexpr uint16_t DRV_ARC_SPEED_LIMIT = 0xf4;

// Commands with high word 0.
inline constexpr uint16_t DRV_G00_FIXED_SPEED = 0x69;
inline constexpr uint16_t DRV_INTERP_MODE = 0x84;
// The coordinate system is named inside the record, not in the high word, and counts from 1: G55
// is 2 here but 55 in the activeWcs fields.
inline constexpr uint16_t DRV_WORK_OFFSET = 0x97;
inline constexpr uint16_t DRV_RESTART_VALUES = 0x9d;
inline constexpr uint16_t DRV_HANDWHEEL_SWITCH = 0xb1;
inline constexpr uint16_t DRV_PARAM_BB = 0xbb;
inline constexpr uint16_t DRV_VALUE_C1 = 0xc1;
inline constexpr uint16_t DRV_FLAG_C2 = 0xc2;
inline constexpr uint16_t DRV_WAKE = 0xf1;
inline constexpr uint16_t DRV_COMMAND_F5 = 0xf5;
inline constexpr uint16_t DRV_ACTIVE_WCS = 0xf7;
inline constexpr uint16_t DRV_SNAPSHOT_READ = 0xfb;
inline constexpr uint16_t DRV_SNAPSHOT_WRITE = 0xfc;

// Commands with an index in the high word.
inline constexpr uint16_t DRV_LIFT_AMOUNT = 0x17;
inline constexpr uint16_t DRV_ROTARY_AXIS = 0x52;
inline constexpr uint16_t DRV_OUTPUT = 0x68;
inline constexpr uint16_t DRV_STOP_ACTION = 0x7d;
inline constexpr uint16_t DRV_BREAKPOINT_RECORD_85 = 0x85;
inline constexpr uint16_t DRV_BREAKPOINT_RECORD_8B = 0x8b;
inline constexpr uint16_t DRV_BREAKPOINT_RECORD_8C = 0x8c;
inline constexpr uint16_t DRV_TOOL_PAIR_98 = 0x98;
// The tool goes in as a plain number, not as a bit: tool 3 gives 0x000300AA, while DrvAxisBit(3)
// would address tool 4.
inline constexpr uint16_t DRV_TOOL_OFFSET = 0xaa;

// The bit of an axis in the high word; 0 for an axis outside 1..10.
constexpr uint16_t DrvAxisBit(int axis) {
  // The range check guards the shift, since axis 0 would give a negative count, which is
  // undefined. Axis 3 gives 0x0004 and axis 10 gives 0x0200. A 0 result passed to DrvCode still
  // makes a well-formed code with high word 0, so a bad axis must be caught before that.
  return (axis >= 1 && axis <= kDrvAxisCount) ? static_cast<uint16_t>(1u << (axis - 1)) : 0;
}

constexpr DrvControlCode DrvCode(uint16_t highWord, uint16_t command) {
  // The cast comes first because a bare uint16_t is promoted to int, where 0xFFFF would shift into
  // the sign bit. Axis 3 with DRV_AXIS_POSITION gives 0x00040009.
  return (static_cast<uint32_t>(highWord) << 16) | command;
}
constexpr uint16_t DrvCodeCommand(DrvControlCode code) { return static_cast<uint16_t>(code & 0xFFFF); }
// Read the command first: a high word of 2 means axis Y under 0x09 but tool 2 under 0xaa.
constexpr uint16_t DrvCodeHighWord(DrvControlCode code) { return static_cast<uint16_t>(code >> 16); }

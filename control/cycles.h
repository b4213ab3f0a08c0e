#pragma once
// The four canned cycles of a command execution without a window: their
// records, the file "ProcessCoord.ini" that keeps the last values of each,
// the checks a cycle passes before the machine runs it, and the command set
// that starts it.
//
// A cycle's values live in the layout the driver takes (DrvPatternRecord):
// a selector in the u16 at offset 0 or 2 and f32 values from offset 4. The
// file keeps the four records one after the other, the depth per layer as
// it was typed; the driver gets the carving depth in its place when the
// depth per layer is (near) zero.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "driver/drvrecords.h"
#include "params/sysparam.h"

class IMotionFrame;

// The cycles in the order of the dialog's tabs.
enum class CycleKind { RectPocket = 0, CirclePocket = 1, RectFrame = 2, CircleFrame = 3 };
inline constexpr int kCycleCount = 4;

// How a typed value is checked: an unsigned decimal with 0 allowed, one
// that must not be 0, or a whole number with an optional leading minus.
enum class CycleFieldCheck { DecimalZeroOk, DecimalNonZero, Integer };

// One value of a cycle: where it sits in the record and its default.
struct CycleField {
  int offset;  // byte offset of its f32 in the record
  CycleFieldCheck check;
  float defaultValue;
};

struct CycleLayout {
  CycleKind kind;
  uint16_t patternType;  // 0x80..0x83
  int fileOffset;        // of its record in "ProcessCoord.ini"
  uint32_t recordSize;   // 36 (rectangles) or 32 (circles)
  int selectorOffset;    // 0 or 2, -1 without a selector
  uint16_t defaultSelector;
  std::span<const CycleField> fields;  // in the order the page checks them
};

const CycleLayout& CycleLayoutOf(CycleKind kind);

// Value access by record offset (offset 4 and up).
float CycleValue(const DrvPatternRecord& r, int offset);
void SetCycleValue(DrvPatternRecord& r, int offset, float value);
uint16_t CycleSelector(const CycleLayout& layout, const DrvPatternRecord& r);
void SetCycleSelector(const CycleLayout& layout, DrvPatternRecord& r, uint16_t selector);

// A record holding the cycle's defaults.
DrvPatternRecord DefaultCycleRecord(CycleKind kind);

// The record of one cycle from "ProcessCoord.ini": a file with a wrong
// trailer is deleted; a missing file, or one too short for the record,
// gives the defaults. Values outside the range a page can show (not finite,
// 1,000,000 or more in size, sizes and diameters of 0.001 or less, depths
// below 0.001) are replaced by their defaults; a negative start point or
// centre is a legal place and is kept.
DrvPatternRecord LoadCycleRecord(CycleKind kind);

// Writes the four records (in tab order) to "ProcessCoord.ini" with its
// trailer, atomically. False when the file cannot be written.
bool SaveCycleRecords(const std::array<DrvPatternRecord, kCycleCount>& records);

// Messages of the checks.
inline constexpr int kMsgCycleValueRange = 40228;
inline constexpr int kMsgCycleToolTooWide = 42820;
inline constexpr int kMsgCycleStepOver = 42821;

// 0 when the cycle can be machined; otherwise the message to show: a value
// outside its range (40228), a tool wider than the pocket or the inside of
// an inner frame, or a step-over of 0 or wider than the tool.
int CheckCycleRecord(CycleKind kind, const DrvPatternRecord& r);

// The record as the driver takes it: the carving depth in place of a depth
// per layer of 0.001 or less; the unused fields 0.
DrvPatternRecord CycleRecordForDriver(CycleKind kind, const DrvPatternRecord& r);

// The cycle's pattern type, then its record as the driver takes it (36 or
// 32 bytes by the cycle).
void SendCyclePattern(CycleKind kind, const DrvPatternRecord& record);

// The run-start command set of a command execution, in the driver's order:
// speeds and corner tolerance, the tool selection, an empty run block, the
// arc and approach settings, spindle delays, the work origin of every axis,
// lift and plunge, stop actions and safe height, slow-down and spindle stop
// flags.
void SendCycleStartSet(const CSysParam& params, int toolSelection, int activeWcs);

// How a cycle start went.
enum class CycleStartOutcome {
  Started,
  NotIdle,   // a cycle or a program runs: nothing at all, no word
  NotHomed,  // the machine must be homed first: `message`
  BadValue,  // a value of the page is refused: `message`
  Refused,   // an axis moves, another action drives the machine, an alarm
             // stands or the operator stopped: nothing sent, no word
};
struct CycleStart {
  CycleStartOutcome outcome = CycleStartOutcome::Started;
  int message = 0;
};

// What a cycle start asks of the page that gives the cycle and of the
// frame.
struct CycleStartSteps {
  // The page's values; nullopt when a text cannot be read. Asked only once
  // the machine is found idle and homed.
  std::function<std::optional<DrvPatternRecord>()> readValues;
  // The values passed their checks: the page keeps them, whether the
  // machine then takes the cycle or not.
  std::function<void(const DrvPatternRecord&)> keepValues;
  // After the start set, before the pattern: the keyboard to the feed
  // override, so that the operator can slow the cycle down at once.
  std::function<void()> focusFeedOverride;
  // The run start of the command execution (the run controller's: a
  // refusal there gives the machine back and leaves the idle state).
  std::function<void()> startRun;
};

// The operator's start of a cycle: from idle only, with the machine homed
// as a machining run needs and every value checked before anything reaches
// the machine; then the machine taken for the command execution (not while
// any axis moves, nor in the simulation mode, whose stop would end only the
// simulation), the start set, the whole program as the run range, the
// pattern and the run start.
CycleStart StartCycle(IMotionFrame& frame, CycleKind kind, const CycleStartSteps& steps);

#pragma once
// The machine-parameter vocabulary, as data: every stored record (number,
// value type, value count, defaults, place in "SysPara.par", in the tagged
// backup and in the older fixed backup layout) and every row of the
// parameter list (page, level, name, unit, decimals, accepted range, effect,
// description). Nothing else in the program repeats these facts.

#include <cstdint>
#include <optional>
#include <span>

namespace params {

enum class ValueType : uint8_t { Int, Float, Block };

inline constexpr uint32_t kSysParaMagic = 666;
inline constexpr int kSysParaSize = 2732;
inline constexpr int kSysParaReservedOffset = 28;  // 8 bytes no record owns
inline constexpr int kSysParaReservedSize = 8;
inline constexpr int kTaggedBackupSize = 2720;
inline constexpr int kFixedHeaderSize = 20;
inline constexpr int kFixedBackupSize = 3452;
inline constexpr int kRecordCount = 142;
inline constexpr int kToolBlockNumber = 61001;
inline constexpr int kToolEntryCount = 15;
inline constexpr int kToolEntrySize = 88;
inline constexpr int kToolBlockSize = kToolEntryCount * kToolEntrySize;  // 1,320
inline constexpr int kMaxRecordValues = 5;
// A tagged stream never holds a parameter number above this.
inline constexpr uint32_t kLargestParamNumber = 999999;

struct RecordDef {
  int32_t number;
  ValueType type;
  uint8_t count;            // values of the record; 0 for the tool block
  bool keepLastOnDefaults;  // the defaults leave the last value as it is
  double defaults[kMaxRecordValues];
  int sysParaOffset;  // of the number; the values follow it
  int firstSlot;      // first 32-bit word in the working store

  int ValueBytes() const { return type == ValueType::Block ? kToolBlockSize : 4 * count; }
  int WordCount() const { return ValueBytes() / 4; }
  // Whether value word w holds a float: every word of a float record; in
  // the tool block the floats at the end of each entry (from byte 60 on).
  bool IsFloatWord(int w) const {
    if (type == ValueType::Block) return (w % (kToolEntrySize / 4)) >= 15;
    return type == ValueType::Float;
  }
};

// All records, in the order of "SysPara.par".
std::span<const RecordDef> Records();
const RecordDef* FindRecord(int number);
// Number of 32-bit words the working store needs (values and tool block).
int SlotCount();

// A parameter number that names a value: the number of a record, or a
// following number inside a record of several values (12505 is value 1 of
// record 12504) that is not itself a record.
struct ValueAddress {
  const RecordDef* record;
  int index;
  int Slot() const { return record->firstSlot + index; }
};
std::optional<ValueAddress> FindValue(int number);

// Record numbers in the order a backup stream writes them.
std::span<const int32_t> BackupOrder();

// The older fixed layout after its 20-byte header: records by number, or
// stretches of bytes that nothing reads (number 0).
struct FixedItem {
  int32_t number;
  int skipBytes;
};
std::span<const FixedItem> FixedLayout();

// ---- the parameter list ----

enum class Level : uint8_t { User, Maker, Developer };
enum class RowType : uint8_t { Section, SubHeader, Value };
enum class Display : uint8_t { None, Int, Float, YesNo, Digit01 };
enum class Unit : uint8_t { None, Empty, Space, MmMin, Mm, Deg, MmS2, MmS3, Second, MmP, DegP, Rmp };
enum class Effect : uint8_t { None, Now, Restart };

// One end of an accepted range: a constant, another parameter's current
// value, or the largest / smallest of three consecutive parameters.
struct Bound {
  enum Kind : uint8_t { Const, Param, MaxOf3, MinOf3 };
  Kind kind;
  double value;
  int number;
};

enum RowFlags : uint8_t {
  kRowNoZero = 0x01,        // a direction: the entry 0 is refused
  kRowDivisor = 0x02,       // a divisor: only values above 0 are stored
  kRowMakerSection = 0x04,  // section shown at the manufacturer level only
  kRowRotaryRange = 0x08,   // [0, 360] when this axis is the rotary axis
};

struct ListRowDef {
  RowType type;
  int number;            // Value rows: the parameter
  int nameId;            // string id of the name, section text or sub-header
  const char* nameText;  // literal name, or the section's prefix ("1.1.")
  Level level;
  Display display;
  Unit unit;
  Unit rotaryUnit;    // unit when this row's axis is the rotary axis
  int8_t rotaryAxis;  // -1 none, 0 X, 1 Y
  uint8_t decimals;
  Bound lo, hi;
  Effect effect;
  int descId;
  uint8_t flags;
  int8_t messageEntry;  // message-dialog entry of a refused 0, or 0 for the message box
};

// Page codes 1..8 are the category pages; the developer page has its own code.
inline constexpr int kDeveloperPage = 100;
std::span<const ListRowDef> PageRows(int pageCode);
// The list row of a parameter number, or nullptr for a value without a row.
const ListRowDef* FindRow(int number);

const char* UnitText(Unit unit);
inline constexpr int kEffectNowId = 40416;
inline constexpr int kEffectRestartId = 40418;

// Sanity range of a value without a list row, checked when "SysPara.par" is
// loaded (a count that indexes a table must stay inside it).
struct LoadRange {
  int32_t number;
  double lo, hi;
};
std::span<const LoadRange> HiddenLoadRanges();

}  // namespace params

/*
 * Holds the parameter tables and answers lookups over them. The seed list is walked once, on the
 * first lookup, to give each record its byte offset in "SysPara.par" and its first word in the
 * working store, and to map parameter numbers to values. A second index, built on the first
 * FindRow() call, leads from a number to its row in the page arrays. Both stay unchanged
 * afterwards, so pointers handed out remain valid until static destruction. The order of the seeds
 * is file format: inserting or removing one shifts everything behind it.
 */
#include "params/paramtable.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace params {
namespace {

using VT = ValueType;

// Records in "SysPara.par" order. Number 0 marks the reserved 8-byte slot.
struct RecordSeed {
  int32_t number;
  VT type;
  // 0 for the tool block, whose size comes from kToolBlockSize through ValueBytes() instead.
  uint8_t count;
  bool keepLast;
  std::array<double, kMaxRecordValues> defaults;
};

// The letter gives the type and the digit the number of values: F3(12504, 6000, 6000, 6000) is one
// record of three floats that also answers for 12505 and 12506. These helpers leave keepLast
// false, so a record that needs it, or has another count, is written out in full.
constexpr RecordSeed I1(int32_t n, double d) { return {n, VT::Int, 1, false, {d}}; }
constexpr RecordSeed F1(int32_t n, double d) { return {n, VT::Float, 1, false, {d}}; }
constexpr RecordSeed I3(int32_t n, double a, double b, double c) { return {n, VT::Int, 3, false, {a, b, c}}; }
constexpr RecordSeed F3(int32_t n, double a, double b, double c) { return {n, VT::Float, 3, false, {a, b, c}}; }

// After the 4-byte magic each record takes 4 bytes for its number plus its values. The first three
// end at 4 + 3 * 8 = 28, where kSysParaReservedOffset puts the reserved slot, so 14509 starts at
// 36. The whole list ends at 2732, which is kSysParaSize; a new seed changes that sum.
constexpr RecordSeed kSeeds[] = {
    I1(91500, 0),
    F1(14500, 0),
    I1(14501, 0),
    {0, VT::Int, 0, false, {}},  // reserved slot
    I1(14509, 1),
    F3(14502, 0, 0, 0),
    I1(14505, 0),
    F1(14506, 0),
    F1(14507, 60),
    F1(14508, 300),
    F1(12502, 800),
    I1(16500, 0),
    I1(16501, 0),
    I1(16502, 1800),
    I1(16503, 5),
    F1(12500, 200),
    I1(11003, 1),
    F1(12501, 500),
    F1(12503, 12000),
    F1(12511, 0.01),
    F1(12515, 0.02),
    I3(11500, 1, 1, 1),
    F3(12504, 6000, 6000, 6000),
    F1(12012, 5),
    F1(12514, 300),
    F1(12512, 5),
    F1(12513, 3000),
    F1(12507, 250),
    F1(12508, 9000),
    F1(12509, 1),
    I1(12510, 1),
    I1(12517, 1),
    F1(12516, 0.02),
    I1(15001, 1),
    I1(12000, 0),
    F3(12001, 0, 0, 0),
    F1(11000, 3000),
    F1(11001, 6000),
    F1(12009, 2500),
    F1(12010, 2500),
    F1(12006, 6000),
    F1(12007, 6000),
    I1(12008, 1),
    I1(13000, 1),
    F1(13001, 10),
    F1(12005, 10),
    I1(12013, 0),
    I1(15000, 0),
    I1(12014, 0),
    F1(12011, 300),
    I1(11002, 1),
    I1(12004, 2),
    I1(12015, 0),
    I1(17000, 0),
    I1(17500, 0),
    F3(21500, 0.001, 0.001, 0.001),
    I3(21503, 0, 0, 0),
    F3(21506, 0, 0, -100),
    F3(21509, 2500, 2500, 0),
    I3(21512, 0, 0, 0),
    I3(21515, 0, 0, 0),
    F1(22502, 500),
    F1(22503, 500),
    I1(22500, 0),
    I1(91501, 1),
    I1(22501, 1),
    F1(22504, 10),
    I3(21000, 1, 1, 1),
    F3(21003, 0, 0, 0),
    F3(21006, 0, 0, 0),
    F1(31500, 24000),
    F1(31501, 24000),
    F1(31502, 10),
    F1(31503, 5),
    I1(31504, 0),
    I1(31505, 8),
    I1(31004, 2),
    I1(31000, 1),
    I1(31002, 1),
    I1(31001, 1),
    F1(91502, 0),
    F1(91503, 0),
    F1(91504, 0),
    {31007, VT::Float, 3, true, {0, 0}},
    {31009, VT::Float, 3, true, {0, 0}},
    {31011, VT::Float, 3, true, {0, 0}},
    I1(31005, 1),
    F1(31006, -1),
    I1(51500, 0),
    I1(51501, 0),
    I1(51502, 0),
    F3(51503, 0, 0, 0),
    I3(41500, 1, 1, 1),
    I3(41503, -1, -1, 1),
    F3(41506, 1200, 1200, 600),
    I3(41509, -1, -1, 1),
    F3(41512, 60, 60, 60),
    F3(41515, 4, 4, 4),
    I3(41518, 1, 1, -1),
    I1(41000, 0),
    I1(41001, 0),
    {kToolBlockNumber, VT::Block, 0, false, {}},
    I1(31003, 8),
    I3(81500, 0, 0, 0),
    {81503, VT::Int, 5, false, {}},
    {81506, VT::Int, 5, false, {}},
    I1(81509, 0),
    I1(81510, 0),
    I1(81511, 0),
    I3(81521, 1, 1, 1),
    I3(81524, 0, 0, 0),
    I1(81527, 0),
    I1(81528, 0),
    I1(81514, 0),
    I1(81518, 0),
    I1(81519, 0),
    I1(81520, 0),
    {81529, VT::Int, 4, false, {}},
    I1(81512, 0),
    I1(81513, 0),
    I3(81515, 0, 0, 0),
    I1(91000, 1),
    I1(91001, 0),
    I1(71000, 1),
    I1(71001, 1),
    F1(71002, 200),
    F1(71003, 0.001),
    F1(71004, 0.01),
    F1(71005, 0.1),
    I1(71006, 1),
    I1(71007, 1),
    F1(91505, 0),
    I1(91506, 0),
    F1(31506, 1),
    I1(71008, 0),
    I1(12016, 0),
    F1(12017, 1000),
    F1(12018, 15000),
    I1(13002, 1),
    F1(13003, 10),
    I1(12019, 1),
    I1(31016, 1),
    I1(12020, 0),
};

// Names each seed record once, ascending up to 91505; the ten from 14509 on follow outside that
// order. Nothing derives this list from kSeeds, so a new record has to be entered in both. Numbers
// and values together come to 2720 bytes, the same as kTaggedBackupSize.
constexpr int32_t kBackupOrder[] = {
    11000, 11001, 11002, 11003, 11500, 12000, 12001, 12004, 12005, 12006, 12007, 12008, 12009, 12010, 12011, 12012,
    12013, 12014, 12015, 12500, 12501, 12502, 12503, 12504, 12507, 12508, 12509, 12510, 12511, 12512, 12513, 12514,
    12515, 12516, 12517, 13000, 13001, 14500, 14501, 14502, 14505, 14506, 14507, 14508, 15000, 15001, 16500, 16501,
    16502, 16503, 17000, 17500, 21000, 21003, 21006, 21500, 21503, 21506, 21509, 21512, 21515, 22500, 22501, 22502,
    22503, 22504, 31000, 31001, 31002, 31003, 31004, 31005, 31006, 31007, 31009, 31011, 31500, 31501, 31502, 31503,
    31504, 31505, 31506, 41000, 41001, 41500, 41503, 41506, 41509, 41512, 41515, 41518, 51500, 51501, 51502, 51503,
    61001, 71000, 71001, 71002, 71003, 71004, 71005, 71006, 71007, 71008, 81500, 81503, 81506, 81509, 81510, 81511,
    81512, 81513, 81514, 81515, 81518, 81519, 81520, 81521, 81524, 81527, 81528, 81529, 91000, 91001, 91500, 91501,
    91502, 91503, 91504, 91505, 14509, 91506, 12016, 12017, 12018, 12019, 13002, 13003, 31016, 12020,
};

// Position alone identifies a value here. The items add up to kFixedBackupSize only if a record
// contributes its values without its number: 20 header bytes, 2108 value bytes (tool block
// included) and 1320 + 4 skipped bytes make 3452. Some records, such as 12016 and 71008, have no
// place in this layout, so it cannot supply their values.
constexpr FixedItem kFixed[] = {
    {91500, 0}, {14500, 0}, {14501, 0}, {14502, 0}, {14505, 0}, {14506, 0}, {14507, 0}, {12502, 0},
    {16500, 0}, {16501, 0}, {16502, 0}, {16503, 0}, {12500, 0}, {11003, 0}, {12501, 0}, {12503, 0},
    {12511, 0}, {12515, 0}, {11500, 0}, {12504, 0}, {12012, 0}, {12514, 0}, {12512, 0}, {12513, 0},
    {12507, 0}, {12508, 0}, {12517, 0}, {12000, 0}, {12001, 0}, {11000, 0}, {11001, 0}, {12009, 0},
    {12010, 0}, {12006, 0}, {12007, 0}, {12008, 0}, {13000, 0}, {13001, 0}, {12005, 0}, {12013, 0},
    {15000, 0}, {12011, 0}, {11002, 0}, {12004, 0}, {21500, 0}, {21503, 0}, {21506, 0}, {21509, 0},
    {21512, 0}, {21515, 0}, {22502, 0}, {22503, 0}, {22500, 0}, {91501, 0}, {22501, 0}, {22504, 0},
    {21000, 0}, {21003, 0}, {21006, 0}, {31500, 0}, {31501, 0}, {31502, 0}, {31503, 0}, {31504, 0},
    {31505, 0}, {31000, 0}, {31002, 0}, {31001, 0}, {91502, 0}, {91503, 0}, {91504, 0}, {31007, 0},
    {31009, 0}, {31011, 0}, {51500, 0}, {51501, 0}, {51502, 0}, {51503, 0}, {41500, 0}, {41503, 0},
    {41506, 0}, {41509, 0}, {41512, 0}, {41515, 0}, {41518, 0}, {41000, 0}, {61001, 0}, {0, kToolBlockSize},
    {31003, 0}, {81500, 0}, {81503, 0}, {81506, 0}, {81509, 0}, {81510, 0}, {81511, 0}, {81521, 0},
    {81524, 0}, {81527, 0}, {91000, 0}, {91001, 0}, {31005, 0}, {0, 4},     {81528, 0}, {12509, 0},
    {12014, 0}, {12516, 0}, {12015, 0}, {41001, 0}, {14508, 0}, {71000, 0}, {71001, 0}, {71002, 0},
    {71003, 0}, {71004, 0}, {71005, 0}, {71006, 0}, {81514, 0}, {81518, 0}, {81519, 0}, {81520, 0},
    {81529, 0}, {81512, 0}, {81513, 0}, {81515, 0}, {31006, 0}, {17000, 0}, {17500, 0}, {91505, 0},
    {71007, 0}, {31004, 0}, {12510, 0}, {14509, 0}, {91506, 0},
};

// 31003 stands on no page, so FindRow() returns nullptr for it and its limits have to come from
// here.
constexpr LoadRange kHiddenRanges[] = {
    {31003, 0, kToolEntryCount},  // tool count: indexes the 15 entries of the tool block
};

// The map points into the vector, so once it is filled the vector must not grow and the struct
// must not be copied and the source dropped.
struct Tables {
  std::vector<RecordDef> records;
  std::unordered_map<int, ValueAddress> values;
  // Running total of 32-bit words; it ends at 538, made of 208 single values and the 330 words of
  // the tool block.
  int slots = 0;
};

const Tables& GetTables() {
  static const Tables tables = [] {
    Tables t;
    int offset = 4;  // after the magic
    for (const RecordSeed& s : kSeeds) {
      if (s.number == 0) {
        // The reserved slot uses file bytes but no store words, and gets no RecordDef.
        offset += kSysParaReservedSize;
        continue;
      }
      RecordDef r{};
      r.number = s.number;
      r.type = s.type;
      r.count = s.count;
      r.keepLastOnDefaults = s.keepLast;
      std::copy(s.defaults.begin(), s.defaults.end(), r.defaults);
      r.sysParaOffset = offset;
      r.firstSlot = t.slots;
      // Both counters move on only after the record has taken its position. 14502 sits at offset
      // 44 and slot 4; its 4 + 12 bytes and three words put 14505 at offset 60 and slot 7.
      offset += 4 + r.ValueBytes();
      t.slots += r.WordCount();
      t.records.push_back(r);
    }
    // Record numbers first, so that a following value never hides a record.
    for (const RecordDef& r : t.records) t.values[r.number] = {&r, 0};
    // Record 81503 has five values and so reaches as far as 81507, but 81506 is a record itself
    // and try_emplace leaves that entry alone. If two records reach for the same free number, the
    // earlier one in file order keeps it. The tool block has count 0 and adds nothing beyond its
    // own number.
    for (const RecordDef& r : t.records)
      for (int i = 1; i < r.count; ++i) t.values.try_emplace(r.number + i, ValueAddress{&r, i});
    // Returning the local moves or elides it, which keeps the vector's buffer, so the pointers in
    // the map still hit the records of the static object.
    return t;
  }();
  return tables;
}

// ---- list rows ----

using B = Bound;
constexpr Bound C(double v) { return {B::Const, v, 0}; }
constexpr Bound P(int n) { return {B::Param, 0, n}; }
// n is the first of the three: Max3(12504) spans 12504 to 12506, which gives 6000 at their
// defaults.
constexpr Bound Max3(int n) { return {B::MaxOf3, 0, n}; }
constexpr Bound Min3(int n) { return {B::MinOf3, 0, n}; }
constexpr Bound kNoBound = C(0);

constexpr Level U = Level::User;
constexpr Level M = Level::Maker;
constexpr Level D = Level::Developer;
constexpr Effect Now = Effect::Now;
constexpr Effect Rst = Effect::Restart;

constexpr ListRowDef Sec(const char* prefix, int textId, uint8_t flags = 0) {
  return {RowType::Section, 0, textId, prefix, U, Display::None, Unit::None, Unit::None, -1, 0, kNoBound, kNoBound,
          Effect::None,     0, flags,  0};
}
// For a triplet the sub-header carries the shared name and description, which is why Axis() drops
// the description from the rows below it.
constexpr ListRowDef Sub(int nameId, Level lv, Effect e, int descId) {
  return {RowType::SubHeader, 0, nameId, nullptr, lv, Display::None, Unit::None, Unit::None, -1, 0, kNoBound,
          kNoBound,           e, descId, 0,       0};
}
// rotaryUnit starts out equal to unit and rotaryAxis as -1, so a row not passed through Rotary()
// has the same unit whichever axis is rotary. Three decimals apply unless Decimals() changes them.
constexpr ListRowDef Flt(int n, int nameId, Level lv, Unit u, Bound lo, Bound hi, Effect e, int descId,
                         uint8_t flags = 0) {
  return {RowType::Value, n, nameId, nullptr, lv, Display::Float, u, u, -1, 3, lo, hi, e, descId, flags, 0};
}
constexpr ListRowDef Int(int n, int nameId, Level lv, Unit u, Bound lo, Bound hi, Effect e, int descId,
                         uint8_t flags = 0) {
  return {RowType::Value, n, nameId, nullptr, lv, Display::Int, u, u, -1, 0, lo, hi, e, descId, flags, 0};
}
constexpr ListRowDef YN(int n, int nameId, Level lv, Effect e, int descId) {
  return {RowType::Value, n, nameId, nullptr, lv, Display::YesNo, Unit::None, Unit::None, -1, 0, C(0),
          C(1),           e, descId, 0,       0};
}
// A row of a triplet, named by its axis (string id, or a literal when
// nameText is given).
constexpr ListRowDef Axis(ListRowDef r, const char* nameText = nullptr) {
  r.descId = 0;
  if (nameText) {
    r.nameId = 0;
    r.nameText = nameText;
  }
  return r;
}
// Like the other modifiers, this changes a copy and returns it, so the calls can be nested in a
// constant expression. Flags are merged, not replaced: 21500 keeps the DIV that its Flt() call
// set.
constexpr ListRowDef Rotary(ListRowDef r, int8_t axis, Unit rotaryUnit, uint8_t moreFlags = 0) {
  r.rotaryAxis = axis;
  r.rotaryUnit = rotaryUnit;
  r.flags |= moreFlags;
  return r;
}
// Used with 8 for 21500 to 21502: their lower limit of 0.0001 needs four decimals, one more than
// Flt() gives.
constexpr ListRowDef Decimals(ListRowDef r, uint8_t decimals) {
  r.decimals = decimals;
  return r;
}
// Applied to 41518, 41519 and 41520, which get entries 10, 11 and 12. The other rows that refuse 0
// keep messageEntry 0.
constexpr ListRowDef Entry(ListRowDef r, int8_t messageEntry) {
  r.messageEntry = messageEntry;
  return r;
}
constexpr ListRowDef Digit01(ListRowDef r) {
  r.display = Display::Digit01;
  return r;
}

constexpr int kX = 40085, kY = 40086, kZ = 40087;
constexpr uint8_t NZ = kRowNoZero;
constexpr uint8_t DIV = kRowDivisor;
constexpr Unit kMmMin = Unit::MmMin, kMm = Unit::Mm, kEmpty = Unit::Empty;

// Many limits on this page refer to other parameters. At the defaults, 11000 (3000) must lie
// between 12500 (200) and 11001 (6000), and 11001 between 12500 and the largest of 12504 to 12506
// (6000). Taking 11000 above 11001 therefore means raising 11001 first. Numbers such as 12002 and
// 12003 are values inside record 12001, so one record can have several rows.
constexpr ListRowDef kPage1[] = {
    Sec("1.1.", 40012),
    Flt(11000, 40049, U, kMmMin, P(12500), P(11001), Now, 40145),
    Flt(11001, 40050, U, kMmMin, P(12500), Max3(12504), Now, 40146),
    YN(11002, 40616, U, Now, 40617),
    YN(11003, 40107, U, Now, 40198),
    Sub(40076, M, Now, 40172),
    Axis(Int(11500, 0, M, kEmpty, C(-1), C(1), Now, 0, NZ), "X"),
    Axis(Int(11501, 0, M, kEmpty, C(-1), C(1), Now, 0, NZ), "Y"),
    Axis(Int(11502, 0, M, kEmpty, C(-1), C(1), Now, 0, NZ), "Z"),
    Sec("1.2.", 40011),
    Int(12000, 40108, U, kEmpty, C(0), C(2), Now, 40199),
    Sub(40034, U, Now, 40130),
    Rotary(Axis(Flt(12001, kX, U, kMm, P(21506), P(21509), Now, 0)), 0, Unit::Deg, kRowRotaryRange),
    Rotary(Axis(Flt(12002, kY, U, kMm, P(21507), P(21510), Now, 0)), 1, Unit::Deg, kRowRotaryRange),
    Axis(Flt(12003, kZ, U, kMm, P(21508), P(21511), Now, 0)),
    Int(12004, 40822, U, kEmpty, C(0), C(2), Now, 40823),
    Flt(12005, 40056, U, kMm, C(1), C(500), Now, 40152),
    Flt(12006, 40053, U, kMmMin, P(12500), Max3(12504), Now, 40149),
    Flt(12007, 40054, U, kMmMin, P(12500), Max3(12504), Now, 40150),
    YN(12008, 40109, U, Now, 40200),
    Flt(12009, 40051, U, kMmMin, P(12500), P(12506), Now, 40147),
    Flt(12010, 40052, U, kMmMin, P(12500), P(12506), Now, 40148),
    Flt(12011, 40431, U, kMmMin, C(0), P(12504), Now, 40432),
    Flt(12012, 40389, U, kMm, C(0), C(500), Now, 40391),
    YN(12013, 40110, U, Now, 40201),
    YN(12014, 40919, U, Now, 40920),
    YN(12015, 40923, U, Now, 40924),
    YN(12016, 41066, U, Now, 41067),
    Flt(12017, 41068, U, Unit::MmS2, C(1), C(100000), Now, 41069),
    Flt(12018, 41070, U, Unit::MmS3, C(1), C(300000), Now, 41071),
    Flt(12500, 40037, M, kMmMin, C(0), Min3(12504), Now, 40133),
    Flt(12501, 40039, M, Unit::MmS2, C(0.01), C(100000), Now, 40135),
    Flt(12502, 40140, M, kMmMin, C(1), C(100000), Now, 40144),
    Flt(12503, 40040, M, Unit::MmS3, C(0.01), C(300000), Now, 40136),
    Sub(40045, M, Now, 40141),
    Axis(Flt(12504, kX, M, kMmMin, C(1), C(100000), Now, 0)),
    Axis(Flt(12505, kY, M, kMmMin, C(1), C(100000), Now, 0)),
    Axis(Flt(12506, kZ, M, kMmMin, C(1), C(100000), Now, 0)),
    Flt(12507, 40461, M, kMmMin, P(12500), P(12513), Now, 40462),
    Flt(12508, 40482, M, kMmMin, P(12507), Max3(12504), Now, 40483),
    Flt(12509, 40916, M, kMmMin, C(0), C(10), Now, 40917),
    YN(12510, 40984, M, Now, 40985),
    Flt(12512, 40427, M, kMm, C(0), C(10000), Now, 40428),
    Flt(12513, 40429, M, kMmMin, C(0), P(12504), Now, 40430),
    Flt(12514, 40390, M, kMmMin, C(0), C(10000), Now, 40392),
    Flt(12515, 40043, M, kMm, C(0), C(1), Now, 40139),
    Flt(12516, 40921, M, Unit::Second, C(0), C(0.06), Now, 40922),
    Sec("1.3.", 40268),
    Int(13000, 40601, U, Unit::Space, C(0), C(2), Now, 40602),
    Flt(13001, 40055, U, kMm, C(1), C(1000), Now, 40151),
    Int(13002, 41072, U, Unit::Space, C(0), C(2), Now, 41073),
    Flt(13003, 41074, U, kMm, C(1), C(1000), Now, 41075),
    Sec("1.4.", 40013, kRowMakerSection),
    Flt(14500, 40032, M, kMm, C(0), C(500), Now, 40128),
    YN(14501, 40061, M, Now, 40062),
    Sub(40033, M, Now, 40129),
    Axis(Flt(14502, kX, M, kMm, P(21506), P(21509), Now, 0)),
    Axis(Flt(14503, kY, M, kMm, P(21507), P(21510), Now, 0)),
    Axis(Flt(14504, kZ, M, kMm, P(21508), P(21511), Now, 0)),
    YN(14505, 40111, M, Now, 40112),
    Flt(14506, 40137, M, kMm, C(0), C(1000), Now, 40138),
    Flt(14507, 40044, M, kMmMin, C(1), C(1000), Now, 40048),
    Flt(14508, 40929, M, kMmMin, C(0), P(12009), Now, 40930),
    Sec("1.5.", 41001),
    YN(15001, 41019, U, Now, 41020),
    Sec("1.7.", 41000),
    YN(17000, 40967, U, Now, 40968),
};

// 21506 to 21508 and 21509 to 21511 bound each other axis by axis: 21506 may go from -9999 up to
// the current 21509, and 21509 from the current 21506 up to 9999, so the lower end cannot pass the
// upper one. Moving X from 0..2500 to 3000..4000 works only if 21509 is changed first.
constexpr ListRowDef kPage2[] = {
    Sec("2.1.", 41003),
    Sub(40064, M, Rst, 40160),
    Rotary(Decimals(Axis(Flt(21500, kX, M, Unit::MmP, C(0.0001), C(9999), Rst, 0, DIV)), 8), 0, Unit::DegP),
    Rotary(Decimals(Axis(Flt(21501, kY, M, Unit::MmP, C(0.0001), C(9999), Rst, 0, DIV)), 8), 1, Unit::DegP),
    Decimals(Axis(Flt(21502, kZ, M, Unit::MmP, C(0.0001), C(9999), Rst, 0, DIV)), 8),
    Sub(40157, M, Rst, 40158),
    Axis(YN(21503, kX, M, Rst, 0)),
    Axis(YN(21504, kY, M, Rst, 0)),
    Axis(YN(21505, kZ, M, Rst, 0)),
    Sub(40065, M, Now, 40161),
    Axis(Flt(21506, kX, M, kMm, C(-9999), P(21509), Now, 0)),
    Axis(Flt(21507, kY, M, kMm, C(-9999), P(21510), Now, 0)),
    Axis(Flt(21508, kZ, M, kMm, C(-9999), P(21511), Now, 0)),
    Sub(40066, M, Now, 40162),
    Axis(Flt(21509, kX, M, kMm, P(21506), C(9999), Now, 0)),
    Axis(Flt(21510, kY, M, kMm, P(21507), C(9999), Now, 0)),
    Axis(Flt(21511, kZ, M, kMm, P(21508), C(9999), Now, 0)),
};

// 31501 is capped by the current 31500. Both default to 24000, so raising 31501 means raising
// 31500 first.
constexpr ListRowDef kPage3[] = {
    Sec("3.1.", 40665),
    YN(31000, 40113, U, Now, 40204),
    YN(31001, 40115, U, Now, 40206),
    YN(31002, 40114, U, Now, 40205),
    Flt(31500, 40067, M, Unit::Rmp, C(0), C(1000000), Now, 40163),
    Flt(31501, 40068, M, Unit::Rmp, C(0), P(31500), Now, 40164),
    Flt(31502, 40069, M, Unit::Second, C(0.5), C(300), Now, 40165),
    Flt(31503, 40072, M, Unit::Second, C(1), C(300), Now, 40168),
};

// Limits stay within one axis: 41512 (default 60) may not exceed 41506 (1200), which must lie
// between 12500 (200) and 12504 (6000). The Z rows use 41508 (600) and 12506 in the same way. The
// direction rows range from -1 to 1 with NZ, which leaves just -1 and 1.
constexpr ListRowDef kPage4[] = {
    Sec("4.1.", 40666),
    YN(41000, 40121, U, Now, 40212),
    Sub(40077, M, Now, 40173),
    Axis(Int(41503, kX, M, kEmpty, C(-1), C(1), Now, 0, NZ)),
    Axis(Int(41504, kY, M, kEmpty, C(-1), C(1), Now, 0, NZ)),
    Axis(Int(41505, kZ, M, kEmpty, C(-1), C(1), Now, 0, NZ)),
    Sub(40078, M, Now, 40174),
    Axis(Flt(41506, kX, M, kMmMin, P(12500), P(12504), Now, 0)),
    Axis(Flt(41507, kY, M, kMmMin, P(12500), P(12505), Now, 0)),
    Axis(Flt(41508, kZ, M, kMmMin, P(12500), P(12506), Now, 0)),
    Sub(40079, M, Now, 40175),
    Axis(Int(41509, kX, M, kEmpty, C(-1), C(1), Now, 0, NZ)),
    Axis(Int(41510, kY, M, kEmpty, C(-1), C(1), Now, 0, NZ)),
    Axis(Int(41511, kZ, M, kEmpty, C(-1), C(1), Now, 0, NZ)),
    Sub(40080, M, Now, 40176),
    Axis(Flt(41512, kX, M, kMmMin, C(0.1), P(41506), Now, 0)),
    Axis(Flt(41513, kY, M, kMmMin, C(0.1), P(41507), Now, 0)),
    Axis(Flt(41514, kZ, M, kMmMin, C(0.1), P(41508), Now, 0)),
    Sub(40081, M, Now, 40177),
    Axis(Flt(41515, kX, M, kMm, C(-1000), C(1000), Now, 0)),
    Axis(Flt(41516, kY, M, kMm, C(-1000), C(1000), Now, 0)),
    Axis(Flt(41517, kZ, M, kMm, C(-1000), C(1000), Now, 0)),
    Sub(40447, M, Now, 40448),
    Entry(Axis(Int(41518, kX, M, kEmpty, C(-1), C(1), Rst, 0, NZ)), 10),
    Entry(Axis(Int(41519, kY, M, kEmpty, C(-1), C(1), Rst, 0, NZ)), 11),
    Entry(Axis(Int(41520, kZ, M, kEmpty, C(-1), C(1), Rst, 0, NZ)), 12),
};

// Each row here is at Maker level, hence the flag on the section: without it the heading would
// appear at a level to which none of its rows belongs.
constexpr ListRowDef kPage5[] = {
    Sec("5.1.", 40667, kRowMakerSection),
    YN(51500, 40116, M, Rst, 40207),
    YN(51501, 40117, M, Rst, 40208),
    YN(51502, 40118, M, Rst, 40209),
    Sub(40073, M, Rst, 40169),
    Axis(Flt(51503, kX, M, kMm, C(0), C(1), Rst, 0)),
    Axis(Flt(51504, kY, M, kMm, C(0), C(1), Rst, 0)),
    Axis(Flt(51505, kZ, M, kMm, C(0), C(1), Rst, 0)),
};

// Page code and section number differ: code 7 holds section 8.1 and code 8 holds 7.1. PageRows()
// goes by the code; the prefix is only text. The section's text id is 0 because the prefix already
// contains its title. Record 81503 has five values, but only the first three have rows.
constexpr ListRowDef kPage7[] = {
    Sec("8.1.IO", 0, kRowMakerSection), Sub(40330, M, Rst, 40331),          Axis(YN(81500, 0, M, Rst, 0), "X"),
    Axis(YN(81501, 0, M, Rst, 0), "Y"), Axis(YN(81502, 0, M, Rst, 0), "Z"), Sub(40336, M, Rst, 40337),
    Axis(YN(81503, 0, M, Rst, 0), "X"), Axis(YN(81504, 0, M, Rst, 0), "Y"), Axis(YN(81505, 0, M, Rst, 0), "Z"),
    YN(81509, 40342, M, Rst, 40343),    YN(81510, 40463, M, Rst, 40464),    YN(81511, 40849, M, Rst, 40850),
    YN(81512, 40962, M, Rst, 40958),    YN(81513, 40963, M, Rst, 40958),
};

// 71003 to 71006 take effect after a restart, the other values at once. 71006 has the 0..1 range
// of a yes/no value and differs in display alone.
constexpr ListRowDef kPage8[] = {
    Sec("7.1.", 40420),
    Sub(40936, U, Now, 40937),
    Int(71000, 40938, U, kEmpty, C(1), C(1000), Now, 40939),
    Int(71001, 40940, U, kEmpty, C(1), C(1000), Now, 40941, DIV),
    Flt(71002, 40942, U, kEmpty, C(1), C(6000), Now, 40943),
    Flt(71003, 40944, U, kEmpty, C(0), C(1000), Rst, 40945),
    Flt(71004, 40946, U, kEmpty, C(0), C(1000), Rst, 40947),
    Flt(71005, 40948, U, kEmpty, C(0), C(1000), Rst, 40949),
    Digit01(YN(71006, 40950, U, Rst, 40951)),
    Int(71007, 40982, U, kEmpty, C(-1), C(1), Now, 40983, NZ),
    YN(71008, 41064, U, Now, 41065),
};

// Stands outside the numbered category pages and is reached through kDeveloperPage.
constexpr ListRowDef kDeveloperRows[] = {
    Sec("9.1.", 40420),
    YN(91000, 40838, D, Now, 40839),
};

// The page list in the loop repeats the cases of PageRows(). A page added there but not here would
// leave FindRow() returning nullptr for its parameters.
const std::unordered_map<int, const ListRowDef*>& RowIndex() {
  static const std::unordered_map<int, const ListRowDef*> index = [] {
    std::unordered_map<int, const ListRowDef*> m;
    // Sections and sub-headers have number 0 and are passed over. Keeping row addresses is sound
    // because the page arrays have static storage.
    for (int page : {1, 2, 3, 4, 5, 7, 8, kDeveloperPage})
      for (const ListRowDef& r : PageRows(page))
        if (r.type == RowType::Value) m[r.number] = &r;
    return m;
  }();
  return index;
}

}  // namespace

std::span<const RecordDef> Records() { return GetTables().records; }

// Accepts record numbers only: 12504 yields its record, while 12505 is value 1 of that record and
// yields nullptr, as does an unknown number.
const RecordDef* FindRecord(int number) {
  auto v = FindValue(number);
  return v && v->index == 0 ? v->record : nullptr;
}

int SlotCount() { return GetTables().slots; }

std::optional<ValueAddress> FindValue(int number) {
  const auto& values = GetTables().values;
  auto it = values.find(number);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::span<const int32_t> BackupOrder() { return kBackupOrder; }
std::span<const FixedItem> FixedLayout() { return kFixed; }

// Code 6, like any code not listed, gives an empty span, so a loop over the result needs no check
// beforehand.
std::span<const ListRowDef> PageRows(int pageCode) {
  switch (pageCode) {
    case 1: return kPage1;
    case 2: return kPage2;
    case 3: return kPage3;
    case 4: return kPage4;
    case 5: return kPage5;
    case 7: return kPage7;
    case 8: return kPage8;
    case kDeveloperPage: return kDeveloperRows;
    default: return {};
  }
}

// Takes value numbers too: 11501 finds its row although it lies inside record 11500. Callers must
// expect nullptr for known parameters as well, for example 31003.
const ListRowDef* FindRow(int number) {
  const auto& index = RowIndex();
  auto it = index.find(number);
  return it == index.end() ? nullptr : it->second;
}

// None and Empty both give an empty string and Space a single blank; the result is never null.
const char* UnitText(Unit unit) {
  switch (unit) {
    case Unit::Space: return " ";
    case Unit::MmMin: return "mm/min";
    case Unit::Mm: return "mm";
    case Unit::Deg: return "deg";
    case Unit::MmS2: return "mm/s^2";
    case Unit::MmS3: return "mm/s^3";
    case Unit::Second: return "second";
    case Unit::MmP: return "mm/p";
    case Unit::DegP: return "deg/p";
    case Unit::Rmp: return "rmp";
    case Unit::None:
    case Unit::Empty: break;
  }
  return "";
}

std::span<const LoadRange> HiddenLoadRanges() { return kHiddenRanges; }

}  // namespace params

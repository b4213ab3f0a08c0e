/*
 * Holds the numbered machine parameters as 32-bit words, moves them to and from "SysPara.par", and
 * turns them into rows of the parameter list and typed text back into values. The record tables
 * drive both directions: a number leads to a record and slot, and the slot to a word in m_values.
 * Loading sets the defaults first and then lays over them the file words that pass the checks. The
 * list and the entry checks rely on the same row walk, so a row index means the same parameter
 * only while category and level are unchanged. Loading and saving share one image buffer under one
 * mutex.
 */
#include "params/sysparam.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "common/texthelpers.h"
#include "common/uisink.h"
#include "platform/system/cfile.h"
#include "platform/system/files.h"

static_assert(std::endian::native == std::endian::little,
              "the parameter files are little-endian images of the working words");

bool g_paramModified = false;

using params::Bound;
using params::Display;
using params::ListRowDef;
using params::RecordDef;
using params::RowType;
using params::ValueType;

// InsertRows adds exactly one list row for each of these, empty ones included, and ParamAtRow
// counts on that when it uses a list row as an index into the walk. Code that reads def must test
// it for null first.
struct ParamWalkRow {
  const ListRowDef* def;  // nullptr for the empty row after a section header
};

namespace {

using WalkRow = ParamWalkRow;

constexpr int kToolBlockWords = params::kToolBlockSize / 4;
constexpr int kEntryWords = params::kToolEntrySize / 4;
constexpr double kFloatTolerance = 0.001;

// Both helpers return the bit pattern a slot stores: 1.0 becomes 0x3F800000 as a float word and 1
// as an integer word.
uint32_t FloatBits(double v) { return std::bit_cast<uint32_t>(static_cast<float>(v)); }
// The step through int32_t is needed for negative defaults, as converting a negative double
// straight to an unsigned type is undefined. -1.0 becomes 0xFFFFFFFF.
uint32_t IntBits(double v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

// ---- walking the rows of a page ----

// The page code that page + level offset selects (0 for none).
int PageCode(int page, int levelOffset) {
  // The sum carries both page and level: page 3 at offset 10 gives 13 and so page 3 again, while
  // any sum from 101 to 108 gives the developer page.
  int v = page + levelOffset;
  if (v > 108) return 0;
  if (v >= 101) return params::kDeveloperPage;
  if (v < 1 || v > 18 || v == 6 || v == 9 || v == 10 || v == 16) return 0;
  return v > 10 ? v - 10 : v;
}

// Appends to out without clearing it, which lets WalkCategory string several pages together. Only
// offset 10 counts as the manufacturer level here, so a walk at offset 100 leaves out rows marked
// Maker.
void WalkPage(int page, int levelOffset, std::vector<WalkRow>& out) {
  const bool maker = levelOffset == 10;
  bool skipSection = false;
  for (const ListRowDef& r : params::PageRows(PageCode(page, levelOffset))) {
    if (r.type == RowType::Section) {
      // The flag holds until the next section row, so a hidden section takes its sub-headers and
      // values with it, whatever level they carry.
      skipSection = (r.flags & params::kRowMakerSection) && !maker;
      if (skipSection) continue;
      out.push_back({&r});
      out.push_back({nullptr});
      continue;
    }
    if (skipSection) continue;
    if (r.level == params::Level::Maker && !maker) continue;
    out.push_back({&r});
  }
}

// The rows the window shows for a category: the overview (9) is pages 1 to
// 8 in turn, at the developer level with their manufacturer rows and the
// developer page after them.
void WalkCategory(int category, int levelOffset, std::vector<WalkRow>& out) {
  if (category != 9) {
    WalkPage(category, levelOffset, out);
    return;
  }
  // PageCode would turn offset 100 into the developer page for each of the eight pages, so the
  // loop passes 10 instead. The developer page is then added once, through 1 + 100 = 101.
  for (int page = 1; page <= 8; ++page) WalkPage(page, levelOffset == 100 ? 10 : levelOffset, out);
  if (levelOffset == 100) WalkPage(1, 100, out);
}

// Whether a value read from "SysPara.par" may stand.
bool ValueSane(const RecordDef& rec, int index, uint32_t word) {
  // This comes before the range tests because a NaN compares false with both limits and would pass
  // them.
  if (rec.IsFloatWord(index) && !std::isfinite(std::bit_cast<float>(word))) return false;
  // A hidden range is looked up by the record's own number, so it applies to every value of that
  // record, compares as an integer and settles the matter without looking at a list row.
  for (const params::LoadRange& r : params::HiddenLoadRanges()) {
    if (r.number == rec.number) {
      int32_t v = static_cast<int32_t>(word);
      return v >= r.lo && v <= r.hi;
    }
  }
  const ListRowDef* row = params::FindRow(rec.number + index);
  // Number plus index can land on a number that belongs to another record: index 1 of 81503 gives
  // 81504. The limits of that row then say nothing about this value, and it is accepted.
  if (!row || params::FindValue(rec.number + index)->record != &rec) return true;
  double v = rec.type == ValueType::Float ? std::bit_cast<float>(word) : static_cast<int32_t>(word);
  // A float limit may not survive the trip through 32 bits exactly: 0.1 comes back as about
  // 0.1000000015, which is above the double 0.1. The tolerance keeps a value saved at its limit
  // from being rejected on the next load.
  double tol = rec.type == ValueType::Float ? kFloatTolerance : 0.0;
  // Only constant limits are tested on loading. Limits taken from other parameters are worked out
  // by EvalBound when a value is typed.
  if (row->lo.kind == Bound::Const && v < row->lo.value - tol) return false;
  if (row->hi.kind == Bound::Const && v > row->hi.value + tol) return false;
  if ((row->flags & params::kRowNoZero) && v == 0) return false;
  if ((row->flags & params::kRowDivisor) && v <= 0) return false;
  return true;
}

}  // namespace

// ===================== ParamValues =====================

ParamValues::ParamValues() : m_words(new std::atomic<uint32_t>[params::SlotCount()]) {
  for (int i = 0; i < params::SlotCount(); ++i) m_words[i].store(0, std::memory_order_relaxed);
}

// Copies word by word, so a thread reading meanwhile can see some new values beside old ones,
// though no single word is torn.
void ParamValues::CopyFrom(const ParamValues& other) {
  for (int i = 0; i < params::SlotCount(); ++i) SetWord(i, other.Word(i));
}

void ParamValues::SetValueDefault(const RecordDef& rec, int index) {
  double d = rec.defaults[index];
  SetWord(rec.firstSlot + index, rec.type == ValueType::Float ? FloatBits(d) : IntBits(d));
}

void ParamValues::SetDefaults() {
  for (const RecordDef& rec : params::Records()) {
    if (rec.type == ValueType::Block) {
      for (int w = 0; w < kToolBlockWords; ++w) SetWord(rec.firstSlot + w, 0);
      continue;
    }
    for (int i = 0; i < rec.count; ++i) {
      // The last value of such a record keeps whatever it held before, which is 0 in a newly
      // constructed store.
      if (rec.keepLastOnDefaults && i == rec.count - 1) continue;
      SetValueDefault(rec, i);
    }
  }
}

int ParamValues::SlotOf(int number, int index) const {
  auto v = params::FindValue(number);
  // The index counts from the value that the number names, not from the start of the record. If
  // the number names the second of four values, indexes 0 to 2 are valid. Block records are
  // refused here; the tool block is reached through GetToolEntry and SetToolEntry.
  if (!v || v->record->type == ValueType::Block || index < 0 || v->index + index >= v->record->count) return -1;
  return v->Slot() + index;
}

float ParamValues::GetFloat(int number, int index) const {
  int slot = SlotOf(number, index);
  // The bits are reinterpreted, not converted, so the caller must use the getter that fits the
  // record's type. An integer 1 read as a float would be about 1.4e-45.
  return slot < 0 ? 0.0f : std::bit_cast<float>(Word(slot));
}

int32_t ParamValues::GetInt(int number, int index) const {
  int slot = SlotOf(number, index);
  return slot < 0 ? 0 : static_cast<int32_t>(Word(slot));
}

void ParamValues::SetFloat(int number, float value, int index) {
  int slot = SlotOf(number, index);
  if (slot >= 0) SetWord(slot, std::bit_cast<uint32_t>(value));
}

void ParamValues::SetInt(int number, int32_t value, int index) {
  int slot = SlotOf(number, index);
  if (slot >= 0) SetWord(slot, static_cast<uint32_t>(value));
}

// The caller provides 4 + 4 * WordCount() bytes at out.
void ParamValues::PutRecord(const RecordDef& rec, uint8_t* out) const {
  std::memcpy(out, &rec.number, 4);
  for (int w = 0; w < rec.WordCount(); ++w) {
    const uint32_t word = Word(rec.firstSlot + w);
    std::memcpy(out + 4 + 4 * w, &word, 4);
  }
}

ToolTableEntry ParamValues::GetToolEntry(int i) const {
  ToolTableEntry e{};
  if (i < 0 || i >= params::kToolEntryCount) return e;
  uint32_t words[kEntryWords];
  // An entry is 60 + 7 * 4 = 88 bytes, or 22 words, so entry 2 starts 44 words into the block. The
  // words are loaded one at a time, and a read during SetToolEntry can return a mix of both
  // entries.
  int first = params::FindRecord(params::kToolBlockNumber)->firstSlot + i * kEntryWords;
  for (int w = 0; w < kEntryWords; ++w) words[w] = Word(first + w);
  std::memcpy(&e, words, sizeof e);
  return e;
}

void ParamValues::SetToolEntry(int i, const ToolTableEntry& e) {
  if (i < 0 || i >= params::kToolEntryCount) return;
  uint32_t words[kEntryWords];
  std::memcpy(words, &e, sizeof e);
  int first = params::FindRecord(params::kToolBlockNumber)->firstSlot + i * kEntryWords;
  for (int w = 0; w < kEntryWords; ++w) SetWord(first + w, words[w]);
}

// ===================== CSysParam =====================

CSysParam::CSysParam() = default;
CSysParam::~CSysParam() = default;

int CSysParam::ToolCount() const {
  int n = GetInt(31003);
  return n < 0 ? 0 : (n > params::kToolEntryCount ? params::kToolEntryCount : n);
}

int CSysParam::RotaryAxis() const {
  if (GetInt(91500) == 0) return -1;
  return GetInt(91501) == 0 ? 0 : 1;
}

int CSysParam::IoPolarityNumber(int signalIndex) {
  // The numbers do not follow the signal order, hence the table: signal 0 is 81510, signal 1 is
  // 81500 and signal 7 is 81509.
  static constexpr int kNumbers[] = {81510, 81500, 81501, 81502, 81503, 81504, 81505, 81509, 81511, 81512, 81513};
  if (signalIndex < 0 || signalIndex >= static_cast<int>(std::size(kNumbers))) return 0;
  return kNumbers[signalIndex];
}

void CSysParam::Log(const std::string& line) const {
  if (m_log)
    m_log(line);
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

void CSysParam::SetDefaults() { m_values.SetDefaults(); }

bool CSysParam::SaveToFile() {
  // The lock covers both filling and writing m_image, since a second save or a load would
  // otherwise change the buffer halfway. It does not stop other threads from setting values while
  // the image is built.
  std::lock_guard lock(m_saveMutex);
  uint32_t magic = params::kSysParaMagic;
  std::memcpy(m_image.data(), &magic, 4);
  // The image is not cleared first, so bytes that belong to no record keep what the last load put
  // there.
  for (const RecordDef& rec : params::Records()) m_values.PutRecord(rec, m_image.data() + rec.sysParaOffset);
  return plat::WriteFileAtomic(GetSysParaPath(), m_image.data(), m_image.size());
}

void CSysParam::LoadFromFile() {
  std::unique_lock lock(m_saveMutex);
  plat::CFile file;
  if (!file.Open(GetSysParaPath(), plat::CFile::modeRead)) {
    // SaveToFile takes the same mutex, which is not recursive, so it must be released before the
    // call below.
    lock.unlock();
    SetDefaults();
    // A file that is there but cannot be read is left for the service to
    // look at; only a missing one is created.
    if (plat::FileExists(GetSysParaPath()))
      Log("SysPara.par: cannot be read; defaults used");
    else
      SaveToFile();
    return;
  }
  const int64_t length = file.GetLength();
  // Clears what an earlier load or save left, so that a short file does not end in old bytes.
  m_image.fill(0);
  const uint32_t got = file.Read(m_image.data(), params::kSysParaSize);
  file.Close();

  // Must come before the loop below: a value that is missing or rejected there is simply not
  // written and keeps what this call gave it.
  SetDefaults();
  // The magic word is written on every save but not checked here: a file
  // of tuned values from a controller that wrote another word keeps its
  // values (each still passes the range checks below).
  if (length != params::kSysParaSize)
    Log("SysPara.par: " + std::to_string(length) + " bytes instead of " + std::to_string(params::kSysParaSize) +
        "; values beyond the end keep their defaults");

  std::string rejected;
  for (const RecordDef& rec : params::Records()) {
    // Skips the record number that PutRecord writes in front of the words. It is not compared with
    // the table; a record is found by its offset alone.
    const int valueOffset = rec.sysParaOffset + 4;
    for (int w = 0; w < rec.WordCount(); ++w) {
      const int off = valueOffset + 4 * w;
      // A word cut by the end of the file is not used: with 10 bytes read, the word at offset 8
      // would need 12. The break ends this record only, and the following ones make their own
      // test.
      if (off + 4 > static_cast<int>(got)) break;
      uint32_t word;
      std::memcpy(&word, m_image.data() + off, 4);
      if (rec.type == ValueType::Block) {
        // The floats of a tool entry are sent to the driver: no NaN there.
        if (rec.IsFloatWord(w) && !std::isfinite(std::bit_cast<float>(word))) {
          // The log names the tool entry rather than the word: word 70 gives 70 / 22, entry 3.
          rejected += " " + std::to_string(rec.number) + "[" + std::to_string(w / kEntryWords) + "]";
          continue;
        }
      } else if (!ValueSane(rec, w, word)) {
        rejected += " " + std::to_string(rec.number) + (w ? "+" + std::to_string(w) : "");
        continue;
      }
      m_values.SetWord(rec.firstSlot + w, word);
    }
  }
  if (!rejected.empty()) Log("SysPara.par: values out of range replaced by their defaults:" + rejected);
}

// ---- the parameter list ----

namespace {

// Leaves the number at 0 and the value column empty, which is what makes IsRowEditable refuse
// header and empty rows.
ParamListRow GroupRow(std::string name, std::string description, std::string effect) {
  ParamListRow r;
  r.columns[1] = std::move(name);
  r.columns[4] = std::move(effect);
  r.columns[5] = std::move(description);
  return r;
}

std::string EffectText(params::Effect e, int language) {
  if (e == params::Effect::Now) return LoadLangString(params::kEffectNowId, language);
  if (e == params::Effect::Restart) return LoadLangString(params::kEffectRestartId, language);
  return {};
}

std::string RowName(const ListRowDef& r, int language) {
  return r.nameText ? std::string(r.nameText) : LoadLangString(r.nameId, language);
}

}  // namespace

void CSysParam::AppendSectionRow(int row) {
  // The count goes on rising when the array is full, so a reader of m_sectionRows must also stop
  // at kMaxSectionRows.
  if (m_sectionCount >= 0 && m_sectionCount < kMaxSectionRows) m_sectionRows[m_sectionCount] = row;
  ++m_sectionCount;
}

// Unlike FillCategory, this keeps the rows and section entries already there, so pages can be
// stacked by passing the returned row as the next firstRow. Section rows noted earlier are not
// shifted if a page is later inserted above them.
int CSysParam::FillParamList(std::vector<ParamListRow>& list, int page, int levelOffset, int language,
                             int firstRow) {
  std::vector<WalkRow> walk;
  WalkPage(page, levelOffset, walk);
  return InsertRows(list, walk, language, firstRow);
}

int CSysParam::FillCategory(std::vector<ParamListRow>& list, int category, int levelOffset, int language) {
  list.clear();
  m_sectionCount = 0;
  std::fill(std::begin(m_sectionRows), std::end(m_sectionRows), 0);
  std::vector<WalkRow> walk;
  WalkCategory(category, levelOffset, walk);
  return InsertRows(list, walk, language, 0);
}

int CSysParam::InsertRows(std::vector<ParamListRow>& list, const std::vector<ParamWalkRow>& walk, int language,
                          int firstRow) {
  int row = std::clamp(firstRow, 0, static_cast<int>(list.size()));
  const int rotary = RotaryAxis();
  for (const WalkRow& w : walk) {
    ParamListRow out;
    if (!w.def) {
      out = GroupRow({}, {}, {});
    } else if (w.def->type == RowType::Section) {
      // Noted before the insertion below, while row is still the index this header is about to
      // get.
      AppendSectionRow(row);
      // A section row needs a nameText that is not null, as a std::string cannot be built from a
      // null pointer. RowName, by contrast, falls back to the string id.
      std::string name = w.def->nameText;
      if (w.def->nameId) name += LoadLangString(w.def->nameId, language);
      out = GroupRow(std::move(name), {}, {});
    } else if (w.def->type == RowType::SubHeader) {
      out = GroupRow(LoadLangString(w.def->nameId, language), LoadLangString(w.def->descId, language),
                     EffectText(w.def->effect, language));
    } else {
      const ListRowDef& r = *w.def;
      out.number = r.number;
      out.columns[0] = "N" + std::to_string(r.number);
      out.columns[1] = RowName(r, language);
      switch (r.display) {
        case Display::Float: out.columns[2] = FixedText(GetFloat(r.number), r.decimals == 3 ? 3 : 8); break;
        case Display::Int: out.columns[2] = std::to_string(GetInt(r.number)); break;
        case Display::YesNo: out.columns[2] = GetYesNoText(GetInt(r.number), language); break;
        case Display::Digit01: out.columns[2] = GetInt(r.number) == 1 ? "1" : "0"; break;
        case Display::None: break;
      }
      // Yes/no and 0/1 rows have no unit. The test for rotary >= 0 keeps the standard table on the
      // normal unit whatever rotaryAxis the row holds.
      if (r.display != Display::YesNo && r.display != Display::Digit01)
        out.columns[3] = params::UnitText(rotary >= 0 && rotary == r.rotaryAxis ? r.rotaryUnit : r.unit);
      out.columns[4] = EffectText(r.effect, language);
      if (r.descId) out.columns[5] = LoadLangString(r.descId, language);
    }
    list.insert(list.begin() + row, std::move(out));
    ++row;
  }
  return row;
}

bool CSysParam::IsRowEditable(const std::vector<ParamListRow>& list, int row) {
  return row >= 0 && row < static_cast<int>(list.size()) && !list[row].columns[2].empty();
}

// Repeats the walk instead of reading the list, so page and levelOffset must be those last given
// to FillCategory, and the list must start at row 0.
int CSysParam::ParamAtRow(int row, int page, int levelOffset) const {
  std::vector<WalkRow> walk;
  WalkCategory(page, levelOffset, walk);
  if (row < 0 || row >= static_cast<int>(walk.size())) return 0;
  const ListRowDef* d = walk[row].def;
  return d && d->type == RowType::Value ? d->number : 0;
}

// ---- checks ----

double CSysParam::EvalBound(const Bound& b) const {
  switch (b.kind) {
    case Bound::Const: return b.value;
    // Limits are read as floats, so the parameters they refer to must be float records. The two
    // cases below take three consecutive numbers: values 5, 8 and 2 give 8 as the maximum and 2 as
    // the minimum.
    case Bound::Param: return GetFloat(b.number);
    case Bound::MaxOf3: return std::max({GetFloat(b.number), GetFloat(b.number + 1), GetFloat(b.number + 2)});
    case Bound::MinOf3: return std::min({GetFloat(b.number), GetFloat(b.number + 1), GetFloat(b.number + 2)});
  }
  return 0;
}

void CSysParam::ShowRangePrompt(bool isFloat, double min, double max) const {
  const int decimals = isFloat ? 3 : 0;
  std::string text = LangStr(40978) + " " + FixedText(min, decimals) + " " + LangStr(40693) + " " +
                     FixedText(max, decimals) + LangStr(40979);
  UiSink().MessageBox(text);
}

void CSysParam::RefuseZero(int messageEntry) const {
  if (messageEntry && m_messageDialog)
    m_messageDialog(messageEntry);
  else
    UiSink().MessageBox(LangStr(40228));
}

namespace {

// The value an integer entry stands for: a whole number inside the range,
// or the current language's yes / no word when 1 / 0 lies inside it.
std::optional<int> ResolveIntText(const std::string& text, int min, int max) {
  int v = ParseIntInRange(text, min, max);
  if (v != kParseIntRefused) return v;
  // The words are tried only after the number is refused, and they obey the range too: with limits
  // 1 to 10 the word for no is refused, because 0 lies outside.
  if (text == LangStr(40083) && 1 >= min && 1 <= max) return 1;
  if (text == LangStr(40084) && 0 >= min && 0 <= max) return 0;
  return std::nullopt;
}

}  // namespace

bool CSysParam::CheckIntInput(const std::string& text, int number, int min, int max) {
  std::optional<int> v = ResolveIntText(text, min, max);
  const ListRowDef* row = params::FindRow(number);
  // A divisor must be positive even where its range includes 0. Clearing the result sends it
  // through the same refusal as an entry out of range.
  if (v && row && (row->flags & params::kRowDivisor) && *v <= 0) v.reset();
  if (!v) {
    ShowRangePrompt(false, min, max);
    return false;
  }
  SetInt(number, *v);
  // Set on every accepted entry, even one equal to the old value. Nothing is written to the file
  // here.
  g_paramModified = true;
  return true;
}

bool CSysParam::CheckFloatInput(const std::string& text, int number, float min, float max) {
  std::optional<float> v = ParseFloatInRange(text, min, max);
  const ListRowDef* row = params::FindRow(number);
  if (v && row && (row->flags & params::kRowDivisor) && *v <= 0) v.reset();
  if (!v) {
    ShowRangePrompt(true, min, max);
    return false;
  }
  SetFloat(number, *v);
  g_paramModified = true;
  return true;
}

bool CSysParam::ValidateInput(int row, int page, int levelOffset, const std::string& text) {
  // The row is turned into a number and then into its definition; a row without a parameter is
  // refused without a message.
  const ListRowDef* def = params::FindRow(ParamAtRow(row, page, levelOffset));
  if (!def) return false;
  if (def->flags & params::kRowNoZero) {
    // A direction is -1 or 1; whatever spelling of 0 is typed is refused.
    std::optional<int> v = ResolveIntText(text, -1, 1);
    // The resolved value also catches the current language's word for no, which stands for 0. The
    // word for yes passes on and is stored as 1.
    if (text == "0" || (v && *v == 0)) {
      RefuseZero(def->messageEntry);
      return false;
    }
    return CheckIntInput(text, def->number, -1, 1);
  }
  // Limits of integer rows are cut toward zero, so an upper limit of 99.7 allows 99 at most.
  if (def->display != Display::Float)
    return CheckIntInput(text, def->number, static_cast<int>(EvalBound(def->lo)),
                         static_cast<int>(EvalBound(def->hi)));
  double lo = EvalBound(def->lo), hi = EvalBound(def->hi);
  // On the axis set up as rotary the entry is an angle, so the table's limits give way to 0 to
  // 360.
  if ((def->flags & params::kRowRotaryRange) && RotaryAxis() == def->rotaryAxis) {
    lo = 0;
    hi = 360;
  }
  return CheckFloatInput(text, def->number, static_cast<float>(lo), static_cast<float>(hi));
}

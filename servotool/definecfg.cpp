#include "servotool/definecfg.h"

#include <limits>
#include <optional>

#include "platform/system/codepage.h"
#include "servotool/servofiles.h"

namespace {

bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool IsSectionEnd(const std::string& line) { return StartsWith(line, "#END"); }

// "[<d>]" with d = 0..7 opens section d; -1 for any other line.
int SectionOf(const std::string& line) {
  if (line.size() < 5 || line[0] != '[' || line[1] != '<' || line[3] != '>' || line[4] != ']') return -1;
  if (line[2] < '0' || line[2] > '7') return -1;
  return line[2] - '0';
}

// One entry of the bracket sections: the text between the first "[" and the
// last "]", gathered over as many lines as it takes for both to appear.
class BracketEntry {
 public:
  bool InEntry() const { return m_open; }
  // Feeds one line; true with *entry set when an entry was completed.
  bool Feed(const std::string& line, std::string* entry) {
    if (line.find('[') != std::string::npos) m_open = true;
    if (line.find(']') != std::string::npos) m_close = true;
    if (!m_open) return false;
    m_acc += line;
    if (!m_close) {
      m_acc += "\r\n";
      return false;
    }
    size_t o = m_acc.find('[');
    size_t c = m_acc.rfind(']');
    // A stray "]" before the first "[" leaves an empty entry, so that the
    // entries after it keep their positions.
    *entry = (c > o) ? m_acc.substr(o + 1, c - o - 1) : std::string();
    m_acc.clear();
    m_open = m_close = false;
    return true;
  }

 private:
  std::string m_acc;
  bool m_open = false;
  bool m_close = false;
};

enum class FieldRead { Ok, None, StrayClose };

// Reads the next "[...]" field of a record line from *pos on: None when the
// line has no further "[" or "]", StrayClose when a "]" comes before the
// next "[".
FieldRead NextField(const std::string& line, size_t* pos, std::string* field) {
  size_t o = line.find('[', *pos);
  size_t c = line.find(']', *pos);
  if (o == std::string::npos || c == std::string::npos) return FieldRead::None;
  if (c < o) return FieldRead::StrayClose;
  *field = line.substr(o + 1, c - o - 1);
  *pos = c + 1;
  return FieldRead::Ok;
}

// A number field: blanks, an optional sign, then at least one digit.
bool HasNumber(const std::string& field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || (field[i] >= '\t' && field[i] <= '\r'))) ++i;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
  return i < field.size() && field[i] >= '0' && field[i] <= '9';
}

bool IsUtf8(const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < b.size();) {
    const uint8_t c = b[i];
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > b.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((b[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// What a file without a section header in UTF-16LE looks like: a header
// "[<d>]" as bytes is 8-bit text, as big-endian units UTF-16BE.
int TextKindOf(const std::vector<uint8_t>& b) {
  if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return CDefineCfg::kUtf8Text;
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) return CDefineCfg::kUtf16BeText;
  auto header = [&](size_t at, size_t step, size_t lead) {
    const char want[] = "[<0>]";
    for (size_t k = 0; k < 5; ++k) {
      const size_t i = at + k * step;
      if (i + lead >= b.size()) return false;
      for (size_t z = 0; z < lead; ++z)
        if (b[i + z] != 0) return false;
      const uint8_t ch = b[i + lead];
      if (k == 2 ? (ch < '0' || ch > '7') : ch != static_cast<uint8_t>(want[k])) return false;
    }
    return true;
  };
  for (size_t i = 0; i < b.size(); ++i)
    if (header(i, 1, 0)) return IsUtf8(b) ? CDefineCfg::kUtf8Text : CDefineCfg::kGbkText;
  for (size_t i = 0; i + 1 < b.size(); i += 2)
    if (header(i, 2, 1)) return CDefineCfg::kUtf16BeText;
  return CDefineCfg::kUnknownText;
}

}  // namespace

int64_t DecimalValue64(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;  // accumulated as a negative number so that INT64_MIN fits
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) {
      return negative ? std::numeric_limits<int64_t>::min() : kMax;
    }
    value = value * 10 - digit;
  }
  if (negative) return value;
  return value == std::numeric_limits<int64_t>::min() ? kMax : -value;
}

int32_t DecimalValue(std::string_view text) {
  int64_t v = DecimalValue64(text);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Lines of 16-bit units: LF or a 0 unit ends a line and is dropped, CR is
// dropped, a form feed or 0x1A is kept and ends the line, and a line ends
// after kMaxLineUnits units. Lines are handed out as UTF-8.
class CDefineCfg::LineReader {
 public:
  explicit LineReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {
    // A byte-order mark is not part of the first line: left in, it would
    // hide a section header on that line.
    if (m_bytes.size() >= 2 && m_bytes[0] == 0xFF && m_bytes[1] == 0xFE) m_pos = 2;
  }

  std::optional<std::string> Next() {
    std::u16string& line = m_line;
    line.clear();
    bool readAny = false;
    m_lineNumber = m_nextLineNumber;
    m_cut = false;
    while (m_pos + 1 < m_bytes.size()) {
      char16_t unit = Unit(m_pos);
      m_pos += 2;
      readAny = true;
      if (unit == u'\n') ++m_nextLineNumber;
      if (unit == u'\n' || unit == 0) break;
      if (unit == u'\r') continue;
      line.push_back(unit);
      if (unit == 0x0C || unit == 0x1A) break;
      if (line.size() >= kMaxLineUnits) {
        // Cut, unless the line simply ends here.
        size_t p = m_pos;
        while (p + 1 < m_bytes.size() && Unit(p) == u'\r') p += 2;
        m_cut = p + 1 < m_bytes.size() && Unit(p) != u'\n' && Unit(p) != 0;
        break;
      }
    }
    if (!readAny) return std::nullopt;
    return plat::Utf16ToUtf8(line);
  }

  // The file line (from 1) the last line handed out began on.
  int LineNumber() const { return m_lineNumber; }
  // Whether the last line was cut at kMaxLineUnits with more of it to come.
  bool WasCut() const { return m_cut; }

 private:
  char16_t Unit(size_t at) const { return static_cast<char16_t>(m_bytes[at] | (m_bytes[at + 1] << 8)); }

  const std::vector<uint8_t>& m_bytes;
  std::u16string m_line;  // the line being read, its room kept from line to line
  size_t m_pos = 0;
  int m_lineNumber = 0;
  int m_nextLineNumber = 1;
  bool m_cut = false;
};

void CDefineCfg::Load(const std::string& hostPath) {
  std::vector<uint8_t> bytes;
  if (!ReadHostFile(hostPath, &bytes, kMaxFileBytes)) bytes.clear();
  Parse(bytes);
  m_path = hostPath;
}

void CDefineCfg::Parse(const std::vector<uint8_t>& bytes) {
  *this = CDefineCfg();
  LineReader in(bytes);
  bool anySection = false;
  while (auto line = in.Next()) {
    int section = SectionOf(*line);
    anySection = anySection || section >= 0;
    switch (section) {
      case 0:
      case 1: ReadBracketSection(in, section); break;
      case 5: ReadAlarmSection(in); break;
      case -1: break;
      default:
        if (!ReadRecordSection(in, section)) {
          Damage damage = *m_damage;
          *this = CDefineCfg();
          m_damage = damage;
          return;
        }
        break;
    }
  }
  // A file that is there but holds no section at all is not text of the
  // kind expected; an empty or missing one simply configures nothing.
  if (!anySection && !bytes.empty()) m_damage = Damage{0, -1, Fault::Encoding, TextKindOf(bytes), 0};
}

void CDefineCfg::ReadBracketSection(LineReader& in, int section) {
  enum class Kind { None, Remark, Description } kind = Kind::None;
  if (section == 0) {
    m_showScreen.clear();
  } else {
    m_remarks.clear();
    m_descriptions.clear();
  }
  BracketEntry entry;
  while (auto line = in.Next()) {
    if (IsSectionEnd(*line)) return;
    std::string text;
    if (section == 0) {
      if (entry.Feed(*line, &text)) m_showScreen.push_back(std::move(text));
      continue;
    }
    bool isRemark = StartsWith(*line, "#RK");
    if (isRemark || StartsWith(*line, "#RM")) {
      if (line->find('=') == std::string::npos)
        kind = Kind::None;
      else
        kind = isRemark ? Kind::Remark : Kind::Description;
    }
    if (kind == Kind::None && !entry.InEntry()) continue;
    if (entry.Feed(*line, &text)) {
      (kind == Kind::Remark ? m_remarks : m_descriptions).push_back(std::move(text));
      kind = Kind::None;
    }
  }
}

bool CDefineCfg::ReadRecordSection(LineReader& in, int section) {
  std::vector<Record>* list = nullptr;
  int fields = 0;
  switch (section) {
    case 2:
      list = &m_params;
      fields = kParamFields;
      break;
    case 3:
      list = &m_servoStates;
      fields = kServoStateFields;
      break;
    case 4:
      list = &m_section4;
      fields = kSection4Fields;
      break;
    case 6:
      list = &m_ioInputs;
      fields = kIoFields;
      break;
    default:
      list = &m_ioOutputs;
      fields = kIoFields;
      break;
  }
  // Rows of these sections are addressed by their position.
  const bool positional = section == 2 || section == 6 || section == 7;
  list->clear();
  auto refuse = [&](Fault fault, int64_t found, int64_t expected) {
    m_damage = Damage{in.LineNumber(), section, fault, found, expected};
    return false;
  };
  while (auto line = in.Next()) {
    if (IsSectionEnd(*line)) return true;
    if (!StartsWith(*line, "#")) {
      // A bit's name row whose "#" was lost starts with its first field; a
      // comment line may hold a "[" anywhere else.
      const size_t first = line->find_first_not_of(" \t");
      if ((section == 6 || section == 7) && first != std::string::npos && (*line)[first] == '[')
        return refuse(Fault::NoMark, 0, 0);
      continue;
    }
    Record rec;
    size_t pos = 0;
    std::string field;
    FieldRead read = FieldRead::Ok;
    while (static_cast<int>(rec.size()) < fields && (read = NextField(*line, &pos, &field)) == FieldRead::Ok)
      rec.push_back(section == 2 ? Substitute(field) : field);
    const bool complete = static_cast<int>(rec.size()) == fields;
    if (positional && in.WasCut()) return refuse(Fault::TooLong, static_cast<int64_t>(rec.size()), fields);
    // Section 4 is kept for no one; its records are read as they come.
    if (read == FieldRead::StrayClose && section != 4)
      return refuse(Fault::StrayClose, static_cast<int64_t>(rec.size()), fields);
    if (positional && !complete) return refuse(Fault::Fields, static_cast<int64_t>(rec.size()), fields);
    if (!complete) continue;
    // Row i is register i: a row lost above this one shows as a register
    // that is not its position.
    if (section == 2 && DecimalValue64(rec[2]) != static_cast<int64_t>(list->size()))
      return refuse(Fault::Register, DecimalValue64(rec[2]), static_cast<int64_t>(list->size()));
    if (section == 2) {
      for (int f : {6, 7, 8})
        if (!HasNumber(rec[static_cast<size_t>(f)])) return refuse(Fault::NotANumber, f, fields);
    }
    if (section == 2 && static_cast<int>(list->size()) >= kMaxParamRows) continue;
    list->push_back(std::move(rec));
  }
  return true;
}

std::string CDefineCfg::DamageMessage() const {
  if (!m_damage) return {};
  // The path says which of the two places the file was taken from.
  const std::string file = m_path.empty() ? "Define.cfg" : m_path;
  if (m_damage->fault == Fault::Encoding) {
    static const char* const kKinds[] = {nullptr, "UTF-8", "UTF-16BE", "GBK"};
    const int64_t kind = m_damage->found;
    std::string text = "!CFG file ERROR! " + file +
                       ": no section header \"[<0>]\" .. \"[<7>]\" found; the file must be UTF-16LE text";
    if (kind > 0 && kind < 4) text += ", this one is " + std::string(kKinds[kind]);
    return text + "; nothing of the file is used.";
  }
  const char* list = m_damage->section == 2   ? "parameter table"
                     : m_damage->section == 3 ? "servo state parameter"
                     : m_damage->section == 6 ? "IOInput"
                                              : "IOOutput";
  std::string text =
      "!CFG file " + std::string(list) + " ERROR! " + file + " line " + std::to_string(m_damage->line) + ": ";
  const std::string found = std::to_string(m_damage->found);
  const std::string expected = std::to_string(m_damage->expected);
  switch (m_damage->fault) {
    case Fault::Fields: text += found + " of " + expected + " fields"; break;
    case Fault::TooLong: text += "longer than " + std::to_string(kMaxLineUnits) + " characters"; break;
    case Fault::Register: text += "register " + found + " in the row of register " + expected; break;
    case Fault::NoMark: text += "a row without its leading \"#\""; break;
    case Fault::StrayClose:
      text += "a \"]\" before the \"[\" of field " + std::to_string(m_damage->found + 1) + " (a bracket in a field)";
      break;
    case Fault::NotANumber: {
      static const char* const kNames[] = {"minimum", "maximum", "factory value"};
      text += "the " + std::string(kNames[m_damage->found - 6]) + " is no number";
      break;
    }
    case Fault::Encoding: break;
  }
  return text + "; nothing of the file is used.";
}

void CDefineCfg::ReadAlarmSection(LineReader& in) {
  m_alarms.clear();
  while (auto first = in.Next()) {
    if (IsSectionEnd(*first)) return;
    if (!StartsWith(*first, "#")) continue;
    std::string line = *first;
    Record rec;
    size_t pos = 0;
    while (static_cast<int>(rec.size()) < kAlarmFields) {
      size_t o = line.find('[', pos);
      if (o == std::string::npos) break;
      std::string field;
      const FieldRead read = NextField(line, &pos, &field);
      if (read == FieldRead::StrayClose) {
        // Read as an empty field, as alarm texts always were.
        pos = line.find(']', pos) + 1;
        rec.emplace_back();
        continue;
      }
      if (read == FieldRead::Ok) {
        rec.push_back(std::move(field));
        continue;
      }
      // The field runs over the following lines up to the first "]"; every
      // piece keeps its line break.
      field = line.substr(o + 1) + "\r\n";
      bool closed = false;
      while (auto next = in.Next()) {
        // A "]" that never comes must not swallow the rest of the file: the
        // section's end still ends it, and the unfinished record is dropped.
        if (IsSectionEnd(*next)) return;
        size_t c = next->find(']');
        if (c == std::string::npos) {
          field += *next + "\r\n";
          continue;
        }
        field += next->substr(0, c) + "\r\n";
        line = *next;
        pos = c + 1;
        closed = true;
        break;
      }
      if (!closed) return;
      rec.push_back(std::move(field));
    }
    if (static_cast<int>(rec.size()) == kAlarmFields) m_alarms.push_back(std::move(rec));
  }
}

// "%RKn%" and "%RMn%" stand for remark n and description n.
std::string CDefineCfg::Substitute(const std::string& field) const {
  bool remark = StartsWith(field, "%RK");
  if (!remark && !StartsWith(field, "%RM")) return field;
  size_t close = field.find('%', 3);
  if (close == std::string::npos) return {};
  int n = DecimalValue(std::string_view(field).substr(3, close - 3));
  return remark ? GetRemark(n) : GetFunctionDescription(n);
}

namespace {

std::string Entry(const std::vector<std::string>& list, int64_t i, const char* empty, const char* outOfRange) {
  if (list.empty()) return empty;
  if (i < 0 || i >= static_cast<int64_t>(list.size())) return outOfRange;
  return list[static_cast<size_t>(i)];
}

}  // namespace

std::string CDefineCfg::GetShowScreen(int i) const {
  return Entry(m_showScreen, i, "!CFG file Show Screen ERROR!", "!Out of Show Screen range ERROR!");
}

std::string CDefineCfg::GetRemark(int n) const {
  return Entry(m_remarks, int64_t{n} - 1, "!CFG file Parameter Remark ERROR!",
               "!Out of Parameter Remark range ERROR!");
}

std::string CDefineCfg::GetFunctionDescription(int n) const {
  return Entry(m_descriptions, n, "!CFG file Parameter Function Description ERROR!",
               "!Out of Parameter Function Description range ERROR!");
}

std::string CDefineCfg::Field(const std::vector<Record>& list, int row, int field, const char* empty,
                              const char* outOfRange) {
  if (list.empty()) return empty;
  if (row < 0 || row >= static_cast<int>(list.size())) return outOfRange;
  const Record& rec = list[static_cast<size_t>(row)];
  if (field < 0 || field >= static_cast<int>(rec.size())) return {};
  return rec[static_cast<size_t>(field)];
}

std::string CDefineCfg::GetParamField(int row, int field) const {
  return Field(m_params, row, field, "!CFG file parameter table ERROR!", "!Out of parameter table range ERROR!");
}

std::string CDefineCfg::GetServoStateField(int row, int field) const {
  return Field(m_servoStates, row, field, "!CFG file servo state parameter ERROR!",
               "!Out of servo state parameter range ERROR!");
}

std::string CDefineCfg::GetAlarmField(int row, int field) const {
  return Field(m_alarms, row, field, "!CFG file alarm information ERROR!", "!Out of alarm information range ERROR!");
}

std::string CDefineCfg::GetIoInputField(int row, int field) const {
  return Field(m_ioInputs, row, field, "!CFG file IOInput ERROR!", "!Out of IOInput range ERROR!");
}

std::string CDefineCfg::GetIoOutputField(int row, int field) const {
  return Field(m_ioOutputs, row, field, "!CFG file IOOutput ERROR!", "!Out of IOOutput range ERROR!");
}

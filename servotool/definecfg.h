#pragma once
// "Define.cfg": every text, table and label of the servo tool. The file is
// UTF-16LE text in sections "[<0>]" .. "[<7>]", each closed by a "#END"
// line; it is parsed once at start-up into nine ordered lists that are
// answered by position, with fixed fallback texts when a list is empty or a
// position lies outside it. Fields are kept as UTF-8 text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CDefineCfg {
 public:
  // A drive has at most this many parameter registers (0xFFFF itself is
  // the store command), so longer tables are cut here.
  static constexpr int kMaxParamRows = 0xFFFF;
  static constexpr int kParamFields = 12;
  static constexpr int kServoStateFields = 5;
  static constexpr int kSection4Fields = 6;
  static constexpr int kAlarmFields = 3;
  static constexpr int kIoFields = 3;
  // Longest line in 16-bit units; a longer line continues as the next one.
  static constexpr size_t kMaxLineUnits = 512;
  // A configuration is a few hundred kilobytes; anything far larger is not one.
  static constexpr size_t kMaxFileBytes = 64u << 20;

  // A line of a table whose rows are addressed by position (the parameter
  // table: row = register; the I/O names: row = bit) that would not become
  // the row at its place: a record short of fields or longer than a line
  // may be, a parameter row whose register is not its position, an I/O row
  // that lost its leading "#". Dropped, or taken as it is, it would move
  // rows onto the wrong register or bit, so the whole file is refused.
  // So is a record line with a "]" before the next "[" (a bracket inside a
  // field), whose later fields would all be shifted, and a parameter row
  // whose minimum, maximum or factory value is no number (it would read as
  // 0 and hold every edit to 0). A file without any section header is not
  // the UTF-16LE text expected (Encoding; `found` says what it looks like).
  enum class Fault { Fields, TooLong, Register, NoMark, StrayClose, NotANumber, Encoding };
  enum TextKind : int { kUnknownText = 0, kUtf8Text, kUtf16BeText, kGbkText };
  struct Damage {
    int line = 0;     // 1-based line of the file; 0 for Encoding
    int section = 0;  // 2, 3, 6 or 7; -1 for Encoding
    Fault fault = Fault::Fields;
    int64_t found = 0;     // fields found; the register field's value; the field; a TextKind
    int64_t expected = 0;  // fields a record of the section has; the row's position
  };

  // Reads and parses the file at a host path; a file that cannot be read
  // leaves every list empty. The path names the file in DamageMessage().
  void Load(const std::string& hostPath);
  // Parses the file's bytes (UTF-16LE; a leading byte-order mark is skipped).
  // A damaged row leaves every list empty and is reported by GetDamage().
  void Parse(const std::vector<uint8_t>& bytes);

  // The damaged row that made the last Load or Parse refuse the file.
  const std::optional<Damage>& GetDamage() const { return m_damage; }
  // What to tell the user about it. The file's own texts are refused with
  // it, so this text is the tool's own, like the fallback texts.
  std::string DamageMessage() const;

  int GetParamCount() const { return static_cast<int>(m_params.size()); }
  int GetServoStateCount() const { return static_cast<int>(m_servoStates.size()); }
  int GetAlarmCount() const { return static_cast<int>(m_alarms.size()); }
  int GetIoInputCount() const { return static_cast<int>(m_ioInputs.size()); }
  int GetIoOutputCount() const { return static_cast<int>(m_ioOutputs.size()); }
  int GetShowScreenCount() const { return static_cast<int>(m_showScreen.size()); }

  std::string GetShowScreen(int i) const;
  std::string GetRemark(int n) const;               // numbered from 1
  std::string GetFunctionDescription(int n) const;  // numbered from 0
  std::string GetParamField(int row, int field) const;
  std::string GetServoStateField(int row, int field) const;
  std::string GetAlarmField(int row, int field) const;
  std::string GetIoInputField(int row, int field) const;
  std::string GetIoOutputField(int row, int field) const;

 private:
  using Record = std::vector<std::string>;
  class LineReader;

  void ReadBracketSection(LineReader& in, int section);
  // False when a damaged row refuses the file (m_damage is set).
  bool ReadRecordSection(LineReader& in, int section);
  void ReadAlarmSection(LineReader& in);
  std::string Substitute(const std::string& field) const;
  static std::string Field(const std::vector<Record>& list, int row, int field, const char* empty,
                           const char* outOfRange);

  std::vector<std::string> m_showScreen;
  std::vector<std::string> m_remarks;
  std::vector<std::string> m_descriptions;
  std::vector<Record> m_params;
  std::vector<Record> m_servoStates;
  std::vector<Record> m_section4;  // kept as read; no page shows it
  std::vector<Record> m_alarms;
  std::vector<Record> m_ioInputs;
  std::vector<Record> m_ioOutputs;
  std::optional<Damage> m_damage;
  std::string m_path;  // of the file loaded; empty after a Parse of bytes
};

// The decimal reading every consumer of the file's fields uses: leading
// blanks, an optional sign, then digits up to the first other character;
// 0 when there are none. Saturates at the limits of the result type instead
// of wrapping.
int64_t DecimalValue64(std::string_view text);
int32_t DecimalValue(std::string_view text);

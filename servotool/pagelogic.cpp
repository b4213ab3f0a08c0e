/*
 * Converts between the text fields of the configuration, the 16-bit registers of the drive and
 * what the pages show, and works out key filtering and control placement. The functions keep no
 * state: each result depends on the arguments alone. Numbers are mostly compared in 64 bits and
 * narrowed to register width only after the range checks.
 */
#include "servotool/pagelogic.h"

#include <algorithm>
#include <charconv>

#include "servotool/definecfg.h"
#include "servotool/servoapp.h"

namespace {
constexpr const char* kCrLf = "\r\n";
}

double ParseScaleFactor(std::string_view field) {
  std::string text;
  for (size_t i = 0; i < field.size() && i < 11; ++i) text.push_back(static_cast<char>(field[i] & 0xFF));
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  // from_chars accepts a leading minus but no plus.
  if (i < text.size() && text[i] == '+') ++i;
  double value = 0;
  // from_chars, unlike strtod, ignores the locale the window toolkit sets.
  auto res = std::from_chars(text.data() + i, text.data() + text.size(), value);
  // Text without a number, or one beyond the range of double, gives 0; characters after a valid
  // number are ignored.
  if (res.ec != std::errc()) value = 0;
  return value;
}

std::string FormatScaled(double value) {
  if (value == 0) value = 0;  // no "-0"
  // The largest double has 309 digits before the point; with sign, point and six decimals it still
  // fits.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  std::string s(buf, res.ptr);
  // Stripping stops at the point, so 500.000000 becomes 500 and keeps its own zeros.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

std::string StatusValueText(const std::string& type, const std::string& registerField, double scale,
                            const std::array<uint16_t, 300>& words, const std::string& notAvailable) {
  // Checked before the base is taken off: a field that saturates to the
  // smallest 64-bit value would overflow the subtraction.
  const int64_t reg = DecimalValue64(registerField);
  if (reg < CServoToolApp::kStatusBase || reg >= CServoToolApp::kStatusBase + static_cast<int64_t>(words.size()))
    return notAvailable;
  const int64_t k = reg - CServoToolApp::kStatusBase;
  const uint32_t low = words[static_cast<size_t>(k)];
  // The last status word has no successor, so its high half counts as 0.
  const uint32_t high = (k + 1 < static_cast<int64_t>(words.size())) ? words[static_cast<size_t>(k + 1)] : 0;
  double number;
  if (type == "INT16S")
    number = static_cast<int16_t>(low);
  else if (type == "INT32S")
    number = static_cast<int32_t>((high << 16) | low);
  else if (type == "UINT32S")
    number = (high << 16) | low;
  else
    number = low;
  // Word 0xFF9C as INT16S is -100; with a scale of 0.1 the cell shows -10.
  return FormatScaled(number * scale);
}

std::string BuildAlarmText(const CDefineCfg& cfg, uint16_t code) {
  using namespace servotext;
  const std::string codeText = std::to_string(code);
  int match = -1;
  // Compared as text: the record's field must be the plain decimal form of the code. The first
  // match ends the loop.
  for (int i = 0; i < cfg.GetAlarmCount() && match < 0; ++i)
    if (cfg.GetAlarmField(i, 0) == codeText) match = i;
  const int rec = match >= 0 ? match : 0;
  return cfg.GetShowScreen(kAlarmLabel) + codeText + kCrLf + cfg.GetShowScreen(kAlarmLabel + 1) +
         cfg.GetAlarmField(rec, 1) + kCrLf + cfg.GetShowScreen(kAlarmLabel + 2) + cfg.GetAlarmField(rec, 2) + kCrLf;
}

std::string BuildParamDescription(const CDefineCfg& cfg, int p) {
  using namespace servotext;
  auto label = [&](int i) { return cfg.GetShowScreen(kDescLabel + i); };
  auto field = [&](int f) { return cfg.GetParamField(p, f); };
  return label(0) + field(4) + kCrLf + label(1) + field(6) + "～" + field(7) + kCrLf + label(2) + field(9) + kCrLf +
         label(3) + field(8) + kCrLf + label(4) + field(10) + kCrLf + label(5) + field(5) + kCrLf + label(6) +
         field(11) + kCrLf;
}

bool IsSignedRow(std::string_view minField) { return DecimalValue64(minField) < 0; }

int32_t ShownValue(uint16_t registerValue, bool signedRow) {
  return signedRow ? static_cast<int16_t>(registerValue) : registerValue;
}

int32_t EditedValue(std::string_view text, std::string_view minField, std::string_view maxField) {
  int64_t v = DecimalValue64(text);
  const int64_t lo = DecimalValue(minField);
  const int64_t hi = DecimalValue(maxField);
  // Done before the limits: in a row of -1000 to 1000 a typed 65036 becomes -500, while limiting
  // first would give 1000.
  if (lo < 0 && v > 32767 && v <= 65535) v -= 65536;
  if (v < lo) v = lo;
  // The maximum is applied last and wins if the row's limits are crossed, a case std::clamp does
  // not define.
  if (v > hi) v = hi;
  return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 65535));
}

bool IsEditedNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // One digit right after the sign is enough: 12abc passes, abc12 does not.
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool IsGridKeySwallowed(unsigned vk, bool shiftDown) {
  if (shiftDown) return true;
  if (vk >= 0x1E && vk <= 0x2F) return true;
  // The main digits 0x30 to 0x39 lie between the two ranges and get through, as do Backspace, Tab,
  // Enter and Escape below them.
  if (vk >= 0x3A && vk <= 0x7F) return !((vk >= 0x60 && vk <= 0x69) || vk == 0x6D);
  switch (vk) {
    case 0xBA:
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xBF:
    case 0xC0:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE: return true;
    default: return false;
  }
}

bool AnchoredRect(const QzAnchor& a, int designW, int designH, int dx, int dy, QzRect* out) {
  if (a.percent < 0 || a.percent > 100) return false;
  QzRect r{a.x, a.y, a.w, a.h};
  // Multiplied before dividing, so that small changes are not lost; the result is cut toward zero,
  // 50 percent of 75 being 37.
  const int px = a.percent * dx / 100;
  const int py = a.percent * dy / 100;
  switch (a.mode) {
    case 0: r.x += px; break;
    case 1: r.y += py; break;
    case 2:
      r.x += px;
      r.y += py;
      break;
    case 3: r.w += px; break;
    case 4: r.h += py; break;
    case 5:
      r.w += px;
      r.h += py;
      break;
    // Scales position and size with the window and leaves the percentage out: x 344 and width 72
    // in a design 424 wide become 516 and 108 when dx is 212.
    case 6:
      // Without a design size there is nothing to scale against.
      if (designW > 0) {
        r.x += a.x * dx / designW;
        r.w += a.w * dx / designW;
      }
      if (designH > 0) {
        r.y += a.y * dy / designH;
        r.h += a.h * dy / designH;
      }
      break;
    default: break;
  }
  *out = r;
  return true;
}

std::optional<uint16_t> FactoryRegisterValue(const CDefineCfg& cfg, int p) {
  const int64_t v = DecimalValue64(cfg.GetParamField(p, 8));
  if (v < DecimalValue64(cfg.GetParamField(p, 6)) || v > DecimalValue64(cfg.GetParamField(p, 7)))
    return std::nullopt;
  // The cast below keeps the low 16 bits, so 70000 would turn into 4464; -500 becomes 65036, its
  // register form.
  if (v < -32768 || v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

std::string ValueOutsideRowText(const CDefineCfg& cfg, int p, const std::string& value) {
  return cfg.GetParamField(p, 3) + ": " + value + " (" + cfg.GetParamField(p, 6) + "～" + cfg.GetParamField(p, 7) +
         ")";
}

std::string BackupValuesFault(const CDefineCfg& cfg, const std::vector<int32_t>& values) {
  const int n = cfg.GetParamCount();
  // The loop below indexes the values by table row, so the counts must agree first.
  if (static_cast<int>(values.size()) != n)
    return std::to_string(values.size()) + " values, the table has " + std::to_string(n);
  for (int p = 0; p < n; ++p) {
    const int32_t v = values[static_cast<size_t>(p)];
    // Negative parameters are held in unsigned form, -500 as 65036, so a value below 0 is a fault
    // too.
    if (v < 0 || v > 0xFFFF)
      return "register " + std::to_string(p) + ": " + std::to_string(v) + " is no 16-bit value";
  }
  return {};
}

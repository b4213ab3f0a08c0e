/*
 * Turns typed and program-file texts into numbers, numbers into text, and judges file names. Typed
 * texts are tested character by character first, and only a text that passes goes on to a
 * conversion and then a range test. Numbers of program files take a separate path that reads raw
 * bytes up to the terminator and refuses nothing. The file-name check returns a code that
 * GetFileNameErrorText turns back into a device name, so the two must keep the same numbering.
 */
#include "common/texthelpers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <vector>

#include "common/langstr.h"
#include "platform/system/codepage.h"
#include "platform/system/files.h"

namespace {

std::vector<char32_t> Chars(std::string_view s) {
  std::vector<char32_t> out;
  // The loop has no step of its own: NextCodePoint moves i past the character it reads.
  for (size_t i = 0; i < s.size();) out.push_back(plat::NextCodePoint(s, i));
  return out;
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Saturates instead of wrapping: a typed value beyond 32 bits is then
// refused by the range test rather than turned into some other number.
long long ToLongLong(std::string_view digits) {
  // strtoll needs a terminated string, which a string_view does not promise, hence the copy.
  std::string s(digits);
  long long v = std::strtoll(s.c_str(), nullptr, 10);
  return v;
}

}  // namespace

bool FolderHasFile(std::string_view folder, std::string_view name) {
  plat::FileFind find;
  // The pattern is appended as it stands, so folder must bring its own trailing separator.
  std::string pattern = std::string(folder) + "*.*";
  if (!find.FindFirst(pattern)) return false;
  do {
    if (find.Data().name == name) return true;
  } while (find.FindNext());
  return false;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string GetYesNoText(int flag, int language) {
  // Language 2 shows digits instead of words; a flag other than 1 counts as no.
  if (language == 2) return flag == 1 ? "1" : "0";
  return LoadLangString(flag == 1 ? 40083 : 40084, language);
}

bool CStringToAnsi(char* buffer, std::string_view text) {
  // Zeroed before the length test, so a refused text leaves an empty string behind.
  std::memset(buffer, 0, 200);
  // This limit counts characters, while the buffer holds bytes. 150 characters of two ANSI bytes
  // each pass here, make 300 bytes, and the loop below shortens them to 99 characters, 198 bytes.
  if (plat::CodePointCount(text) >= 200) return false;
  std::string ansi = plat::Utf8ToAnsi(text);
  // Cut whole characters, never half of a double-byte one, to keep the terminator.
  while (ansi.size() > 199 && !text.empty()) {
    size_t end = text.size() - 1;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
    ansi = plat::Utf8ToAnsi(text);
  }
  // At most 199 bytes are copied, so the zero in the last byte stays as terminator.
  std::memcpy(buffer, ansi.data(), ansi.size() < 199 ? ansi.size() : 199);
  return true;
}

bool IsIntegerText(std::string_view text) {
  auto c = Chars(text);
  size_t i = (!c.empty() && c[0] == U'-') ? 1 : 0;
  // Refuses both an empty text and a lone minus.
  if (i >= c.size()) return false;
  for (; i < c.size(); ++i)
    if (!IsDigit(c[i])) return false;
  return true;
}

// A refusal comes back as kParseIntRefused in place of a value, so min should lie above that
// number for the two to be told apart.
int ParseIntInRange(std::string_view text, int min, int max) {
  if (!IsIntegerText(text)) return kParseIntRefused;
  char buf[200];
  if (!CStringToAnsi(buf, text)) return kParseIntRefused;
  long long v = ToLongLong(buf);
  if (v < min || v > max) return kParseIntRefused;
  return static_cast<int>(v);
}

// Digits are needed after a point but not before it: ".5" passes, "5." does not. A minus must be
// followed by a digit, so "-.5" is refused while "-0.5" passes.
bool IsSignedDecimalText(std::string_view text) {
  auto c = Chars(text);
  if (c.empty() || text == "-0") return false;
  if (!IsDigit(c[0])) {
    if ((c[0] != U'-' && c[0] != U'.') || c.size() < 2) return false;
  }
  int points = c[0] == U'.' ? 1 : 0;
  for (size_t i = 1; i < c.size(); ++i) {
    if (c[i] == U'.') {
      ++points;
      if (i == 1 && c[0] == U'-') return false;
    } else if (!IsDigit(c[i])) {
      return false;
    }
  }
  if (points > 1) return false;
  if (c.back() == U'.') return false;
  return true;
}

// No sign test is needed: a minus fails the digit test like any other character.
bool IsUnsignedDecimalText(std::string_view text, bool rejectZero) {
  if (rejectZero && (text == "0" || text == "-0")) return false;
  auto c = Chars(text);
  if (c.empty()) return false;
  int points = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i] == U'.')
      ++points;
    else if (!IsDigit(c[i]))
      return false;
  }
  return points <= 1 && c.back() != U'.';
}

std::optional<double> ReadTypedValue(std::string_view text, double min, double max, size_t maxChars) {
  // Only ASCII digits, one point and a leading minus pass the text test, so
  // the byte count is the character count and nothing like "inf", "nan" or
  // an exponent is ever converted.
  if (text.size() > maxChars || !IsSignedDecimalText(text)) return std::nullopt;
  double v = 0;
  // Locale-independent; a result beyond double reports out of range.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  // Asks for "inside" and negates it, so a bound that is NaN refuses the value too.
  if (!(v >= min && v <= max)) return std::nullopt;
  return v;
}

// Meaningful only after a refusal: a text that passes this test must have failed on length or
// range.
int TypedValueRefusalText(std::string_view text) { return IsSignedDecimalText(text) ? 40228 : 40270; }

// With max 10, "10.0005" is accepted and returned as typed, and "10.002" is refused. The tolerance
// is added in double, before any rounding to float.
std::optional<float> ParseFloatInRange(std::string_view text, float min, float max) {
  const std::optional<double> v =
      ReadTypedValue(text, static_cast<double>(min) - 0.001, static_cast<double>(max) + 0.001);
  if (!v) return std::nullopt;
  return static_cast<float>(*v);
}

// An empty text passes and gives 0. When a character is refused, *out is left untouched.
bool ParseDigitString(std::string_view text, int* out) {
  auto c = Chars(text);
  for (char32_t ch : c)
    if (!IsDigit(ch)) return false;
  // More digits than an int holds saturate at its largest value.
  long long v = ToLongLong(text.substr(0, 19));
  *out = v > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(v);
  return true;
}

namespace {
// The sign of a program-file number: a '-' (negative), then a '+' skipped.
const char* SkipSign(const char* p, bool* negative) {
  *negative = *p == '-';
  // The minus is looked for before the plus, so "-+5" reads as -5.
  if (*negative) ++p;
  if (*p == '+') ++p;
  return p;
}
}  // namespace

int AsciiToInt(const char* text) {
  bool negative = false;
  const char* p = SkipSign(text, &negative);
  // Wraps like the 32-bit arithmetic it stands for, without overflow.
  uint32_t v = 0;
  // Stops after ten characters and does not test for digits. "4294967297" is 2^32 + 1 and so gives
  // 1.
  for (int i = 0; i < 10 && *p; ++i, ++p) v = v * 10u + static_cast<uint32_t>(*p - '0');
  return static_cast<int>(negative ? 0u - v : v);
}

float AsciiToFloat(const char* text) {
  bool negative = false;
  const char* p = SkipSign(text, &negative);
  double integer = 0, fraction = 0, weight = 0.1;
  bool inFraction = false;
  // The point shares a step with the digit after it, so ten digits are read with or without a
  // point. "-12.5" builds 12, then adds 5 * 0.1, and the sign goes on last.
  for (int step = 0; step < 10 && *p; ++step) {
    if (!inFraction && *p == '.') {
      inFraction = true;
      ++p;
      // A text ending in its point stops here, before the terminator could be taken for a digit.
      if (!*p) break;
    }
    if (inFraction) {
      fraction += (*p - '0') * weight;
      weight *= 0.1;
    } else {
      integer = integer * 10 + (*p - '0');
    }
    ++p;
  }
  double r = integer + fraction;
  return static_cast<float>(negative ? -r : r);
}

// Returns 0 for an accepted name, the offending character as a positive code, -1 for an empty name
// or one of 256 or more characters, and a lower number for a reserved device name.
int CheckFileName(std::string_view name) {
  if (name.empty()) return -1;
  auto c = Chars(name);
  size_t limit = c.size() < 256 ? c.size() : 256;
  for (size_t i = 0; i < limit; ++i) {
    char32_t ch = c[i];
    if (ch < 0x20 || ch == U'"' || ch == U'*' || ch == U'/' || ch == U':' || ch == U'<' || ch == U'>' ||
        ch == U'?' || ch == U'\\' || ch == U'|')
      return static_cast<int>(ch);
  }
  if (c.size() >= 256) return -1;
  bool allDots = true;
  for (char32_t ch : c) allDots = allDots && ch == U'.';
  if (allDots) return '.';
  if (c[0] == U'.') return 0;
  // Only the part before the first point is compared, in capitals: "con.txt" gives CON and -4.
  std::string base(name.substr(0, name.find('.')));
  for (char& ch : base) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (base == "CLOCK$") return -2;
  if (base == "AUX") return -3;
  if (base == "CON") return -4;
  if (base == "NUL") return -5;
  if (base == "PRN") return -6;
  if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    // "com3.txt" gives -9, and GetFileNameErrorText gets the 3 back as -6 + 9. LPT1 to LPT9 follow
    // on as -16 to -24.
    int n = base[3] - '0';
    if (base.compare(0, 3, "COM") == 0) return -6 - n;
    if (base.compare(0, 3, "LPT") == 0) return -15 - n;
  }
  return 0;
}

std::string GetFileNameErrorText(int code) {
  switch (code) {
    case -2: return "CLOCK$";
    case -3: return "AUX";
    case -4: return "CON";
    case -5: return "NUL";
    case -6: return "PRN";
    default: break;
  }
  if (code <= -7 && code >= -15) return "COM" + std::to_string(-6 - code);
  if (code <= -16 && code >= -24) return "LPT" + std::to_string(-15 - code);
  return "Error";
}

void AppendFixedText(std::string* out, double value, int decimals) {
  // The widest: a sign, the 309 digits of the largest double, the point and
  // the decimals.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // When the number does not fit the buffer nothing is appended, and FixedText then returns an
  // empty text.
  if (r.ec == std::errc()) out->append(buf, r.ptr);
}

std::string FixedText(double value, int decimals) {
  std::string text;
  AppendFixedText(&text, value, decimals);
  return text;
}

std::string FormatFileTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // localtime_r fills the caller's own tm, so threads do not share a result. A time it cannot
  // convert gives an empty text.
  if (!::localtime_r(&t, &tm)) return std::string();
  char text[48];
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as 2024-01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d   %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min);
  return text;
}

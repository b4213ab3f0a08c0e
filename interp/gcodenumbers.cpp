#include "interp/gcodenumbers.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The usual word of a program ("12.345", "7"): digits, and when there is a
// point, digits after it too. False (nothing stored) for any other form.
bool ShortDecimal(const char* p, const char* end, double* value) {
  if (end - p > 16) return false;
  uint64_t digits = 0;
  int count = 0, fraction = -1;
  for (; p != end; ++p) {
    if (IsDigit(*p)) {
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
      ++count;
      if (fraction >= 0) ++fraction;
    } else if (*p == '.' && fraction < 0 && count > 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  return fraction != 0 && DecimalOfDigits(digits, count, fraction < 0 ? 0 : fraction, value);
}

}  // namespace

bool ParseDecimal(std::string_view text, double* value) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  double v = 0;
  if (ShortDecimal(p, end, &v)) {
    *value = negative ? -v : v;
    return true;
  }
  // from_chars takes the rest of the form itself ("1.2.3", "1e5" and a lone
  // point stop short of the end); only a second sign, "inf" and "nan" must
  // be kept from it.
  if (p == end || !(IsDigit(*p) || *p == '.')) return false;
  auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != end) return false;
  *value = negative ? -v : v;
  return true;
}

bool DigitsToInt(std::string_view text, int32_t* value) {
  const char* p = text.data();
  const char* end = p + text.size();
  // from_chars takes a minus but not a plus.
  if (p != end && *p == '+') {
    ++p;
    if (p == end || !IsDigit(*p)) return false;
  }
  int32_t v = 0;
  auto [ptr, ec] = std::from_chars(p, end, v);
  if (ec != std::errc() || ptr != end) return false;
  *value = v;
  return true;
}

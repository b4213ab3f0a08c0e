#include "interp/gcodenumbers.h"

#include <charconv>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseDecimal(std::string_view text, double* value) {
  const char* p = text.data();
  const char* end = p + text.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  // from_chars takes the rest of the form itself ("1.2.3", "1e5" and a lone
  // point stop short of the end); only a second sign, "inf" and "nan" must
  // be kept from it.
  if (p == end || !(IsDigit(*p) || *p == '.')) return false;
  double v = 0;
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

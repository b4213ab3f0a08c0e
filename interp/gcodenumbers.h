#pragma once
// The number conversions of all program readers (G-code, HPGL, ENG text
// fields). They take the 8-bit text a reader collected for one word and never
// depend on the locale.

#include <cstdint>
#include <limits>
#include <string_view>

// A decimal as programs write it: an optional sign, digits, an optional
// point and fraction digits ("-1.5", "+2", ".25", "10."). False, value
// untouched, for any other text (no digit, a second sign or point, another
// character) and for a value outside double's range.
bool ParseDecimal(std::string_view text, double* value);

// The value of a decimal whose digits a reader has already taken: `digits`
// the `count` digits as one integer, `fraction` of them after the point.
// With at most 15 digits both the integer and the power of ten are exact
// doubles, so the one division rounds correctly and gives what ParseDecimal
// gives for the same text. False (value untouched) for more digits.
inline bool DecimalOfDigits(uint64_t digits, int count, int fraction, double* value) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (count < 1 || count > 15 || fraction < 0 || fraction > count) return false;
  *value = static_cast<double>(digits) / kPow10[fraction];
  return true;
}

// Whether the text from p starts with "nan" or "inf" in any case: what a
// program writer's printf makes of a value that is no number, standing
// where a number should.
inline bool StartsNanOrInf(const char* p, const char* end) {
  if (end - p < 3) return false;
  char w[3];
  for (int i = 0; i < 3; ++i) w[i] = static_cast<char>(p[i] | 0x20);
  return (w[0] == 'n' && w[1] == 'a' && w[2] == 'n') || (w[0] == 'i' && w[1] == 'n' && w[2] == 'f');
}

// An integer: an optional sign and digits. False, value untouched, for any
// other text and for a value outside int32.
bool DigitsToInt(std::string_view text, int32_t* value);

// A value stored into a float32 field of a record: beyond float's range it
// becomes an infinity of its sign instead of an undefined conversion.
inline float ToFloat32(double v) {
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

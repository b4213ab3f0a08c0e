#pragma once
// Checks and conversions of typed number texts, 8-bit number texts of
// program files, the yes/no text, a folder test and the file-name check.
// Typed texts are UTF-8; every test looks at whole characters, so a
// character outside ASCII is never a digit, a sign or a point.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int kParseIntRefused = -2000000000;
// The most characters a typed number may have: what the 8-bit conversion of
// a typed text holds.
inline constexpr size_t kTypedValueMaxChars = 199;

bool FolderHasFile(std::string_view folder, std::string_view name);
// Whether two texts are the same when the letters A..Z and a..z are taken
// without their case; every other byte must match as it stands (a name in
// the ANSI code page or UTF-8 is never folded).
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);
std::string GetYesNoText(int flag, int language);
// buffer: 200 bytes, zeroed; false when the text has 200 or more characters.
bool CStringToAnsi(char* buffer, std::string_view text);
bool IsIntegerText(std::string_view text);
int ParseIntInRange(std::string_view text, int min, int max);
bool IsSignedDecimalText(std::string_view text);
bool IsUnsignedDecimalText(std::string_view text, bool rejectZero);
// A number the operator typed for a machine value (a jog step, an offset, a
// go-to target, a parameter). The whole text is read, never a part of it: it
// must be a signed decimal (IsSignedDecimalText) of at most maxChars
// characters whose value lies within [min, max]. Anything else - no number,
// too long, out of range - gives nothing: no exception, no infinity, no
// value cut or moved onto a bound.
std::optional<double> ReadTypedValue(std::string_view text, double min, double max,
                                     size_t maxChars = kTypedValueMaxChars);
// The text id of the message for a typed value ReadTypedValue refused:
// 40270 "请输入数字!" for a text that is no number, 40228 "输入了非法字符或者参数
// 值超出设定范围！" for a number too long or out of range.
int TypedValueRefusalText(std::string_view text);
// A parameter's typed value: ReadTypedValue with the parameter window's
// tolerance of 0.001 beyond either bound; the value stays as typed.
std::optional<float> ParseFloatInRange(std::string_view text, float min, float max);
bool ParseDigitString(std::string_view text, int* out);
int AsciiToInt(const char* text);
float AsciiToFloat(const char* text);
int CheckFileName(std::string_view name);
std::string GetFileNameErrorText(int code);
// A number with a fixed count of decimals, as printf's "%.Nf" writes it in
// the C locale, whatever locale the process has: program text, parameter
// values and every other number the program writes always take a point.
std::string FixedText(double value, int decimals);
// FixedText's text appended to `out`.
void AppendFixedText(std::string* out, double value, int decimals);
// A file time (seconds since the epoch) in the machine's local time, as the
// file lists, the properties and the backup lists show it: "yyyy-mm-dd   hh:mm".
std::string FormatFileTime(int64_t seconds);

#pragma once
// Checks and conversions of typed number texts, 8-bit number texts of
// program files, the yes/no text, a folder test and the file-name check.
// Typed texts are UTF-8; every test looks at whole characters, so a
// character outside ASCII is never a digit, a sign or a point.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kParseIntRefused = -2000000000;
inline constexpr float kParseFloatRefused = -0.001f;

bool FolderHasFile(std::string_view folder, std::string_view name);
std::string GetYesNoText(int flag, int language);
// buffer: 200 bytes, zeroed; false when the text has 200 or more characters.
bool CStringToAnsi(char* buffer, std::string_view text);
bool IsIntegerText(std::string_view text);
int ParseIntInRange(std::string_view text, int min, int max);
bool IsSignedDecimalText(std::string_view text);
bool IsUnsignedDecimalText(std::string_view text, bool rejectZero);
float ParseFloatInRange(std::string_view text, float min, float max);
bool ParseDigitString(std::string_view text, int* out);
float TextToFloat(std::string_view text);
int AsciiToInt(const char* text);
float AsciiToFloat(const char* text);
int CheckFileName(std::string_view name);
std::string GetFileNameErrorText(int code);
// A file time (seconds since the epoch) in the machine's local time, as the
// file lists, the properties and the backup lists show it: "yyyy-mm-dd   hh:mm".
std::string FormatFileTime(int64_t seconds);

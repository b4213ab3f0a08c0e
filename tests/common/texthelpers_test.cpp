/*
 * Pins down the rules for numbers typed by the operator, numbers read from program files,
 * conversion into a fixed ANSI buffer, and file names. Most tests walk a table of texts and
 * expected results, with the text in the failure message. The number parsers differ on purpose in
 * how they treat bad or oversized input: some refuse it, some clamp it and some stop reading, so
 * one cannot stand in for another.
 */
#include "common/texthelpers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"

TEST(NumberTexts, SignedAndUnsignedDecimalRules) {
  for (const char* ok : {"12", "-3.5", ".5", "-00", "-0.0", "0"}) EXPECT_TRUE(IsSignedDecimalText(ok)) << ok;
  // A lone "-0" is refused although "-00" and "-0.0" pass, and "-.5" is refused although ".5"
  // passes. The last entry is a digit outside ASCII.
  for (const char* bad : {"", "-", ".", "5.", "-.5", "1.2.3", ".5.5", "+1", "1e3", "-0", "1 ", "١"})
    EXPECT_FALSE(IsSignedDecimalText(bad)) << bad;
  for (const char* ok : {"0.5", ".5", "00", "0"}) EXPECT_TRUE(IsUnsignedDecimalText(ok, false)) << ok;
  for (const char* bad : {"-1", ".", "5.", "1.2.3", ""}) EXPECT_FALSE(IsUnsignedDecimalText(bad, false)) << bad;
  // With true, the text "0" is refused, but "0.0" and "00" still pass, so the flag does not rule
  // out the value zero.
  EXPECT_FALSE(IsUnsignedDecimalText("0", true));
  EXPECT_TRUE(IsUnsignedDecimalText("0.0", true));
  EXPECT_TRUE(IsUnsignedDecimalText("00", true));
}

TEST(NumberTexts, RangeParsing) {
  const std::optional<float> no;
  struct F {
    const char* text;
    float min, max;
    std::optional<float> want;
  } floats[] = {
      {"10.0005", 0, 10, 10.0005f}, {"10.002", 0, 10, no}, {"-0.0005", 0, 10, -0.0005f},
      {"5", 0, 10, 5.0f},           {"abc", 0, 10, no},    {"-0.001", -1, 1, -0.001f},
  };
  // The limits have a little slack: 10.0005 passes a maximum of 10 and comes back unclamped, while
  // 10.002 is refused.
  for (const auto& f : floats) EXPECT_EQ(ParseFloatInRange(f.text, f.min, f.max), f.want) << f.text;

  struct I {
    const char* text;
    int min, max, want;
  } ints[] = {
      {"007", 0, 10, 7},
      {"-", 0, 10, kParseIntRefused},
      {"", 0, 10, kParseIntRefused},
      {"11", 0, 10, kParseIntRefused},
      {"-5", -5, 0, -5},
      {"99999999999999", 0, 2147483647, kParseIntRefused},
  };
  // Refusal is reported through the return value itself, so callers compare with kParseIntRefused.
  // A number too large for an int is refused, not wrapped.
  for (const auto& i : ints) EXPECT_EQ(ParseIntInRange(i.text, i.min, i.max), i.want) << i.text;
  EXPECT_FALSE(IsIntegerText("\xD9\xA2"));  // Arabic-Indic digit two
  EXPECT_TRUE(IsIntegerText("-12"));

  // The preset 42 shows which calls write: an empty text succeeds with 0, a bad one leaves the
  // variable alone, and too many digits give the largest int.
  int v = 42;
  EXPECT_TRUE(ParseDigitString("", &v));
  EXPECT_EQ(v, 0);
  v = 42;
  EXPECT_FALSE(ParseDigitString("12a", &v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(ParseDigitString("99999999999999999999999", &v));
  EXPECT_EQ(v, 2147483647);
}

TEST(NumberTexts, ProgramFileNumbers) {
  EXPECT_FLOAT_EQ(AsciiToFloat("-12.25"), -12.25f);
  EXPECT_FLOAT_EQ(AsciiToFloat("12."), 12.0f);
  EXPECT_FLOAT_EQ(AsciiToFloat("+.5"), 0.5f);
  EXPECT_FLOAT_EQ(AsciiToFloat("123456789.123"), 123456789.1f);  // ten steps at most
  EXPECT_EQ(AsciiToInt("+7"), 7);
  EXPECT_EQ(AsciiToInt("-42"), -42);
  // The eleventh digit is dropped; the first ten still fit an int.
  EXPECT_EQ(AsciiToInt("12345678901"), 1234567890);  // ten positions
  EXPECT_EQ(AsciiToInt(""), 0);
}

TEST(NumberTexts, AnsiBufferAndYesNo) {
  char buf[200];
  EXPECT_TRUE(CStringToAnsi(buf, "硬盘"));
  EXPECT_EQ(std::string(buf), "\xD3\xB2\xC5\xCC");
  // 200 characters leave no room for the terminator in 200 bytes, so the call fails and empties
  // the buffer. 199 just fit.
  EXPECT_FALSE(CStringToAnsi(buf, std::string(200, 'a')));
  EXPECT_EQ(buf[0], 0);
  EXPECT_TRUE(CStringToAnsi(buf, std::string(199, 'a')));
  std::string wide;
  for (int i = 0; i < 150; ++i) wide += "盘";
  // Success does not mean the whole text was stored. Of the 199 usable bytes, two-byte characters
  // fill 198, which is 99 characters.
  EXPECT_TRUE(CStringToAnsi(buf, wide));  // 300 bytes in GBK: cut at a whole character
  EXPECT_EQ(std::string(buf).size(), 198u);

  EXPECT_EQ(GetYesNoText(1, 2), "1");
  EXPECT_EQ(GetYesNoText(0, 2), "0");
  EXPECT_EQ(GetYesNoText(2, 0), "否");
  EXPECT_EQ(GetYesNoText(1, 0), "是");
  EXPECT_FALSE(GetYesNoText(0, 1).empty());
}

TEST(FileNames, CheckAndErrorTexts) {
  struct C {
    std::string name;
    int code;
  } cases[] = {
      {"aux.nc", -3},
      {"Com3.txt", -9},
      {"comm.nc", 0},
      {"a:b", 58},
      {"...", 46},
      {".profile", 0},
      {"", -1},
      {"CLOCK$", -2},
      {"lpt9.x", -24},
      {"COM0", 0},
      {"程序.nc", 0},
      {"a\tb", 9},
      {"x|y*z", '|'},
      {std::string(256, 'a'), -1},
      {std::string(255, 'a'), 0},
  };
  // A positive code is the offending character itself, 58 being ':' and 46 '.'. Negative codes
  // stand for device names, matched in any case and with an extension ignored, except -1, which is
  // an empty name or one over 255 bytes.
  for (const auto& c : cases) EXPECT_EQ(CheckFileName(c.name), c.code) << c.name;
  EXPECT_EQ(GetFileNameErrorText(-9), "COM3");
  EXPECT_EQ(GetFileNameErrorText(-16), "LPT1");
  EXPECT_EQ(GetFileNameErrorText(-1), "Error");
  EXPECT_EQ(GetFileNameErrorText(0), "Error");
}

TEST(FileNames, FolderHasFileIsExactAndCaseSensitive) {
  TempCeRoot root;
  plat::CreateDirectory("\\d");
  plat::WriteFileAtomic("\\d\\Part.nc", std::string_view("x"));
  EXPECT_TRUE(FolderHasFile("\\d\\", "Part.nc"));
  EXPECT_FALSE(FolderHasFile("\\d\\", "part.nc"));
  EXPECT_FALSE(FolderHasFile("\\missing\\", "Part.nc"));
}

// '@' and '`' differ by 0x20, just as 'A' and 'a' do, so folding by that bit alone would wrongly
// match them.
TEST(FileNames, EqualIgnoringAsciiCaseFoldsOnlyAsciiLetters) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"VK410.bin", "vk410.BIN", true},
      {"", "", true},
      {"abc", "abcd", false},  // a prefix is not the same name
      {"a1_[", "A1_[", true},
      {"@", "`", false},  // next to the letters, not letters
      {"[", "{", false},
      {"\xc3\x84.nc", "\xc3\xa4.nc", false},  // UTF-8 letters keep their case
      {"\xc4", "\xe4", false},                // and so does a byte of the ANSI code page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    // Swapped as well, so a comparison that stops at the end of its first argument fails on "abc"
    // and "abcd".
    EXPECT_EQ(EqualIgnoringAsciiCase(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

// What the pages compute: status values, alarm and parameter texts, the
// edited-value check, the key filter and the anchor layout.

#include "servotool/pagelogic.h"

#include <gtest/gtest.h>

#include "servotool/definecfg.h"
#include "tests/servotool/cfgfixture.h"

namespace {

// Register 2048 is word 0 and 2347 is word 299, so 2047 and 2348 lie outside and give the fallback
// text passed in. A 32-bit value takes its low half from its own word and its high half from the
// next: 2050 joins 0x0000 and 0x8000 to 2147483648 unsigned or -2147483648 signed.
TEST(StatusValue, TypesScalesAndRegisters) {
  std::array<uint16_t, 300> w{};
  w[0] = 0xFFFF;
  w[2] = 0x0000;
  w[3] = 0x8000;
  // Word 6 stays 0, so the 32-bit read at 2053 is 123, and half of it 61.5. The scale " +2.5e1xyz"
  // is read up to the x as 25, which makes 3075.
  w[5] = 123;
  w[9] = 3105;
  w[299] = 0xFFFF;
  const struct {
    const char* type;
    const char* reg;
    const char* scale;
    const char* shown;
  } cases[] = {
      {"INT16S", "2048", "0.1", "-0.1"},
      {"UINT16", "2048", "1", "65535"},
      {"UINT32S", "2050", "1", "2147483648"},  // never negative
      {"INT32S", "2050", "1", "-2147483648"},
      {"INT32S", "2053", "0.5", "61.5"},  // high half from the next word
      {"INT32S", "2347", "1", "65535"},   // the last word has no high half
      {"INT16S", "2348", "1", "n/a"},
      {"INT16S", "2047", "1", "n/a"},
      {"INT16S", "x", "1", "n/a"},
      {"INT16S", "2053", "", "0"},
      {"UINT16", "2057", "0.1", "310.5"},  // not 310.500005
      {"INT16S", "2053", " +2.5e1xyz", "3075"},
      {"INT16S", "-9223372036854775808", "1", "n/a"},  // saturated field: no overflow
      {"INT16S", "-99999999999999999999", "1", "n/a"},
      {"INT16S", "99999999999999999999", "1", "n/a"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusValueText(c.type, c.reg, ParseScaleFactor(c.scale), w, "n/a"), c.shown)
        << c.type << " " << c.reg << " " << c.scale;
}

TEST(StatusValue, ScaleFactorAndFormatting) {
  EXPECT_DOUBLE_EQ(ParseScaleFactor("12345678901234"), 12345678901.0);  // 11 characters
  EXPECT_EQ(ParseScaleFactor("abc"), 0.0);
  // Trailing zeros and a bare point are dropped, and what is too small to show comes out as 0;
  // -0.0 must not show a minus.
  const std::pair<double, const char*> cases[] = {
      {12.3, "12.3"}, {5.0, "5"}, {0.0, "0"}, {-0.0, "0"}, {-1.25, "-1.25"}, {1e-7, "0"}, {100.0, "100"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(FormatScaled(v), text) << v;
}

// Each label runs straight into its value: T12912 is label T129 and code 12, T862 is label T86 and
// the value 2.
TEST(PageTexts, AlarmAndDescription) {
  CDefineCfg cfg;
  cfg.Parse(CfgBytes(GenericCfgText(3)));
  EXPECT_EQ(BuildAlarmText(cfg, 12), "T12912\r\nT130over current\r\nT131check the motor\r\nwiring\r\n\r\n");
  // No record for the code: the code with record 0's texts.
  EXPECT_EQ(BuildAlarmText(cfg, 77), "T12977\r\nT130no alarm\r\nT131-\r\n");
  EXPECT_EQ(BuildParamDescription(cfg, 2),
            "T83Param 2\r\nT840～10000\r\nT85rpm\r\nT862\r\nT87remark one\r\nT88function zero\r\n"
            "T89note\r\n");
  // With nothing parsed, labels and alarm texts each fall back on their own error text, while the
  // code and the line breaks stay.
  CDefineCfg empty;
  EXPECT_EQ(BuildAlarmText(empty, 0),
            "!CFG file Show Screen ERROR!0\r\n!CFG file Show Screen ERROR!!CFG file alarm information "
            "ERROR!\r\n!CFG file Show Screen ERROR!!CFG file alarm information ERROR!\r\n");
}

// A text without a number counts as 0 and is then held to the range like any other, so an empty
// one in 1..10 gives 1. Where the minimum is negative, 65036 is taken as its signed twin, 65036 -
// 65536 = -500.
TEST(EditedValue, HeldToTheRangeBeforeNarrowing) {
  const struct {
    const char* text;
    const char* min;
    const char* max;
    int32_t value;
  } cases[] = {
      {"-5", "0", "10000", 0},
      {"65636", "0", "10000", 10000},  // not 100: the range is checked first
      {"40000", "0", "65535", 40000},
      {"-5", "-6000", "6000", -5},
      {"70000", "0", "100000", 65535},  // a range wider than a register
      {"-40000", "-50000", "0", -32768},
      {"abc", "-10", "10", 0},
      {"", "1", "10", 1},
      {"99999999999999999999", "0", "100", 100},
      // A signed row takes the unsigned form it may have shown as negative.
      {"65036", "-1000", "1000", -500},
      {"32768", "-32768", "32767", -32768},
      {"65536", "-1000", "1000", 1000},  // beyond 16 bits: the maximum
      {"-500", "-1000", "1000", -500},
      {"65036", "0", "65535", 65036},
  };
  for (const auto& c : cases) EXPECT_EQ(EditedValue(c.text, c.min, c.max), c.value) << c.text;
}

// A minimum below zero makes a row signed. Display and edit must mirror each other: 65036 is shown
// as -500, and -500 narrows back to 65036.
TEST(SignedRows, ShownSignedKeptUnsigned) {
  EXPECT_TRUE(IsSignedRow("-1"));
  EXPECT_FALSE(IsSignedRow("0"));
  EXPECT_FALSE(IsSignedRow("abc"));
  EXPECT_EQ(ShownValue(65036, true), -500);
  EXPECT_EQ(ShownValue(65036, false), 65036);
  EXPECT_EQ(ShownValue(32767, true), 32767);
  EXPECT_EQ(static_cast<uint16_t>(EditedValue("-500", "-1000", "1000")), 65036);
}

// Unlike an edited value, one outside the row gives no value at all and is not pulled to the
// nearest limit. Narrowing first would hide the error: 70000 would become 4464 and -32769 would
// become 32767.
TEST(FactoryValues, CheckedAgainstTheRowBeforeNarrowing) {
  const struct {
    const char* min;
    const char* max;
    const char* factory;
    std::optional<uint16_t> value;
  } cases[] = {
      {"0", "100", "7", 7},
      {"-1000", "1000", "-500", 65036},
      {"0", "100000", "70000", std::nullopt},  // in its range, not in a register
      {"0", "100", "70000", std::nullopt},
      {"10", "100", "5", std::nullopt},
      {"0", "65535", "65535", 65535},
      {"-40000", "0", "-32769", std::nullopt},
      {"0", "10", "99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    CDefineCfg cfg;
    cfg.Parse(CfgBytes(std::string("[<2>]\n#[W][0][0][P][n][d][") + c.min + "][" + c.max + "][" + c.factory +
                       "][u][e][r]\n#END\n"));
    EXPECT_EQ(FactoryRegisterValue(cfg, 0), c.value) << c.min << ".." << c.max << " " << c.factory;
  }
}

// The values are raw register contents: -500 is stored as 65036, so a plain -1 is refused. An
// empty string means no fault.
TEST(BackupValues, OnlyTheirCountAndWidthAreCheckedBeforeAnythingIsWritten) {
  // Row 0 writable 0..2500, row 1 read-only 0..10, row 2 signed -1000..1000.
  CDefineCfg cfg;
  cfg.Parse(
      CfgBytes("[<2>]\n#[W][0][0][P0-00][n][d][0][2500][0][u][e][r]\n"
               "#[R][0][1][P0-01][n][d][0][10][0][u][e][r]\n"
               "#[W][0][2][P0-02][n][d][-1000][1000][0][u][e][r]\n#END\n"));
  const struct {
    std::vector<int32_t> values;
    std::string fault;
  } cases[] = {
      {{2500, 10, 1000}, ""},
      {{0, 65535, 65036}, ""},
      // Outside the rows' ranges, as a drive may hold them: written back.
      {{12345, 0, 0}, ""},
      {{0, 0, 1001}, ""},
      {{0, 0, 40000}, ""},
      {{70000, 0, 0}, "register 0: 70000 is no 16-bit value"},
      {{0, 0, -1}, "register 2: -1 is no 16-bit value"},
      {{0, 0}, "2 values, the table has 3"},
      {{0, 0, 0, 0}, "4 values, the table has 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(BackupValuesFault(cfg, c.values), c.fault) << c.fault;
}

// EditedValue makes a number even of an empty text, so this check has to tell a half-typed entry
// from a value. One sign may precede the digits; a second one, as in "--1", spoils the text.
TEST(EditedText, OnlyATextWithADigitIsAValue) {
  const struct {
    const char* text;
    bool number;
  } cases[] = {{"", false}, {"-", false}, {"+", false}, {" ", false},  {" -", false},
               {"0", true}, {"-5", true}, {"+7", true}, {" 12", true}, {"--1", false}};
  for (const auto& c : cases) EXPECT_EQ(IsEditedNumber(c.text), c.number) << '"' << c.text << '"';
}

// The codes are Windows virtual-key codes: 0x30 to 0x39 are the digits, 0x60 to 0x69 those of the
// numeric pad. Shift matters because it turns a digit key into another character: 0x31 is
// swallowed with it. 0xBB, 0xE2 and 0x1D are expected to pass although they are no digits.
TEST(GridKeys, OnlyWholeNumbersCanBeTyped) {
  const struct {
    unsigned vk;
    bool shift;
    bool swallowed;
  } cases[] = {
      {0x30, false, false}, {0x39, false, false}, {0x08, false, false}, {0x09, false, false}, {0x0D, false, false},
      {0x1B, false, false}, {0x60, false, false}, {0x69, false, false}, {0x6D, false, false},  // numeric-pad minus
      {0x31, true, true},                                                                      // anything with Shift
      {0x20, false, true},  {0x25, false, true},  {0x2E, false, true},  {0x2F, false, true},  {0x41, false, true},
      {0x6E, false, true},  {0x6B, false, true},  {0x70, false, true},  {0x7F, false, true},  {0xBD, false, true},
      {0xBE, false, true},  {0xBA, false, true},  {0xDE, false, true},  {0xBB, false, false}, {0xE2, false, false},
      {0x1D, false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsGridKeySwallowed(c.vk, c.shift), c.swallowed) << std::hex << c.vk;
}

// Modes 0 to 2 move the rectangle and 3 to 5 stretch it, by a share in percent of the window's
// change: 50% of 100 takes x from 10 to 60. Mode 6 scales against the 200 by 200 design size, and
// it is the change that is cut toward zero: 10 * -150 / 200 is -7.5, taken as -7, so x becomes 3.
// An unknown mode such as 9 keeps the design rectangle.
TEST(AnchorLayout, ModesAndShares) {
  const struct {
    QzAnchor a;
    int dx, dy;
    bool applied;
    QzRect r;
  } cases[] = {
      {{1, 10, 20, 30, 40, 6, 100}, 0, 0, true, {10, 20, 30, 40}},  // design size: design rectangle
      {{1, 10, 20, 30, 40, 0, 50}, 100, 60, true, {60, 20, 30, 40}},
      {{1, 10, 20, 30, 40, 1, 100}, 100, 60, true, {10, 80, 30, 40}},
      {{1, 10, 20, 30, 40, 2, 100}, -100, 60, true, {-90, 80, 30, 40}},
      {{1, 10, 20, 30, 40, 3, 100}, 100, 60, true, {10, 20, 130, 40}},
      {{1, 10, 20, 30, 40, 4, 100}, 100, 60, true, {10, 20, 30, 100}},
      {{1, 10, 20, 30, 40, 5, 10}, 100, 60, true, {10, 20, 40, 46}},
      {{1, 10, 20, 30, 40, 6, 0}, 200, 100, true, {20, 30, 60, 60}},  // scales; share unused
      {{1, 10, 20, 30, 40, 6, 100}, -150, 0, true, {3, 20, 8, 40}},   // rounds toward zero
      {{1, 10, 20, 30, 40, 9, 100}, 100, 60, true, {10, 20, 30, 40}},
      {{1, 10, 20, 30, 40, 0, 101}, 100, 60, false, {}},
      {{1, 10, 20, 30, 40, 0, -1}, 100, 60, false, {}},
  };
  for (const auto& c : cases) {
    QzRect r{};
    EXPECT_EQ(AnchoredRect(c.a, 200, 200, c.dx, c.dy, &r), c.applied) << c.a.mode;
    if (c.applied) {
      EXPECT_EQ(r, c.r) << "mode " << c.a.mode << " share " << c.a.percent;
    }
  }
  QzRect r{};
  // Scaling cannot divide by a design size of 0, so the design rectangle has to come back although
  // the window changed by 50.
  ASSERT_TRUE(AnchoredRect({1, 10, 20, 30, 40, 6, 100}, 0, 0, 50, 50, &r));  // no design size
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(r, (QzRect{10, 20, 30, 40}));
}

}  // namespace

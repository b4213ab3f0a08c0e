// The block lexer: words, order and group rules, number scanners, block
// checks and the way errors reach the operator.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdio>
#include <string>

#include "common/langstr.h"
#include "interp/gcodenumbers.h"
#include "interp/gcodeparser.h"
#include "interp/progerror.h"
#include "tests/interp/garbled_words.h"
#include "tests/interp/progerror_testsink.h"

using namespace std::literals;

namespace {

std::string Num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(v));
  return b;
}

// The block's words in a fixed order, for comparing with a table.
std::string Describe(const GCodeBlock& b) {
  std::string s;
  auto add = [&s](char letter, const std::string& value) {
    if (!s.empty()) s += ' ';
    s += letter;
    s += value;
  };
  if (b.n) add('N', std::to_string(b.n));
  for (int k = 0; k < b.gCount; ++k) add('G', std::to_string(b.g[k]));
  if (b.hasX) add('X', Num(b.x));
  if (b.hasY) add('Y', Num(b.y));
  if (b.hasZ) add('Z', Num(b.z));
  if (b.hasI) add('I', Num(b.i));
  if (b.hasJ) add('J', Num(b.j));
  if (b.hasK) add('K', Num(b.k));
  if (b.hasR) add('R', Num(b.r));
  if (b.hasP) add('P', Num(b.p));
  if (b.hasQ) add('Q', Num(b.q));
  if (b.hasD) add('D', std::to_string(b.d));
  if (b.hasH) add('H', std::to_string(b.h));
  if (b.hasF) add('F', Num(b.f));
  if (b.hasS) add('S', Num(b.s));
  if (b.hasT) add('T', std::to_string(b.t));
  if (b.hasM) add('M', std::to_string(b.m));
  if (b.hasL) add('L', std::to_string(b.l));
  return s;
}

struct LexCase {
  std::string_view line;  // CR LF is added unless the text has a line end
  const char* words;      // expected words when accepted
  int error;              // 100 when accepted
};

// Accepted blocks.
const LexCase kAccepted[] = {
    {"N10G1X5", "N10 G1 X5", 100},
    {"g1x5y6", "G1 X5 Y6", 100},
    {"G01X-1.5Y+2Z.25", "G1 X-1.5 Y2 Z0.25", 100},
    {"G0X10.", "G0 X10", 100},
    {"G2X1Y2I3J4K5R6", "G2 X1 Y2 I3 J4 K5 R6", 100},
    {"G90G17G21G40G49G54", "G90 G17 G21 G40 G49 G54", 100},
    {"G73G94G98G99Z1", "G73 G94 G98 G99 Z1", 100},
    {"M3M8", "M8", 100},
    {"M3S12000F500", "F500 S12000 M3", 100},
    {"T25", "T25", 100},
    {"D15H0", "D15 H0", 100},
    {"G82Z-1R1P0.5L3", "G82 Z-1 R1 P0.5 L3", 100},
    {"G83Z-5R1Q2", "G83 Z-5 R1 Q2", 100},
    {"M5", "M5", 100},
    {"N5M5", "N5 M5", 100},
    {"A10C-5X1", "X1", 100},
    {"G1X5:Y6", "G1 X5", 100},
    {"G1X5(no close Y6", "G1 X5", 100},
    {"G1(a)X5(b)", "G1 X5", 100},
    {"(\xD6\xD0\xCE\xC4)G1X1", "G1 X1", 100},  // a Chinese comment in the code page
    {"G1X5\r\r\n", "G1 X5", 100},
    {"%", "", 100},
    {"O100", "", 100},
    {"", "", 100},
    {"G992I5", "I5", 100},
};

// Refused blocks and their error numbers.
const LexCase kRefused[] = {
    {"G1G1X5", "", 105},
    {"G0G2X5", "", 105},
    // One pair of each further modal group.
    {"G4G53P1", "", 105},
    {"G17G19", "", 105},
    {"G50G51X1", "", 105},
    {"G24G25", "", 105},
    {"G68G69", "", 105},
    {"G20G71", "", 105},
    {"G40G42", "", 105},
    {"G43G44", "", 105},
    {"G54G92", "", 105},
    {"G90G91", "", 105},
    {"G80G83Z1", "", 105},
    {"X5G1", "", 104},
    {"G1N10", "", 103},
    {"o100", "", 115},
    {"G1X5B1", "", 115},
    {"G1X5;", "", 115},
    {"G1\tX5", "", 115},
    {"G1X\xD6\xD0", "", 117},
    {"\xD6\xD0G1", "", 115},
    {"G1X5\rY6", "", 115},    // a lone CR would hide Y6
    {"G1X5\0Y6"sv, "", 115},  // a NUL byte
    {"G100", "", 106},
    {"G5", "", 106},
    {"G-1", "", 106},
    {"P-1", "", 107},
    {"D16", "", 108},
    {"H-1", "", 108},
    {"T-1", "", 108},
    {"F-1", "", 109},
    {"S-1", "", 110},
    {"M12", "", 112},
    {"M100", "", 112},
    {"M-1", "", 112},
    {"L-1", "", 113},
    {"G4", "", 116},
    {"G4P2M98", "", 116},
    {"G4G82Z1P1", "", 116},  // two codes that take P
    {"G0G92X1", "", 116},    // two codes that take the axis words
    {"G81X1", "", 116},      // drilling needs a depth or an R
    {"M5F100", "", 116},
    {"G73G94G98G99G73G94G98G99G73G94G98G99", "", 116},  // more G words than the list holds
    {"X1-2", "", 117},
    {"X--1", "", 117},
    {"X", "", 117},
    {"X.", "", 117},
    {"X12345678901234567890123456", "", 117},
    {"X- 1", "", 117},
    {"X1 2", "", 117},
    {"X1.2.3", "", 115},
    {"G1.5", "", 118},
    {"G", "", 118},
    {"G+-1", "", 118},
    {"G99999999999", "", 118},
    {"T1 2", "", 118},
};

std::string WithLineEnd(std::string_view text) {
  std::string s(text);
  if (s.find('\n') == std::string::npos) s += "\r\n";
  return s;
}

}  // namespace

TEST(GCodeLexer, AcceptedBlocksGiveTheirWords) {
  CGCodeParser p;
  p.Reset();
  for (const auto& c : kAccepted) {
    const std::string line = WithLineEnd(c.line);
    GCodeBlock b;
    EXPECT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b))
        << c.line << " error " << p.LastError();
    EXPECT_EQ(Describe(b), c.words) << c.line;
  }
}

TEST(GCodeLexer, RefusedBlocksNameTheirError) {
  CGCodeParser p;
  p.Reset();
  for (const auto& c : kRefused) {
    const std::string line = WithLineEnd(c.line);
    GCodeBlock b;
    p.ClearLastError();
    EXPECT_FALSE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b)) << c.line;
    EXPECT_EQ(p.LastError(), c.error) << c.line;
  }
}

TEST(GCodeLexer, SpacesInsideNumbersWhenTheLexerSeesThem) {
  // Spaces never come from the file reader; a caller's own text may have them.
  CGCodeParser p;
  p.Reset();
  GCodeBlock b;
  std::string line = "G1 X 10 Y -2\r\n";
  ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  EXPECT_EQ(Describe(b), "G1 X10 Y-2");
}

TEST(GCodeLexer, ProgramNumberLineAndGroupLatches) {
  CGCodeParser p;
  p.Reset();
  GCodeBlock b;
  std::string line = "O1234\r\n";
  ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  EXPECT_EQ(p.ProgramNumber(), 1234);
  // Latches live for one block: the same group in the next block is fine.
  line = "G1X1\r\n";
  ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  EXPECT_FALSE(p.CheckGGroup(73));  // no group: never a conflict
  EXPECT_FALSE(p.CheckGGroup(73));
  EXPECT_FALSE(p.CheckGGroup(90));
  EXPECT_TRUE(p.CheckGGroup(91));
  EXPECT_FALSE(p.CheckGGroup(-5));
  EXPECT_FALSE(p.CheckGGroup(992));
}

TEST(GCodeLexer, ToolNumbersCountFromZeroAfterT0) {
  CGCodeParser p;
  p.Reset();
  auto tool = [&p](const char* text) {
    std::string line = std::string(text) + "\r\n";
    GCodeBlock b;
    EXPECT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
    return b.t;
  };
  EXPECT_EQ(tool("T1"), 1);
  EXPECT_EQ(tool("T0"), 1);
  EXPECT_EQ(tool("T1"), 2);
  EXPECT_EQ(tool("T2147483646"), 2147483647);
  std::string line = "T2147483647\r\n";
  GCodeBlock b;
  EXPECT_FALSE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  EXPECT_EQ(p.LastError(), 108);
  p.Reset();
  EXPECT_EQ(tool("T1"), 1);
}

TEST(GCodeLexer, InchWordsScaleFromTheNextBlock) {
  CGCodeParser p;
  p.Reset();
  GCodeBlock b;
  GCodeSegment s;
  std::string line = "G20X1\r\n";
  ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  EXPECT_FLOAT_EQ(b.x, 1.0f);
  p.ApplyBlock(&b, &s);
  line = "G0X1Y2Z3\r\n";
  ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  EXPECT_FLOAT_EQ(b.x, 25.4f);
  EXPECT_FLOAT_EQ(b.y, 50.8f);
  EXPECT_FLOAT_EQ(b.z, 76.2f);
  line = "I1J1K1R1F1S1P1\r\n";
  ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  EXPECT_FLOAT_EQ(b.i, 25.4f);
  EXPECT_FLOAT_EQ(b.r, 25.4f);
  EXPECT_FLOAT_EQ(b.f, 1.0f);  // F, S, P as written
  EXPECT_FLOAT_EQ(b.s, 1.0f);
  EXPECT_FLOAT_EQ(p.LastR(), 25.4f);
  line = "G21\r\n";
  ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  p.ApplyBlock(&b, &s);
  line = "X1\r\n";
  ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  EXPECT_FLOAT_EQ(b.x, 1.0f);
}

TEST(GCodeLexer, MirrorNeedsAWordOfThePlane) {
  struct Case {
    const char* plane;
    const char* block;
    bool ok;
  };
  const Case cases[] = {
      {"G19", "G51Y1", true},  {"G19", "G51Z1", true},   {"G19", "G51Y1Z1", true}, {"G19", "G51X1", false},
      {"G17", "G51X1", true},  {"G17", "G51Z1", false},  {"G18", "G51Z1", true},   {"G18", "G51Y1", false},
      {"G18", "G81Y-1", true}, {"G18", "G81Z-1", false}, {"G19", "G81X-1", true},  {"G19", "G81Y1R2", true},
  };
  for (const auto& c : cases) {
    CGCodeParser p;
    p.Reset();
    GCodeBlock b;
    GCodeSegment s;
    std::string line = std::string(c.plane) + "\r\n";
    ASSERT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
    p.ApplyBlock(&b, &s);
    line = std::string(c.block) + "\r\n";
    EXPECT_EQ(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b), c.ok) << c.plane << " " << c.block;
  }
}

TEST(GCodeLexer, ErrorsReachTheOperatorWithTheirLine) {
  const int saved = g_language;
  g_language = 0;
  struct Case {
    const char* line;
    std::vector<int> errors;  // reported with the syntax check on
  };
  const Case cases[] = {
      {"X5G1", {104}},
      {"M5F100", {119, 116}},
      {"G1G2X1", {105}},
      {"X1-2", {117}},
  };
  for (bool check : {true, false}) {
    for (const auto& c : cases) {
      CaptureSink sink;
      CGCodeParser p;
      p.SetSettings({.checkSyntax = check, .arcIjkIncremental = true});
      p.Reset();
      p.SetLineNumber(12);
      std::string line = std::string(c.line) + "\r\n";
      GCodeBlock b;
      EXPECT_FALSE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
      std::vector<std::string> expected;
      for (int e : c.errors)
        if (check || e == 116) expected.push_back(ProgramErrorText(e, 12, 0));
      EXPECT_EQ(sink.messages, expected) << c.line << " check " << check;
    }
  }
  {
    CaptureSink sink;
    CGCodeParser p;
    p.SetSettings({.checkSyntax = true, .arcIjkIncremental = true});
    p.Reset();
    p.SetLineNumber(12);
    std::string line = "X5G1\r\n";
    GCodeBlock b;
    p.ParseBlock(line.data(), static_cast<int>(line.size()), &b);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "错误:第12行 G地址字顺序错误!");
  }
  g_language = saved;
}

TEST(GCodeNumbers, EveryDecimalFormGivesTheCorrectlyRoundedValue) {
  // Short words take a quicker path than long ones; both must give the
  // value of the general conversion, bit for bit, sign of zero included.
  uint32_t seed = 7;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string text = next(3) == 0 ? "-" : next(4) == 0 ? "+" : "";
    const uint32_t before = next(18), after = next(4) == 0 ? 0 : next(19);
    for (uint32_t k = 0; k < before; ++k) text += static_cast<char>('0' + next(10));
    if (after > 0 || next(2) == 0) text += '.';
    for (uint32_t k = 0; k < after; ++k) text += static_cast<char>('0' + next(10));
    const char* digits = text.c_str() + (text[0] == '-' || text[0] == '+');
    double want = 0;
    const auto [end, ec] = std::from_chars(digits, text.c_str() + text.size(), want, std::chars_format::fixed);
    const bool valid = ec == std::errc() && end == text.c_str() + text.size() && *digits != '\0';
    if (text[0] == '-') want = -want;
    double got = 99;
    ASSERT_EQ(ParseDecimal(text, &got), valid) << text;
    if (valid) {
      EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << text;
    }
    // The lexer's own scan of an R word (kept as written, no unit scaling)
    // agrees, up to the longest number it takes.
    if (text.size() > CGCodeParser::kMaxNumberLength) continue;
    CGCodeParser p;
    const std::string line = "R" + text + "\r\n";
    GCodeBlock b;
    ASSERT_EQ(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b) && b.hasR, valid) << line;
    if (valid) {
      EXPECT_EQ(std::bit_cast<uint32_t>(b.r), std::bit_cast<uint32_t>(ToFloat32(want))) << line;
    }
  }
}

TEST(GCodeNumbers, DecimalAndIntegerTexts) {
  struct Dec {
    const char* text;
    bool ok;
    double value;
  };
  const Dec decimals[] = {
      {"0", true, 0},      {"-1.5", true, -1.5}, {"+2", true, 2},    {".25", true, 0.25},
      {"10.", true, 10},   {"-.5", true, -0.5},  {"0.1", true, 0.1}, {"123456.789", true, 123456.789},
      {"", false, 0},      {"-", false, 0},      {".", false, 0},    {"1-2", false, 0},
      {"1.2.3", false, 0}, {"+-1", false, 0},    {"1e5", false, 0},  {" 1", false, 0},
  };
  for (const auto& d : decimals) {
    double v = 99;
    EXPECT_EQ(ParseDecimal(d.text, &v), d.ok) << d.text;
    EXPECT_DOUBLE_EQ(v, d.ok ? d.value : 99) << d.text;
  }
  struct Int {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Int ints[] = {
      {"0", true, 0},
      {"-12", true, -12},
      {"+7", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"1.5", false, 0},
      {"12a", false, 0},
  };
  for (const auto& i : ints) {
    int32_t v = 99;
    EXPECT_EQ(DigitsToInt(i.text, &v), i.ok) << i.text;
    EXPECT_EQ(v, i.ok ? i.value : 99) << i.text;
  }
}

// A garbled number fails its block, which is then known as garbled: the
// simulation and the machine's run skip it whole. The error reaches the
// operator from the parser only with the syntax check on, as every other.
TEST(GCodeLexer, GarbledNumbersFailTheirBlock) {
  for (bool check : {false, true}) {
    for (const garbled::GCodeCase& c : garbled::kGCode) {
      SCOPED_TRACE(std::string(c.line) + (check ? ", check on" : ", check off"));
      CaptureSink sink;
      CGCodeParser p;
      p.SetSettings({.checkSyntax = check, .arcIjkIncremental = true});
      p.Reset();
      p.SetLineNumber(2);
      const std::string line = WithLineEnd(c.line);
      GCodeBlock b;
      EXPECT_FALSE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
      EXPECT_TRUE(p.Garbled());
      EXPECT_EQ(p.LastError(), c.error);
      EXPECT_EQ(sink.messages.size(), check ? 1u : 0u);
      // The next block is no longer garbled.
      const std::string next = "G1X1\r\n";
      EXPECT_TRUE(p.ParseBlock(next.data(), static_cast<int>(next.size()), &b));
      EXPECT_FALSE(p.Garbled());
    }
  }
}

// Every other failure is no garbled number: a word without a number, a
// character that is no word (also right after a number), a program number
// that does not scan.
TEST(GCodeLexer, OtherFailuresAreNoGarbledNumbers) {
  const std::pair<std::string_view, int> cases[] = {
      {"G1XY5", 117},        {"G1X", 117},    {"G1Y5X", 117},  {"GX5", 118},
      {"G1X5;comment", 115}, {"G1X5\t", 115}, {"G1X5&", 115},  {"G1X5 e30\r\n", 115},
      {"G1X1(c)E5", 115},    {"X5G1", 104},   {"G1G0X1", 105}, {"G4", 116},
  };
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(text);
    CGCodeParser p;
    p.Reset();
    const std::string line = WithLineEnd(text);
    GCodeBlock b;
    EXPECT_FALSE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
    EXPECT_EQ(p.LastError(), error);
    EXPECT_FALSE(p.Garbled());
  }
  // "O-" fails to scan, and the block goes on: it parses.
  CGCodeParser p;
  p.Reset();
  const std::string line = "O-X5\r\n";
  GCodeBlock b;
  EXPECT_TRUE(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b));
  EXPECT_FALSE(p.Garbled());
}

// Numbers in every valid form read as written; a ";" or a tab after them
// fails the block, which is no garbled one.
TEST(GCodeLexer, ValidNumberFormsReadAsWritten) {
  for (const garbled::ValidCase& c : garbled::kValid) {
    SCOPED_TRACE(c.line);
    CGCodeParser p;
    p.Reset();
    const std::string line = WithLineEnd(c.line);
    GCodeBlock b;
    EXPECT_EQ(p.ParseBlock(line.data(), static_cast<int>(line.size()), &b), c.passesTheCheck);
    EXPECT_FALSE(p.Garbled());
    EXPECT_TRUE(b.hasX);
    EXPECT_FLOAT_EQ(b.x, static_cast<float>(c.x));
    if (b.hasY) EXPECT_FLOAT_EQ(b.y, static_cast<float>(c.y));
  }
}

// A skipped block leaves the parser's own state as it found it: the G992
// shift, the last R and the tool numbering.
TEST(GCodeLexer, AGarbledBlockChangesNothingOfTheParser) {
  CGCodeParser p;
  p.Reset();
  auto parse = [&p](const char* text) {
    const std::string line = WithLineEnd(text);
    GCodeBlock b;
    const bool ok = p.ParseBlock(line.data(), static_cast<int>(line.size()), &b);
    return std::pair{ok, b};
  };
  ASSERT_TRUE(parse("G992I1J2K3").first);
  ASSERT_TRUE(parse("R4").first);
  EXPECT_FALSE(parse("G992I5J6K7e1").first);
  EXPECT_FALSE(parse("R9X1e30").first);
  EXPECT_FALSE(parse("T0X1.2.3").first);
  EXPECT_EQ(p.G992Sums()[0], 1);
  EXPECT_EQ(p.G992Sums()[1], 2);
  EXPECT_EQ(p.G992Sums()[2], 3);
  EXPECT_EQ(p.LastR(), 4);
  EXPECT_EQ(parse("T1").second.t, 1);  // still numbered as written
  // A failure that is no garbled number keeps what the words before it did.
  EXPECT_FALSE(parse("G992I1;").first);
  EXPECT_EQ(p.G992Sums()[0], 2);
}

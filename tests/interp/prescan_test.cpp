// The pre-scans of program loading: breakpoint index, tool list, program
// size and preview of text programs and of the four ENG variants, on
// programs the tests write.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/langstr.h"
#include "interp/prescan.h"
#include "interp/progerror.h"
#include "interp/programstats.h"
#include "interp/programtype.h"
#include "platform/system/files.h"
#include "tests/interp/eng_arccases.h"
#include "tests/interp/eng_testutil.h"
#include "tests/interp/progerror_testsink.h"

namespace {

constexpr float kSpindle = 24000, kFeed = 3000;
const char* const kIndex = "\\brkfile.ini";

struct ScanOutcome {
  bool ok = false;
  PrescanResult result;
  std::vector<BreakpointRecord> records;
};

class Prescan : public ::testing::Test {
 protected:
  void SetUp() override {
    PrescanSettings s;
    s.defaultSpindle_rpm = kSpindle;
    s.defaultFeed_mm_min = kFeed;
    s.password = engt::kPassword;
    scan.SetSettings(s);
  }
  std::string Put(const std::string& text, const std::string& name = "prog.nc") {
    std::ofstream(root.host("\\" + name), std::ios::binary) << text;
    return "\\" + name;
  }
  ScanOutcome Run(int type, const std::string& path) {
    ScanOutcome o;
    CBreakFileWriter w;
    w.Create(kIndex);
    o.ok = scan.Scan(type, path, w, &o.result);
    if (!o.ok) return o;
    EXPECT_TRUE(w.Commit());
    EXPECT_TRUE(ReadBreakFile(kIndex, &o.records)) << "the index carries a matching trailer";
    return o;
  }
  void SetMultiTool(bool on) {
    PrescanSettings s = scan.Settings();
    s.multiTool = on;
    scan.SetSettings(s);
  }

  TempCeRoot root;
  CaptureSink sink;
  CProgramPrescan scan;
};

BreakpointRecord Rec(int kind, int index, int line, int tool, int motion, int offset, int incremental, int plane,
                     float i, float j, float k, float x, float y, float z, int wcs, float s, float f) {
  return BreakpointRecord{kind, index, line, tool, motion, offset, incremental, plane, i, j, k, x, y, z, wcs, s, f};
}

void ExpectRecord(const BreakpointRecord& got, const BreakpointRecord& want, const char* what) {
  EXPECT_EQ(got.kind, want.kind) << what;
  EXPECT_EQ(got.index, want.index) << what;
  EXPECT_EQ(got.line, want.line) << what;
  EXPECT_EQ(got.tool, want.tool) << what;
  EXPECT_EQ(got.motionCode, want.motionCode) << what;
  EXPECT_EQ(got.fileOffset, want.fileOffset) << what;
  EXPECT_EQ(got.incremental, want.incremental) << what;
  EXPECT_EQ(got.plane, want.plane) << what;
  EXPECT_FLOAT_EQ(got.i, want.i) << what;
  EXPECT_FLOAT_EQ(got.j, want.j) << what;
  EXPECT_FLOAT_EQ(got.k, want.k) << what;
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
  EXPECT_FLOAT_EQ(got.z, want.z) << what;
  EXPECT_EQ(got.wcs, want.wcs) << what;
  EXPECT_FLOAT_EQ(got.s, want.s) << what;
  EXPECT_FLOAT_EQ(got.f, want.f) << what;
}

struct Tool {
  const char* text;
  int tool;
  int line;
};
void ExpectTools(const std::vector<ToolIndexEntry>& got, const std::vector<Tool>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_STREQ(got[i].text, want[i].text) << what << " entry " << i;
    EXPECT_EQ(got[i].tool, want[i].tool) << what << " entry " << i;
    EXPECT_EQ(got[i].line, want[i].line) << what << " entry " << i;
  }
}

}  // namespace

TEST_F(Prescan, TextProgramIndexToolListAndFilesFieldByField) {
  const std::string program =
      "%\n"
      "G90 G54 G17\n"
      "T1 M6\n"
      "G0 X10 Y-5.5 Z2\n"
      "(T5 G91 X99 Y7 S1 F1) G1 Z-1 F300 S12000\n"
      "G992 I5\n"
      "I2.5\n"
      "G1 X+1.5 J4\n"
      "G19 G56 T0\n"
      "T2 G91 X-3\n"
      "(a comment the line ends T7 X5\n"
      "T4\n";
  const auto path = Put(program);
  auto o = Run(1, path);
  ASSERT_TRUE(o.ok);
  ASSERT_EQ(o.records.size(), 2u) << "a short program: the first and the last record";
  ExpectRecord(o.records[0], Rec(0, 0, 0, -1, 0, 0, 0, 23, 0, 0, 0, 0, 0, 0, 54, kSpindle, kFeed), "first");
  // The last record stands before the extra CR LF line the reader hands on
  // after a final line feed; comments hold no words; X+1.5 leaves X empty.
  ExpectRecord(
      o.records[1],
      Rec(0, 0, 12, 5, 1, static_cast<int>(program.size()), 1, 19, 7.5f, 0, 0, -3, -5.5f, -1, 56, 12000, 300),
      "last");
  ExpectTools(o.result.tools, {{"1", 1, 2}, {"0", 1, 8}, {"2", 3, 9}, {"4", 5, 11}}, "tools");
  EXPECT_EQ(o.result.lines, 13);
  ASSERT_EQ(o.result.preview.size(), 12u);
  EXPECT_EQ(o.result.preview[3], "G0 X10 Y-5.5 Z2\n");

  // The tool list file as the loader writes it, read back field by field.
  ASSERT_TRUE(WriteToolIndexFile("\\ToolIndexNum.ini", o.result.tools));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(plat::ReadWholeFile("\\ToolIndexNum.ini", &bytes));
  ASSERT_EQ(bytes.size(), 1 + 4 * 48 + 7u);
  EXPECT_EQ(bytes[0], 4);
  int32_t tool, line;
  std::memcpy(&tool, &bytes[1 + 2 * 48 + 40], 4);
  std::memcpy(&line, &bytes[1 + 2 * 48 + 44], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[1 + 2 * 48])), "2");
  EXPECT_EQ(tool, 3);
  EXPECT_EQ(line, 9);
  // The brkfile.ini bytes: records and the trailer, nothing else; every byte
  // of a record is a field (no padding left to chance).
  ASSERT_TRUE(plat::ReadWholeFile(kIndex, &bytes));
  ASSERT_EQ(bytes.size(), 2 * 68 + 7u);
  EXPECT_EQ(bytes[bytes.size() - 3], '8');
  int32_t wcs;
  std::memcpy(&wcs, &bytes[68 + 56], 4);
  EXPECT_EQ(wcs, 56);
}

TEST_F(Prescan, WordRulesOnTheLastRecordAndToolList) {
  struct Case {
    const char* what;
    const char* program;
    bool multiTool;
    std::vector<Tool> tools;
    int tool, incremental;
    float i, s;
  } cases[] = {
      {"numbered from 0", "T0\nT1\nT2\n", false, {{"0", 1, 0}, {"1", 2, 1}, {"2", 3, 2}}, 3, 0, 0, kSpindle},
      {"T0 later", "T1\nT0\nT1\n", false, {{"1", 1, 0}, {"0", 1, 1}, {"1", 2, 2}}, 2, 0, 0, kSpindle},
      {"no T word", "G1X1\n", false, {{"", 1, 0}}, -1, 0, 0, kSpindle},
      {"multi-tool marks", "G90\nT3\n", true, {{"3", 3, 1}}, 3, 1, 0, kSpindle},
      {"G992 then I", "G992\nI5\n", false, {{"", 1, 0}}, -1, 0, 5, kSpindle},
      {"G1 between", "G992\nG1\nI5\n", false, {{"", 1, 0}}, -1, 0, 0, kSpindle},
      {"S with a minus", "S-100\n", false, {{"", 1, 0}}, -1, 0, 0, 0},
      {"lower case", "g91\nt4\ns500\n", false, {{"4", 4, 1}}, 4, 1, 0, 500},
  };
  for (const auto& c : cases) {
    SetMultiTool(c.multiTool);
    auto o = Run(0, Put(c.program));
    ASSERT_TRUE(o.ok) << c.what;
    ExpectTools(o.result.tools, c.tools, c.what);
    const auto& last = o.records.back();
    EXPECT_EQ(last.tool, c.tool) << c.what;
    EXPECT_EQ(last.incremental, c.incremental) << c.what;
    EXPECT_FLOAT_EQ(last.i, c.i) << c.what;
    EXPECT_FLOAT_EQ(last.s, c.s) << c.what;
  }
}

TEST_F(Prescan, TwelveToolCallsListTenAndTheRecordFollowsAll) {
  std::string program;
  for (int t = 1; t <= 12; ++t) {
    program += 'T';
    program += std::to_string(t);
    program += '\n';
  }
  auto o = Run(0, Put(program));
  ASSERT_TRUE(o.ok);
  ASSERT_EQ(o.result.tools.size(), 10u);
  EXPECT_EQ(o.result.tools[9].tool, 10);
  EXPECT_EQ(o.records.back().tool, 12) << "the record holds the tool in use, beyond the list's ten";
}

TEST(PrescanLineScanner, WordsReadTheSameAnywhereInTheLineBuffer) {
  // The words moved along the reader's line buffer behind a comment, up to
  // its very end, with digits left in the buffer behind the line (a line
  // shorter than the one before leaves such bytes): the same record each
  // time. Numbers longer than the ten characters kept come out cut.
  struct Words {
    const char* text;
    float x, y, z, s, f, i, j;
  } const cases[] = {
      {"G91G992I4J-1.5X12.5Y-3Z7.25S100F200T3", 12.5f, -3, 7.25f, 100, 200, 4, -1.5f},
      {"g91g992i4j-1.5x-12345678901234567.5y.5z7s1234567890123f200.25t3", -123456789.0f, 0.5f, 7, 1234567890.0f,
       200.25f, 4, -1.5f},
  };
  for (const auto& c : cases) {
    const std::string words = c.text;
    const int longest = CGCodeParser::kLineBufferSize - 1 - static_cast<int>(words.size()) - 1;
    for (int pad = 0; pad <= longest; ++pad) {
      char line[CGCodeParser::kLineBufferSize];
      std::memset(line, '7', sizeof line);
      const std::string before = pad == 1 ? "M" : pad > 1 ? "(" + std::string(pad - 2, 'c') + ")" : "";
      // Every other line without its line feed: then the last word ends
      // the text, and the digits behind it are not the word's.
      const bool lineFeed = pad % 2 == 0;
      const std::string text = before + words + (lineFeed ? "\n" : "");
      std::memcpy(line, text.data(), text.size());
      CPrescanLineScanner scan(kSpindle, kFeed, false);
      scan.ScanLine(line, static_cast<int>(text.size()));
      const BreakpointRecord r = scan.Record(1, 0);
      const std::string what = words + " after " + std::to_string(pad);
      EXPECT_EQ(scan.LineFeeds(), lineFeed ? 1 : 0) << what;
      EXPECT_EQ(r.incremental, 1) << what;
      EXPECT_EQ(r.tool, 3) << what;
      ASSERT_EQ(scan.Tools().size(), 1u) << what;
      EXPECT_STREQ(scan.Tools()[0].text, "3") << what;
      const float got[] = {r.x, r.y, r.z, r.s, r.f, r.i, r.j};
      const float want[] = {c.x, c.y, c.z, c.s, c.f, c.i, c.j};
      for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(got[k], want[k]) << what << " field " << k;
    }
  }
}

TEST(PrescanLineScanner, GWordsOfOneDigitReadAlikeInPlace) {
  // A G word with one digit and nothing more only sets the motion, which
  // the in-place scan takes from the last such word; every other G word
  // (more digits, spaces among them, a G992 shift) is read in turn. Each
  // program, its lines taken where they lie and with either width of word
  // masks, ends in the state the reader's lines give, and so does its
  // every line ahead of a long stretch that has no G word at all.
  const char* const programs[] = {
      "G1 X1\nG2 7X3\n",    "G1 X1\nG1 7X3\n",  "G1 X1\nG1  X3\n",  "G0\nG 1X2\n",         "G3\nG01X2\n",
      "G2\nG1 0X2\n",       "G1\ng3\nG4\n",     "G2\nG9 \n",        "G2\nG17G1\n",         "G1\nG18\n",
      "G0\nG90G3 G91\n",    "G3\nG1X1 G2 Y1\n", "G1X1\nG992I2J3\n", "G992I1\nG1 I2\n",     "G992I1\nG3 G992I3\n",
      "G1(G2)\nG3 (c)G0\n", "G2 T1 G1\n",       "G55G2\nG1G59\n",   "G1\nG 9 9 2I5\nJ1\n", "G3\nG1\n(\nG2\n",
  };
  for (const bool wide : {true, false}) {
    CPrescanLineScanner::SetWideMasks(wide);
    for (const char* text : programs) {
      std::string stretch;
      while (stretch.size() < 5000) stretch += "M5\n";
      for (const std::string& program : {std::string(text), std::string(text) + stretch}) {
        const std::string what = std::string(wide ? "wide " : "narrow ") + text;
        std::vector<char> buffer(program.begin(), program.end());
        buffer.resize(buffer.size() + CGCodeParser::kReadPadding, '7');
        CPrescanLineScanner got(kSpindle, kFeed, false), want(kSpindle, kFeed, false);
        int bytes = 0;
        const int length = static_cast<int>(program.size());
        EXPECT_EQ(got.ScanLines(buffer.data(), length, static_cast<int>(buffer.size()), 1 << 20, &bytes),
                  std::count(program.begin(), program.end(), '\n'))
            << what;
        EXPECT_EQ(bytes, length) << what;
        size_t start = 0;
        for (size_t end; (end = program.find('\n', start)) != std::string::npos; start = end + 1) {
          char line[CGCodeParser::kLineBufferSize] = {};
          const std::string piece = program.substr(start, std::min<size_t>(end + 1 - start, 200));
          std::string kept;
          for (char c : piece)
            if (c != ' ') kept += c;
          std::memcpy(line, kept.data(), kept.size());
          want.ScanLine(line, static_cast<int>(kept.size()));
        }
        const BreakpointRecord a = got.Record(1, 2), b = want.Record(1, 2);
        EXPECT_EQ(a.motionCode, b.motionCode) << what;
        EXPECT_EQ(a.plane, b.plane) << what;
        EXPECT_EQ(a.wcs, b.wcs) << what;
        EXPECT_EQ(a.incremental, b.incremental) << what;
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << what;
      }
    }
  }
  CPrescanLineScanner::SetWideMasks(true);
}

// The programs of the in-place scan's differential test. Mixed: what the
// reader changes or stops at: spaces inside numbers and after letters,
// comments (closed, open to the line end, holding letters), G992 shifts,
// tool calls, carriage returns, 0 bytes and signs next to the letters, lines
// around the longest uncut length and longer than a scan window, over more
// than one read chunk. Plain: lines as programs have them, no comments, the
// S and F words rare, G words written every way whose value is a single
// digit or nearly so, now and then a long line or a G992 shift; taken many
// lines a step, so that a step spans scan windows and the last X, Y, Z, S
// and F words lie far back.
struct InPlaceShape {
  const char* name;
  bool mixed;
  bool wideMasks;
  uint32_t mostLines;  // a step's limit is 1..this
};
void PrintTo(const InPlaceShape& shape, std::ostream* os) { *os << shape.name; }

class InPlaceScan : public ::testing::TestWithParam<InPlaceShape> {
 protected:
  void TearDown() override { CPrescanLineScanner::SetWideMasks(true); }
};

std::string InPlaceProgram(bool mixed, const std::function<uint32_t(uint32_t)>& next) {
  const std::vector<std::string> mixedPieces = {
      "G1", "G 0 2",      "g3",  "G992", "G 9 9 2", "G91", "G90", "G55", "G18",  "G", "T3",   "T 1 2", "t0", "T",
      "X",  "Y",          "Z",   "S",    "F",       "I",   "J",   "K",   "x",    "f", "M3",   "N10",   "R",  "(",
      ")",  "(a X1 G91)", "(T7", "\r",   "[",       "_",   "`",   "{",   "\x7f", "@", "\xc6", "\xff"};
  const std::vector<std::string> plainPieces = {
      "G0",  "G1",  "G1 ", "G1  ", "G2 ", "g3", "G4", "G9 ", "G01", "G1 7", "G 1", "G1 0", "G0 ", "G17", "G90",
      "G91", "G54", "X",   "Y",    "Z",   "x",  "y",  "z",   "I",   "J",    "M3",  "N10",  "R",   "A",   "g"};
  const std::vector<std::string>& pieces = mixed ? mixedPieces : plainPieces;
  std::string program;
  if (mixed) {
    // Lines without spaces of 296..299 characters ending in "X12": the
    // reader cuts the longest, so its last digit is lost; and lines past a
    // window.
    for (const size_t length : {296, 297, 298, 299, 511, 512, 513, 700, 2047, 2048, 2049, 2100})
      program += std::string(length - 3, 'N') + "X12\n";
  }
  while (program.size() < CGCodeParser::kReadChunkSize * 3 + 60000) {
    std::string line;
    const uint32_t shape = next(mixed ? 40 : 150);
    if (!mixed && shape == 0) {
      const uint32_t rare = next(3);
      line = rare == 0 ? "G992I1J-2" : rare == 1 ? "T" + std::to_string(next(3)) : "S1" + std::to_string(next(999));
    } else {
      const size_t length = shape == 0   ? 290 + next(14)
                            : shape == 1 ? (mixed ? 500 + next(200) : 200 + next(90))
                                         : (mixed ? next(70) : 8 + next(40));
      while (line.size() < length) {
        const uint32_t k = next(10);
        if (k < 4)
          line += pieces[next(static_cast<uint32_t>(pieces.size()))];
        else if (k < 9 || !mixed)
          line += "0123456789.-  "[next(mixed ? 14 : 12)];
        else
          line += next(2) ? ' ' : '\0';
      }
      line.resize(length);
      if (!mixed && next(50) == 0) line += "F" + std::to_string(next(3000));
    }
    program += line + "\n";
  }
  return program + "G1X7";  // the last line without its line feed
}

TEST(InPlaceScanTail, AWordAcrossTheLastMaskStepOfTheTextCounts) {
  // The last 64-byte step of the text, with fewer than 67 bytes to read:
  // "G17" starts at byte 62 and ends at 64, past the step.
  const std::string text = std::string(61, 'X') + "\nG17\n";
  ASSERT_EQ(text.size(), 66u);
  for (bool wide : {false, true}) {
    CPrescanLineScanner::SetWideMasks(wide);
    CPrescanLineScanner want(kSpindle, kFeed, true), got(kSpindle, kFeed, true);
    int bytes = 0;
    ASSERT_EQ(got.ScanLines(text.data(), static_cast<int>(text.size()), static_cast<int>(text.size()), 2, &bytes),
              2);
    for (const std::string& line : {std::string(61, 'X'), std::string("G17")}) {
      char buffer[CGCodeParser::kLineBufferSize] = {};
      std::memcpy(buffer, line.data(), line.size());
      want.ScanLine(buffer, static_cast<int>(line.size()));
    }
    const BreakpointRecord a = got.Record(1, 2), b = want.Record(1, 2);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << (wide ? "32-byte masks" : "16-byte masks");
  }
  CPrescanLineScanner::SetWideMasks(true);
}

TEST_P(InPlaceScan, LinesTakenWhereTheyLieScanAsTheReaderHandsThemOn) {
  // One scanner takes each line from ReadLine; the other takes whole lines
  // where they lie, as many as a changing limit allows, and the rest from
  // ReadLine. After every step both hold the same state and used the same
  // bytes.
  const InPlaceShape& shape = GetParam();
  CPrescanLineScanner::SetWideMasks(shape.wideMasks);
  TempCeRoot root;
  uint32_t seed = 7;
  const std::function<uint32_t(uint32_t)> next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  const std::string program = InPlaceProgram(shape.mixed, next);
  std::ofstream(root.host("\\prog.nc"), std::ios::binary) << program;

  CGCodeParser byLine, inPlace;
  for (CGCodeParser* p : {&byLine, &inPlace}) {
    p->Reset();
    ASSERT_EQ(p->Open("\\prog.nc"), 1);
  }
  CPrescanLineScanner want(kSpindle, kFeed, true), got(kSpindle, kFeed, true);
  int64_t wantUsed = 0, gotUsed = 0;
  int steps = 0, stepsInPlace = 0, length = 0, skipped = 0, eof = 0;
  while (!eof) {
    const int limit = next(4) == 0 ? 1 : 1 + static_cast<int>(next(shape.mostLines));
    const CGCodeParser::ReadAhead ahead = inPlace.Ahead();
    int bytes = 0;
    int lines = got.ScanLines(ahead.text, ahead.length, ahead.readable, limit, &bytes);
    if (lines > 0) {
      ASSERT_LE(lines, limit);
      inPlace.Skip(bytes);
      gotUsed += bytes;
      ++stepsInPlace;
    } else {
      ASSERT_EQ(inPlace.ReadLine(inPlace.LineBuffer(), &length, &skipped, &eof), 1);
      got.ScanLine(inPlace.LineBuffer(), length);
      gotUsed += length + skipped;
      lines = 1;
    }
    for (int k = 0; k < lines; ++k) {
      int wantEof = 0;
      ASSERT_EQ(byLine.ReadLine(byLine.LineBuffer(), &length, &skipped, &wantEof), 1);
      ASSERT_EQ(wantEof, k + 1 == lines ? eof : 0) << "step " << steps;
      want.ScanLine(byLine.LineBuffer(), length);
      wantUsed += length + skipped;
    }
    const std::string what = "step " + std::to_string(steps++);
    ASSERT_EQ(got.LineFeeds(), want.LineFeeds()) << what;
    ASSERT_EQ(gotUsed, wantUsed) << what;
    const BreakpointRecord a = got.Record(1, 2), b = want.Record(1, 2);
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << what;
    ASSERT_EQ(got.Tools().size(), want.Tools().size()) << what;
    for (size_t i = 0; i < got.Tools().size(); ++i)
      ASSERT_EQ(std::memcmp(&got.Tools()[i], &want.Tools()[i], sizeof(ToolIndexEntry)), 0) << what << " tool " << i;
  }
  // Every byte, and the CR LF the reader gives the last line.
  EXPECT_EQ(gotUsed, static_cast<int64_t>(program.size()) + 2);
  EXPECT_GT(stepsInPlace, steps / 2);
  const BreakpointRecord end = got.Record(0, 0);
  EXPECT_NE(end.i, 0.0f) << "the program holds G992 shifts";
  EXPECT_EQ(got.Tools().size(), static_cast<size_t>(kMaxToolEntries));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, InPlaceScan,
    ::testing::Values(InPlaceShape{"MixedWide", true, true, 60}, InPlaceShape{"MixedNarrow", true, false, 60},
                      InPlaceShape{"PlainWide", false, true, 3000}, InPlaceShape{"PlainNarrow", false, false, 3000}),
    [](const ::testing::TestParamInfo<InPlaceShape>& info) { return std::string(info.param.name); });

TEST_F(Prescan, RecordsEvery10002LinesWithTheirOffsets) {
  const std::string line = "G1X1Y1\n";
  std::string program;
  for (int i = 0; i < 25000; ++i) program += line;
  auto o = Run(1, Put(program));
  ASSERT_TRUE(o.ok);
  const int len = static_cast<int>(line.size());
  const int lines[] = {0, 10000, 20002, 25000};
  ASSERT_EQ(o.records.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(o.records[i].line, lines[i]) << i;
    EXPECT_EQ(o.records[i].fileOffset, lines[i] * len) << i;
    EXPECT_FLOAT_EQ(o.records[i].x, i == 0 ? 0.0f : 1.0f) << i;
  }
  EXPECT_EQ(o.result.lines, 25001);
  EXPECT_EQ(o.result.preview.size(), 50u);
}

TEST_F(Prescan, ProgramThatCannotBeReadFailsAndReports) {
  auto o = Run(0, "\\missing.nc");
  EXPECT_FALSE(o.ok);
  ASSERT_FALSE(sink.messages.empty());
  EXPECT_NE(sink.messages.back().find(LangStr(ProgramErrorStringId(kProgErrOpen))), std::string::npos);
  sink.messages.clear();
  o = Run(0, Put(""));
  EXPECT_FALSE(o.ok) << "an empty program does not load";
  EXPECT_EQ(sink.messages, std::vector<std::string>{LangStr(40449)});
}

TEST(BreakFileWriter, CommitReplacesDiscardKeeps) {
  TempCeRoot root;
  const BreakpointRecord old = InitialBreakpointRecord(1, 2);
  ASSERT_TRUE(WriteBreakFile(kIndex, {old, old, old}));
  {
    CBreakFileWriter w;
    ASSERT_TRUE(w.Create(kIndex));
    w.Add(InitialBreakpointRecord(5, 6));
  }  // never committed: the old index stays
  std::vector<BreakpointRecord> got;
  ASSERT_TRUE(ReadBreakFile(kIndex, &got));
  EXPECT_EQ(got.size(), 3u);
  CBreakFileWriter w;
  ASSERT_TRUE(w.Create(kIndex));
  for (int i = 0; i < 200; ++i) w.Add(InitialBreakpointRecord(static_cast<float>(i), 0));
  ASSERT_TRUE(w.Commit());
  ASSERT_TRUE(ReadBreakFile(kIndex, &got));
  ASSERT_EQ(got.size(), 200u);
  EXPECT_FLOAT_EQ(got[199].s, 199.0f);
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(root.dir())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1) << "the index alone: no work file beside it";
  EXPECT_TRUE(w.Create(kIndex));
  EXPECT_FALSE(w.Commit());
  EXPECT_FALSE(plat::FileExists(kIndex)) << "no records: no index, the old one gone too";
}

// ---- ENG programs -------------------------------------------------------------------------

namespace {

engw::Header51x Header51x(int tools) {
  engw::Header51x h;
  h.extent = {-1, -2, -3, 30, 40, 0};
  for (int i = 0; i < tools; ++i) h.tools.push_back("tool " + std::to_string(i + 1));
  return h;
}

void ExpectIndexLines(const std::vector<BreakpointRecord>& got, const std::vector<std::pair<int, int>>& want,
                      const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].index, want[i].first) << what << " record " << i;
    EXPECT_EQ(got[i].line, want[i].second) << what << " record " << i;
  }
}

}  // namespace

TEST_F(Prescan, Eng518BlocksAndToolList) {
  using engw::P3;
  const auto path = engt::PutProgram(
      root,
      engw::WriteEng518(Header51x(12), {{1, 0, {P3{5, 5, -1}, P3{6, 5, -1}, P3{7, 5, -1}}},
                                        {1, 2, {P3{20, 20, -1}, P3{21, 20, -1}, P3{22, 20, -1}, P3{23, 20, -1}}}}));
  auto o = Run(7, path);
  ASSERT_TRUE(o.ok);
  ExpectIndexLines(o.records, {{1, 0}, {2, 5}, {3, 11}}, "Eng518");
  EXPECT_EQ(o.result.lines, 11);
  EXPECT_EQ(o.records[1].tool, 1);
  EXPECT_EQ(o.records[2].tool, 3) << "tool of the block read last";
  for (const auto& r : o.records) {
    EXPECT_EQ(r.kind, 7);
    EXPECT_EQ(r.plane, 23);
    EXPECT_EQ(r.wcs, 54);
    EXPECT_FLOAT_EQ(r.f, kFeed);
  }
  EXPECT_EQ(o.records[2].fileOffset, static_cast<int32_t>(plat::GetFileSize(path)));
  ASSERT_EQ(o.result.tools.size(), 10u) << "at most ten of the header's twelve tools";
  EXPECT_STREQ(o.result.tools[9].text, "tool 10");
  EXPECT_EQ(o.result.tools[9].tool, 10);
  EXPECT_EQ(o.result.preview.size(), 50u);
  EXPECT_EQ(o.result.preview[0], LangStr(40815));
}

TEST_F(Prescan, Eng519BlocksCountEveryMove) {
  using engw::P3;
  engw::Bytes coded;
  engw::Line519(coded, P3{10, 0, -1});
  engw::Arc519(coded, 'S', P3{10, 10, -1}, P3{10, 5, -1});
  const auto path = engt::PutProgram(root, engw::WriteEng519(Header51x(0), {{1, 1, P3{0, 0, -1}, coded}}));
  const size_t moves = engt::WalkMoves<CEng519Reader>(path).moves.size();
  auto o = Run(8, path);
  ASSERT_TRUE(o.ok);
  ExpectIndexLines(o.records, {{1, 0}, {2, static_cast<int>(moves)}}, "Eng519");
  EXPECT_EQ(o.result.lines, static_cast<int>(moves));
  EXPECT_EQ(o.records[1].tool, 2);
  ExpectTools(o.result.tools, {{"", 1, 0}}, "a header without tools");
}

TEST_F(Prescan, Eng520CountsAsTheSegmentStreamDoes) {
  using engw::P3;
  auto line = [](float x, float y) {
    engw::Bytes r;
    engw::Rec520(r, 0x03, {x, y});
    return r;
  };
  auto join = [](std::initializer_list<engw::Bytes> parts) {
    engw::Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    const char* what;
    std::vector<engw::Block520> blocks;
    std::vector<std::pair<int, int>> index;
  } cases[] = {
      {"one block at the origin",
       {{0, 12000, 20, P3{0, 0, -1}, "a", join({line(1, 0), line(2, 0), line(3, 0), line(4, 0), line(5, 0)})}},
       {{1, 0}, {2, 6}}},
      // The second block starts where the first began, not where it ended:
      // it is apart and gets lift, traverse and plunge.
      {"back to the start",
       {{0, 12000, 20, P3{0, 0, -1}, "a", join({line(10, 0), line(10, 10)})},
        {1, 12000, 20, P3{0, 0, -1}, "b", join({line(5, 0), line(5, 5)})}},
       {{1, 0}, {2, 3}, {3, 8}}},
      {"joined blocks",
       {{0, 12000, 20, P3{0, 0, -1}, "a", join({line(10, 0)})},
        {0, 12000, 20, P3{10, 0, -1}, "b", join({line(20, 0)})},
        {0, 12000, 20, P3{40, 0, -1}, "c", {}}},
       {{1, 0}, {2, 2}, {3, 4}, {4, 4}}},
      // Within a thousandth of a millimetre a block joins; beyond it, not.
      {"joined within the tolerance",
       {{0, 12000, 20, P3{0, 0, -1}, "a", join({line(10, 0)})},
        {0, 12000, 20, P3{10.0005f, -0.0009f, -1}, "b", join({line(20, 0)})}},
       {{1, 0}, {2, 2}, {3, 4}}},
      {"apart beyond the tolerance",
       {{0, 12000, 20, P3{0, 0, -1}, "a", join({line(10, 0)})},
        {0, 12000, 20, P3{10, 0.002f, -1}, "b", join({line(20, 0)})}},
       {{1, 0}, {2, 2}, {3, 6}}},
  };
  for (const auto& c : cases) {
    engw::Header520 h;
    h.tools = {"t1", "t2"};
    const auto path = engt::PutProgram(root, engw::WriteEng520(h, c.blocks));
    auto o = Run(2, path);
    ASSERT_TRUE(o.ok) << c.what;
    ExpectIndexLines(o.records, c.index, c.what);
    EXPECT_EQ(o.result.lines, c.index.back().second) << c.what;
    // What the run follows: the segment stream's last line is the program size.
    CProgSegmentStream stream;
    ASSERT_TRUE(stream.Init(EngRunSettings{}, path, engt::kPassword)) << c.what;
    EngSegment seg;
    int last = 0;
    while (stream.NextTransformedSegment(&seg)) last = seg.line;
    EXPECT_EQ(last, o.result.lines) << c.what;
    EXPECT_EQ(o.records[0].kind, 2);
    ExpectTools(o.result.tools, {{"t1", 1, 0}, {"t2", 2, 0}}, c.what);
  }
}

TEST_F(Prescan, Eng550RecordsAtBlockEndsAndToolsFromTheText) {
  engw::Program550 p;
  p.tools = {{1, "flat"}, {2, "ball"}, {7, "vee"}};
  engw::Block550 a, b;
  a.text = "G17\r\nT3\r\nG1X1.5Y2Z-0.5\r\n(X99)\r\n";
  b.text = "G19\r\nT5\r\nG2X-4Y-6.25Z-1\r\n";
  p.blocks = {a, b};
  const auto path = engt::PutProgram(root, engw::WriteEng550(p));
  SetMultiTool(true);
  auto o = Run(6, path);
  ASSERT_TRUE(o.ok);
  ASSERT_EQ(o.records.size(), 2u);
  ExpectRecord(o.records[0], Rec(6, 1, 4, 3, 1, o.records[0].fileOffset, 1, 23, 0, 0, 0, 1.5f, 2, -0.5f, 54, 0, 0),
               "after block 1");
  ExpectRecord(
      o.records[1],
      Rec(6, 2, 7, 5, 2, static_cast<int>(plat::GetFileSize(path)), 1, 25, 0, 0, 0, -4, -6.25f, -1, 54, 0, 0),
      "after block 2");
  EXPECT_EQ(o.result.lines, 7);
  ExpectTools(o.result.tools, {{"flat", 3, 1}, {"ball", 5, 5}, {"vee", 7, 0}}, "Eng550");
}

TEST_F(Prescan, EngFailuresReportAndFail) {
  using engw::P3;
  const auto plain = engw::WriteEng518(Header51x(1), {{1, 0, {P3{1, 1, -1}, P3{2, 2, -1}}}});
  struct Case {
    const char* what;
    engw::Bytes bytes;
    std::string message;
  } cases[] = {
      {"wrong password", engw::Protect(plain, {'0', '0', '0', '0', '0', '0', '0', '0'}),
       ProgramErrorText(kProgErrPassword, 0, 0)},
      {"no path block", engw::WriteEng518(Header51x(1), {}), LangStr(40449)},
      {"cut in a block", engw::Bytes(plain.begin(), plain.end() - 5), LangStr(40360)},
  };
  for (const auto& c : cases) {
    sink.messages.clear();
    auto o = Run(7, engt::PutProgram(root, c.bytes));
    EXPECT_FALSE(o.ok) << c.what;
    ASSERT_FALSE(sink.messages.empty()) << c.what;
    EXPECT_EQ(sink.messages.back(), c.message) << c.what;
  }
  auto o = Run(7, engt::PutProgram(root, engw::Protect(plain, engt::kPassword)));
  EXPECT_TRUE(o.ok) << "the right password opens a protected program";
}

// Arcs of every radius load where they stay within travel; one that would
// reach beyond it, or a centre that is no number, fails the load as the
// run would stop there. (The Eng550 pre-scan reads its lines without
// parsing them; the reader refuses such a line when it is run.)
TEST_F(Prescan, ArcsLoadWhereTheyStayWithinTravel) {
  for (const arccases::Case& c : arccases::Cases()) {
    const std::pair<int, engw::Bytes> programs[] = {{8, arccases::Eng519(c)}, {2, arccases::Eng520(c)}};
    for (const auto& [type, bytes] : programs) {
      sink.messages.clear();
      auto o = Run(type, engt::PutProgram(root, bytes));
      EXPECT_EQ(o.ok, c.loads) << c.what << ", type " << type;
      if (c.loads) {
        EXPECT_GT(o.result.lines, 2) << c.what << ", type " << type;
      } else {
        ASSERT_FALSE(sink.messages.empty()) << c.what << ", type " << type;
        EXPECT_EQ(sink.messages.back(), LangStr(40360)) << c.what << ", type " << type;
      }
    }
  }
}

// ---- program types and statistics ------------------------------------------------------------

TEST(ProgramType, LoadMapAndEngHeader) {
  const std::pair<const char*, int> map[] = {
      {"a.ISO", 0}, {"a.nc", 1},   {"a.Cnc", 1},  {"a.u00", 0},  {"a.plt", 3}, {"a.TAP", 0},
      {"a.fan", 0}, {"a.mmg", 13}, {"a.hpgl", 4}, {"a.txt", -1}, {"nc", 1},    {"a.eng", kProgramTypeByHeader}};
  for (auto [name, type] : map) EXPECT_EQ(LoaderTypeOfExtension(ExtensionOf(name)), type) << name;
  TempCeRoot root;
  engw::Bytes b = engw::WriteEng518(Header51x(0), {});
  EXPECT_EQ(b[0x15], 3);
  EXPECT_EQ(EngVariantOfFile(engt::PutProgram(root, b)), 7);
  EXPECT_EQ(EngVariantOfFile(engt::PutProgram(root, engw::Protect(b, engt::kPassword))), 7);
  EXPECT_EQ(EngVariantOfFile(engt::PutProgram(root, engw::Bytes(40, 0))), -1);
}

TEST(ProgramStats, RangesByType) {
  EXPECT_FLOAT_EQ(CutToThousandths(12.3456f), 12.345f);
  EXPECT_EQ(CutToThousandths(-0.0005f), 0.0f);
  EXPECT_FALSE(std::signbit(CutToThousandths(-0.0005f)));
  EXPECT_FLOAT_EQ(CutToThousandths(-7.0009f), -7.0f);

  TempCeRoot root;
  const auto path = engt::PutProgram(root, engw::WriteEng518(Header51x(0), {}));
  ProgramStats s = ComputeProgramStats(7, path, engt::kPassword);
  EXPECT_EQ(s.typeName, "Eng518");
  EXPECT_FLOAT_EQ(s.min[1], -2);
  EXPECT_FLOAT_EQ(s.dif[0], 31);
  const float extent[6] = {1, 2, -3.25f, 11.5f, 12, 0};
  for (int i = 0; i < 6; ++i) g_progExtent[i] = extent[i];
  s = ComputeProgramStats(0, "\\x.iso", {});
  EXPECT_EQ(s.typeName, "Iso");
  EXPECT_FLOAT_EQ(s.dif[2], 3.25f);
  s = ComputeProgramStats(3, "\\x.plt", {});
  EXPECT_EQ(s.typeName, "");
  EXPECT_FLOAT_EQ(s.max[0], 0);
  for (auto& e : g_progExtent) e = 0;
}

// The Eng550 reader: deciphering, decompression in slices, text lines, the
// line scan and the line parser.

#include <gtest/gtest.h>

#include "tests/interp/eng550_words.h"
#include "tests/interp/eng_testutil.h"

namespace {

// Writes Eng550 programs from plain G-code text and checks that CEng550Reader gives the same
// lines, scan results and moves back, whatever cipher, compression or protection lies between.
// Walk550 runs a whole program; its last argument chooses between reading lines only and parsing
// them into moves as well. Tests that need the state after a particular line call OpenProgram,
// ReadBlock and NextLine themselves. NextLine can be called before the block is fully decoded,
// while GetText shows just what has been decoded so far.
std::vector<std::string> SampleLines(int count, int seed) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    // The longest line, such as G1X499.999Y-299.99Z-0.92F1200, has 29 characters and so stays
    // below the 100 at which the reader splits a line. The seed shifts X, so blocks with different
    // seeds hold different text and a swapped order would show.
    char buf[120];
    std::snprintf(buf, sizeof buf, "G1X%d.%03dY-%d.%02dZ-0.%d2F1200", (i * 7 + seed) % 500, i % 1000, i % 300,
                  (i * 3) % 100, i % 10);
    lines.push_back(buf);
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines, const char* end = "\r\n") {
  std::string t;
  // The last line gets an ending too, so texts joined from several blocks never run into each
  // other.
  for (const auto& l : lines) t += l + end;
  return t;
}

engw::Block550 Block(const std::string& text, uint16_t method, uint16_t keyLength, uint16_t chunk, uint16_t gap) {
  engw::Block550 b;
  b.text = text;
  b.method = method;
  b.keyLength = keyLength;
  b.chunk = chunk;
  b.gap = gap;
  // All 32 bytes are filled whatever the key length. Values wrap at 256: i = 20 with method 5
  // gives 265, stored as 9.
  for (int i = 0; i < 32; ++i) b.key[i] = uint8_t(i * 13 + method);
  return b;
}

TEST(Eng550, BlocksOfEveryCipherFormReadBack) {
  TempCeRoot root;
  engw::Program550 p;
  p.tools = {{3, "flat end mill 3"}, {7, "ball nose"}};
  std::vector<std::string> all;
  struct Form {
    uint16_t method, keyLength, chunk, gap;
    int lines;
  };
  const Form forms[] = {
      {5, 32, 64, 32, 40},    {6, 24, 16, 0, 30},  {7, 16, 100, 7, 25},  // chunk not a multiple of 16
      {8, 32, 4096, 0, 3000}, {9, 16, 48, 16, 20}, {5, 8, 64, 0, 10},    // key length 8: stored plain
      {6, 32, 0, 0, 5},                                                  // chunk 0: nothing enciphered
  };
  int seed = 0;
  for (const auto& f : forms) {
    const auto lines = SampleLines(f.lines, seed++);
    all.insert(all.end(), lines.begin(), lines.end());
    p.blocks.push_back(Block(Join(lines), f.method, f.keyLength, f.chunk, f.gap));
  }
  p.blocks[2].props = eng::kLzmaPropsKeep;
  // The LZMA property byte is (pb * 5 + lp) * 9 + lc, so pb 2, lp 0 and lc 1 give 91.
  p.blocks[4].props = 2 * 45 + 1;  // lc 1, pb 2
  for (bool protect : {false, true}) {
    auto bytes = engw::WriteEng550(p);
    if (protect) bytes = engw::Protect(bytes, engt::kPassword);
    CEng550Reader r;
    const auto pass = engt::Walk550(r, engt::PutProgram(root, bytes), false);
    EXPECT_EQ(pass.error, kEngNoError);
    // One comparison covers both the content of each block and the order of the blocks.
    EXPECT_EQ(pass.lines, all) << (protect ? "protected" : "plain");
    EXPECT_TRUE(r.IsFinished());
    // Progress counts the blocks' stored data, not the header.
    EXPECT_GT(r.ScanProgress(), 0.6f);
    EXPECT_LE(r.ScanProgress(), 1.0f);
    EXPECT_EQ(r.GetToolCount(), 2);
    // Tools are looked up by their place in the table, not by their number: place 1 holds tool 7.
    EXPECT_EQ(r.GetToolNumber(1), 7);
    EngToolInfo info;
    ASSERT_TRUE(r.GetToolInfo(0, &info));
    EXPECT_STREQ(reinterpret_cast<const char*>(info.text.data()), "flat end mill 3");
    EXPECT_FALSE(r.GetToolInfo(2, &info));
  }
}

TEST(Eng550, LinesLongerThanTheBufferAndBareLineFeeds) {
  TempCeRoot root;
  engw::Program550 p;
  const std::string longLine(130, 'X');
  // The text mixes both line endings and stops without one, so the last line must be handed on at
  // the end of the data.
  p.blocks.push_back(Block(longLine + "\r\nG0X1\nG0X2\r\nG0X3", 5, 32, 64, 0));
  const auto pass = engt::Walk550(engt::PutProgram(root, engw::WriteEng550(p)), false);
  EXPECT_EQ(pass.error, kEngNoError);
  const std::vector<std::string> want = {std::string(100, 'X'), std::string(30, 'X'), "G0X1", "G0X2", "G0X3"};
  EXPECT_EQ(pass.lines, want);
}

TEST(Eng550, SwapAfterPointAndConversionText) {
  TempCeRoot root;
  engw::Program550 p;
  p.swapFirst = '2';
  p.swapSecond = '7';
  p.blocks.push_back(Block("X1.2Y3.7Z0.27\r\n", 7, 16, 16, 0));
  const auto path = engt::PutProgram(root, engw::WriteEng550(p));
  const auto pass = engt::Walk550(path, false);
  ASSERT_EQ(pass.lines.size(), 1u);
  EXPECT_EQ(pass.lines[0], "X1.2Y3.7Z0.27");

  // The converter takes the block's text whole, swap undone.
  CEng550Reader r;
  ASSERT_EQ(engt::OpenProgram(r, path), kEngNoError);
  // ReadBlock may leave the block partly decoded. The text has to be complete before the swap is
  // undone, or the part decoded later would miss it.
  ASSERT_TRUE(r.ReadBlock());
  while (!r.IsBlockDecoded()) ASSERT_TRUE(r.ResumeDecode());
  EXPECT_NE(r.GetText(), "X1.2Y3.7Z0.27\r\n") << "stored swapped";
  r.SwapAfterPoint();
  EXPECT_EQ(r.GetText(), "X1.2Y3.7Z0.27\r\n");
}

TEST(Eng550, LineScanFindsMotionPlaneAndToolWords) {
  TempCeRoot root;
  engw::Program550 p;
  std::string text = "G17G0X0(T99 in a comment)\r\nT1M6\r\nG18G2X1Z1I1K0\r\n";
  for (int t = 2; t <= 12; ++t) text.append("T").append(std::to_string(t)).append("\r\n");
  text += "G1G19X5\r\n";
  p.blocks.push_back(Block(text, 8, 32, 32, 32));
  CEng550Reader r;
  const auto pass = engt::Walk550(r, engt::PutProgram(root, engw::WriteEng550(p)), false);
  EXPECT_EQ(pass.error, kEngNoError);
  EXPECT_EQ(r.GetScanMotion(), 1);
  EXPECT_EQ(r.GetScanPlane(), kPlaneYZ);
  // T11 and T12 come after the ten recorded words but still update the last tool.
  EXPECT_EQ(r.GetLastT(), 12);
  const auto& words = r.GetToolWords();
  ASSERT_EQ(words.size(), 10u) << "at most ten recorded";
  EXPECT_EQ(words[0], std::make_pair(1, 1));
  EXPECT_EQ(words[1], std::make_pair(2, 3));
  EXPECT_EQ(words[9], std::make_pair(10, 11));
}

TEST(Eng550, ParsesLinesIntoMoves) {
  TempCeRoot root;
  struct Case {
    const char* name;
    std::string text;
    int error;
    int32_t kind;
    double x, y, z;
  };
  // Kind and position are those after the last line. In the first case G91 makes X1.5 a step from
  // X2, hence 3.5. Rows that expect an error leave the remaining columns unused.
  const Case cases[] = {
      {"incremental after absolute", "G0X2.0\r\nG91X1.5\r\n", kEngNoError, 0, 3.5, 0, 0},
      {"lower case words", "g1 x-1.25 y.5 z-.75 f300\r\n", kEngNoError, 1, -1.25, 0.5, -0.75},
      {"before any motion", "X4\r\n", kEngNoError, kMoveNone, 4, 0, 0},
      {"ZX arc", "G18G3X1Z-1I1K0\r\n", kEngNoError, kMoveArcCcwZX, 1, 0, -1},
      {"comment hides words", "G1X1(Y9)\r\n", kEngNoError, 1, 1, 0, 0},
      {"program number line", "O1234\r\nG1X1\r\n", kEngNoError, 1, 1, 0, 0},
      {"tool beyond the limit", "T16\r\n", kEngErrToolRange, 0, 0, 0, 0},
      {"M above 99", "M100\r\n", kEngErrMCode, 0, 0, 0, 0},
      {"negative S", "S-1\r\n", kEngErrNegativeSpeed, 0, 0, 0, 0},
      {"negative F", "G1F-5\r\n", kEngErrNegativeFeed, 0, 0, 0, 0},
      {"G with a point", "G1.5\r\n", kEngErrInteger, 0, 0, 0, 0},
      {"G without digits", "GX1\r\n", kEngErrInteger, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    engw::Program550 p;
    p.blocks.push_back(Block(c.text, 9, 24, 16, 16));
    CEng550Reader r;
    const auto pass = engt::Walk550(r, engt::PutProgram(root, engw::WriteEng550(p)), true);
    EXPECT_EQ(pass.error, c.error) << c.name;
    if (c.error != kEngNoError) continue;
    // Without this stop, back() on an empty list would be undefined.
    ASSERT_FALSE(pass.kinds.empty()) << c.name;
    EXPECT_EQ(pass.kinds.back(), c.kind) << c.name;
    EXPECT_NEAR(r.GetX(), c.x, 1e-9) << c.name;
    EXPECT_NEAR(r.GetY(), c.y, 1e-9) << c.name;
    EXPECT_NEAR(r.GetZ(), c.z, 1e-9) << c.name;
  }
}

TEST(Eng550, ArcCentreAndToolNumbering) {
  TempCeRoot root;
  engw::Program550 p;
  p.blocks.push_back(Block("G2X10Y0I5J0\r\nT3\r\nT0\r\nT3\r\n", 6, 32, 64, 0));
  CEng550Reader r;
  ASSERT_EQ(engt::OpenProgram(r, engt::PutProgram(root, engw::WriteEng550(p))), kEngNoError);
  ASSERT_TRUE(r.ReadBlock());
  ASSERT_TRUE(r.NextLine(nullptr, true));
  EXPECT_EQ(r.GetKind(), kMoveArcCwXY);
  EXPECT_DOUBLE_EQ(r.GetCentreX(), 5);
  EXPECT_DOUBLE_EQ(r.GetCentreY(), 0);
  ASSERT_TRUE(r.NextLine(nullptr, true));
  // The same word T3 gives 3 here and 4 after the T0, so the result depends on the lines read
  // before and they must be parsed in order.
  EXPECT_EQ(r.GetT(), 3);
  ASSERT_TRUE(r.NextLine(nullptr, true));
  EXPECT_EQ(r.GetT(), 1) << "T0 itself gives 1";
  ASSERT_TRUE(r.NextLine(nullptr, true));
  EXPECT_EQ(r.GetT(), 4) << "after a T0, tools count from 1";
}

TEST(Eng550, DecodesInSlicesWhileLinesAreRead) {
  TempCeRoot root;
  engw::Program550 p;
  // At 27 bytes or more a line, the text exceeds 540,000 bytes, far more than the first slice, so
  // decoding is still under way when the first line is read.
  const auto lines = SampleLines(20000, 3);
  p.blocks.push_back(Block(Join(lines), 5, 32, 256, 0));
  CEng550Reader r;
  ASSERT_EQ(engt::OpenProgram(r, engt::PutProgram(root, engw::WriteEng550(p))), kEngNoError);
  ASSERT_TRUE(r.ReadBlock());
  EXPECT_LT(r.GetText().size(), 4096u) << "a block starts with a short slice";
  std::string line;
  ASSERT_TRUE(r.NextLine(&line, false));
  EXPECT_EQ(line, lines[0]);
  EXPECT_FALSE(r.IsBlockDecoded());
  // GetTextSize is the full length of the block's text, known before decoding ends.
  EXPECT_LT(r.GetText().size(), r.GetTextSize());
}

}  // namespace

// Coordinate and centre words whose number is garbled or followed at once
// by letters that begin no word are refused at their line; a word with no
// characters at all is still 0.
TEST(Eng550, GarbledNumbersAreRefusedEmptyWordsAreZero) {
  TempCeRoot root;
  for (const auto& c : eng550words::kCases) {
    engw::Program550 p;
    // The case stands between two good lines: the first shows what was handed on before an error,
    // the last that reading continues after an accepted word.
    p.blocks.push_back(
        Block(std::string(eng550words::kFirstLine) + "\r\n" + c.line + "\r\nG1X2Y2\r\n", 5, 32, 64, 32));
    CEng550Reader r;
    const auto pass = engt::Walk550(r, engt::PutProgram(root, engw::WriteEng550(p)), true);
    EXPECT_EQ(pass.error, c.error) << c.line;
    EXPECT_TRUE(pass.finite && pass.within) << c.line;
    if (c.error != kEngNoError) {
      EXPECT_EQ(pass.lines.size(), 1u) << c.line << ": the line is not handed on";
      // The refused line must leave X where the first line put it.
      EXPECT_DOUBLE_EQ(r.GetX(), 1) << c.line;
      continue;
    }
    ASSERT_EQ(pass.lines.size(), 3u) << c.line;
    // The walk has already run on to X2 Y2, so a second reader stops after the case's line to see
    // its position.
    CEng550Reader again;
    ASSERT_EQ(engt::OpenProgram(again, engt::PutProgram(root, engw::WriteEng550(p))), kEngNoError);
    ASSERT_TRUE(again.ReadBlock());
    ASSERT_TRUE(again.NextLine(nullptr, true) && again.NextLine(nullptr, true)) << c.line;
    EXPECT_DOUBLE_EQ(again.GetX(), c.x) << c.line;
    EXPECT_DOUBLE_EQ(again.GetY(), c.y) << c.line;
  }
}

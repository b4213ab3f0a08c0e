// The array program generator: the array text of a small program as golden
// text, its name and refusals, the conversion of ENG programs, and the
// converter's output buffer.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "interp/arrayprogram.h"
#include "platform/system/files.h"
#include "interp/gcodeparser.h"
#include "interp/progerror.h"
#include "tests/interp/eng550_words.h"
#include "tests/interp/eng_arccases.h"
#include "tests/interp/eng_testutil.h"
#include "tests/interp/progerror_testsink.h"

namespace {

class ArrayProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    plat::CreateDirectories("\\硬盘2\\ProcessFile");
    gen.SetPassword(engt::kPassword);
    gen.onFileAdded = [this](const std::string& name) { added.push_back(name); };
  }
  void TearDown() override { ResetDataRootForTest(); }
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(root.host(GetProcessFileDir() + name), std::ios::binary) << text;
  }
  void PutBytes(const std::string& name, const engw::Bytes& b) {
    engw::WriteHostFile(root.host(GetProcessFileDir() + name), b);
  }
  std::string Read(const std::string& name) {
    std::string s;
    plat::ReadWholeFile(GetProcessFileDir() + name, &s);
    return s;
  }
  bool Generate(const std::string& source, const char* nx, const char* ny, const char* dx, const char* dy) {
    return gen.Generate(ArrayRequest{source, nx, ny, dx, dy});
  }

  TempCeRoot root;
  CaptureSink sink;
  CArrayProgramGenerator gen;
  std::vector<std::string> added;
};

const std::string kSource = "G0X0Y0\r\nG1X10\r\nM300\r\nM30\r\n";
const std::string kCleaned = "G0X0Y0\r\nG1X10\r\nM300\r\n\r\n";

}  // namespace

TEST_F(ArrayProgram, GoldenArrayOfASmallProgram) {
  Put("PART.NC", kSource);
  ASSERT_TRUE(Generate("PART.NC", "3", "2", "50", "-30"));
  EXPECT_EQ(gen.OutputName(), "PART-3X2.nc");
  const std::string shiftX = "\r\nG992 I50.000000\r\n";
  const std::string golden = kCleaned + shiftX + kCleaned + shiftX + kCleaned +
                             "\r\nG992 I-100.000000 J-30.000000\r\n" + kCleaned + shiftX + kCleaned + shiftX +
                             kCleaned + "\r\nM30";
  EXPECT_EQ(Read("PART-3X2.nc"), golden);
  EXPECT_EQ(added, std::vector<std::string>{"PART-3X2.nc"});
  EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40622) + "PART-3X2.nc"});
  EXPECT_FALSE(plat::FileExists(GetProcessFileDir() + CArrayProgramGenerator::kTempName));

  sink.boxes.clear();
  EXPECT_FALSE(Generate("PART.NC", "3", "2", "50", "-30"));
  EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40593)}) << "a second press finds the program";
}

TEST_F(ArrayProgram, ShiftLinesKeepSignsAndSpacingTexts) {
  struct Case {
    const char *nx, *ny, *dx, *dy;
    std::vector<std::string> shifts;
  } cases[] = {
      {"1", "3", "50", "30", {"\r\nG992 J30.000000\r\n", "\r\nG992 J30.000000\r\n"}},
      {"2",
       "2",
       "-20",
       "12.5mm",
       {"\r\nG992 I-20.000000\r\n", "\r\nG992 I20.000000 J12.500000\r\n", "\r\nG992 I-20.000000\r\n"}},
  };
  for (const auto& c : cases) {
    Put("P.iso", "G1X1\r\n");
    ASSERT_TRUE(Generate("P.iso", c.nx, c.ny, c.dx, c.dy));
    std::string want = "G1X1\r\n";
    for (const auto& s : c.shifts) want += s + "G1X1\r\n";
    EXPECT_EQ(Read(gen.OutputName()), want) << c.nx << "x" << c.ny;
    plat::DeleteFile(GetProcessFileDir() + gen.OutputName());
  }
}

TEST_F(ArrayProgram, EndOfProgramOnlyInTheLast400Bytes) {
  const std::string early = "M30\r\n" + std::string(400, ';');
  Put("E.nc", early);
  ASSERT_TRUE(Generate("E.nc", "2", "1", "5", "0"));
  EXPECT_EQ(Read("E-2X1.nc"), early + "\r\nG992 I5.000000\r\n" + early)
      << "an M30 before the tail stays; no end added";
  const std::string exact = std::string(397, 'x') + "m30";
  Put("X.nc", exact);
  ASSERT_TRUE(Generate("X.nc", "1", "1", "0", "0"));
  EXPECT_EQ(Read("X-1X1.nc"), std::string(397, 'x') + "\r\nM30");
  bool removed = false;
  EXPECT_EQ(StripProgramEnd(std::string("M30M301M3") + '\0' + "0", &removed), "M301M30");
  EXPECT_TRUE(removed);
}

TEST_F(ArrayProgram, LargeSourceIsCopiedInPieces) {
  std::string big(CArrayProgramGenerator::kPieceSize + 1000, 'A');
  big.replace(big.size() - 5, 3, "M30");
  Put("BIG.nc", big);
  ASSERT_TRUE(Generate("BIG.nc", "2", "1", "1", "0"));
  std::string cleaned = big;
  cleaned.erase(cleaned.size() - 5, 3);
  EXPECT_EQ(Read("BIG-2X1.nc"), cleaned + "\r\nG992 I1.000000\r\n" + cleaned + "\r\nM30");
}

TEST_F(ArrayProgram, RefusalsAreTold) {
  Put("T.tap", "G1X1\r\n");
  Put("N.nc", "G1X1\r\n");
  struct Case {
    const char *source, *nx, *ny, *dx;
    int message;
  } cases[] = {
      {"", "1", "1", "0", 40318},
      {"N.nc", "0", "2", "0", 40626},
      {"N.nc", "", "2", "0", 40626},
      {"T.tap", "1", "1", "0", 40467},
      {"N.nc", "1", "1", "1.2.3", 40270},
      {"none.eng", "1", "1", "0", 40360},
      // Counts are bounded, spacing texts of more than 11 characters are refused.
      {"N.nc", "1001", "1", "0", 40228},
      {"N.nc", "1", "4294967297", "0", 40228},
      {"N.nc", "1", "99999999999999999999", "0", 40228},
      {"N.nc", "1", "1", "123456789.123", 40228},
      // The last copy must lie within travel.
      {"N.nc", "2", "1", "10000", 40228},
      {"N.nc", "4", "1", "-3334", 40228},
  };
  for (const auto& c : cases) {
    sink.boxes.clear();
    EXPECT_FALSE(Generate(c.source, c.nx, c.ny, c.dx, "0")) << c.source;
    EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(c.message)}) << c.source << " " << c.nx;
  }
  EXPECT_TRUE(added.empty());
}

TEST_F(ArrayProgram, EngProgramsAreConvertedToGCode) {
  using engw::P3;
  engw::Header51x h;
  PutBytes("A.eng", engw::WriteEng518(h, {{1, 0, {P3{1, 2, -0.5f}, P3{3, 2, -0.5f}}}}));
  ASSERT_TRUE(Generate("A.eng", "1", "1", "0", "0"));
  const std::string a = Read("A-1X1.nc");
  EXPECT_NE(a.find("G01X1.000Y2.000Z-0.500\r\nG01X3.000Y2.000Z-0.500\r\n"), std::string::npos) << a;
  EXPECT_EQ(a.find("I"), std::string::npos);

  engw::Bytes coded;
  engw::Arc519(coded, 'S', P3{1, 2, -0.5f}, P3{0.5f, 2, -0.5f});
  PutBytes("B.eng", engw::WriteEng519(h, {{1, 0, P3{0, 2, -0.5f}, coded}}));
  ASSERT_TRUE(Generate("B.eng", "1", "1", "0", "0"));
  const std::string b = Read("B-1X1.nc");
  EXPECT_NE(b.find("X1.000Y2.000Z-0.500I0.500J0.000K0.000\r\n"), std::string::npos) << b;

  engw::Header520 h520;
  engw::Bytes rec;
  engw::Rec520(rec, 0x03, {6, 5});
  PutBytes("C.eng",
           engw::Protect(engw::WriteEng520(h520, {{0, 12000, 20, P3{5, 5, -1}, "p", rec}}), engt::kPassword));
  ASSERT_TRUE(Generate("C.eng", "1", "1", "0", "0")) << "a protected program is read with the password";
  EXPECT_EQ(Read("C-1X1.nc"), "G00Z10.000\r\nG00X5.000Y5.000\r\nG01Z-1.000\r\nX6.000Y5.000\r\n");

  engw::Program550 p;
  engw::Block550 k;
  k.text = "G0X1.25Y2\r\nG1Z-0.75\r\n";
  p.blocks = {k, k};
  PutBytes("D.eng", engw::WriteEng550(p));
  ASSERT_TRUE(Generate("D.eng", "1", "1", "0", "0"));
  EXPECT_EQ(Read("D-1X1.nc"), k.text + k.text);
  EXPECT_FALSE(plat::FileExists(GetProcessFileDir() + CArrayProgramGenerator::kTempName));
}

TEST_F(ArrayProgram, EngCoordinatesThatAreNoNumbersAreRefused) {
  using engw::P3;
  engw::Header51x h;
  const float nan = std::nanf(""), far = 10000.0f;
  std::vector<std::pair<std::string, engw::Bytes>> sources;
  for (float v : {nan, INFINITY, far}) {
    const std::string tag = std::isnan(v) ? "nan" : std::isinf(v) ? "inf" : "far";
    sources.push_back({tag + "518.eng", engw::WriteEng518(h, {{1, 0, {P3{1, 2, -1}, P3{v, 5, -1}}}})});
    engw::Bytes coded;
    engw::Arc519(coded, 'S', P3{1, 2, -0.5f}, P3{0.5f, v, -0.5f});
    sources.push_back({tag + "519.eng", engw::WriteEng519(h, {{1, 0, P3{0, 2, -0.5f}, coded}})});
    engw::Bytes rec;
    engw::Rec520(rec, 0x03, {6, 5});
    engw::Rec520(rec, 0x07, {1, 2, v});
    sources.push_back({tag + "520.eng", engw::WriteEng520({}, {{0, 12000, 20, P3{5, 5, -1}, "p", rec}})});
    sources.push_back({tag + "520start.eng", engw::WriteEng520({}, {{0, 12000, 20, P3{v, 5, -1}, "p", {}}})});
  }
  for (const auto& [name, bytes] : sources) {
    PutBytes(name, bytes);
    sink.boxes.clear();
    sink.messages.clear();
    EXPECT_FALSE(Generate(name, "1", "1", "0", "0")) << name;
    EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40360)}) << name;
    EXPECT_EQ(sink.messages, std::vector<std::string>{ProgramErrorText(kProgErrUnrecognisedData, 0, 0)}) << name;
    EXPECT_FALSE(plat::FileExists(GetProcessFileDir() + name.substr(0, name.size() - 4) + "-1X1.nc")) << name;
  }
  EXPECT_TRUE(added.empty());
}

namespace {

// The moves the G-code reader makes of a converted text, line by line (the
// array program's reading, spaces left out); false when it refuses a line.
bool ReadAsGCode(const std::string& text, std::vector<GCodeSegment>* moves) {
  CGCodeParser reader;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line;
    for (size_t i = at; i < end; ++i)
      if (text[i] != ' ') line += text[i];
    at = end;
    GCodeBlock block;
    GCodeSegment seg;
    if (!reader.ParseBlock(line.data(), static_cast<int>(line.size()), &block)) return false;
    reader.ApplyBlock(&block, &seg);
    if (reader.LastError() != kProgErrNone) return false;
    if (seg.kind != kGCodeNoMove) moves->push_back(seg);
  }
  return true;
}

}  // namespace

// Arcs of every radius through the converters of the variants that carry
// arcs: a centre metres or a kilometre away converts, and the G-code reader
// reads the arc round that centre; one that would reach beyond travel, or a
// centre that is no number, is refused as damaged data and nothing is
// written.
TEST_F(ArrayProgram, ArcsOfEveryRadiusConvertWhereTheyStayWithinTravel) {
  int n = 0;
  for (const arccases::Case& c : arccases::Cases()) {
    SCOPED_TRACE(c.what);
    const std::pair<const char*, engw::Bytes> sources[] = {
        {"Eng519", arccases::Eng519(c)}, {"Eng520", arccases::Eng520(c)}, {"Eng550", arccases::Eng550(c)}};
    for (const auto& [variant, bytes] : sources) {
      const std::string stem = "R" + std::to_string(n++);
      PutBytes(stem + ".eng", bytes);
      sink.boxes.clear();
      sink.messages.clear();
      EXPECT_EQ(Generate(stem + ".eng", "1", "1", "0", "0"), c.loads) << variant;
      const std::string output = GetProcessFileDir() + stem + "-1X1.nc";
      if (!c.loads) {
        EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40360)}) << variant;
        // An Eng550 text is refused at the arc's line.
        const int line = std::string(variant) == "Eng550" ? 2 : 0;
        EXPECT_EQ(sink.messages, std::vector<std::string>{ProgramErrorText(kProgErrUnrecognisedData, line, 0)})
            << variant;
        EXPECT_FALSE(plat::FileExists(output)) << variant;
        continue;
      }
      std::vector<GCodeSegment> moves;
      ASSERT_TRUE(ReadAsGCode(Read(stem + "-1X1.nc"), &moves)) << variant;
      int arcs = 0;
      for (const GCodeSegment& m : moves) {
        if (!IsArcKind(m.kind)) continue;
        ++arcs;
        EXPECT_EQ(m.kind, c.ccw ? kMoveArcCcwXY : kMoveArcCwXY) << variant;
        EXPECT_NEAR(m.centreX, c.cx, 0.002 + 1e-6 * std::fabs(c.cx)) << variant;
        EXPECT_NEAR(m.centreY, c.cy, 0.002 + 1e-6 * std::fabs(c.cy)) << variant;
        EXPECT_NEAR(m.endX, c.circle ? 0 : 1000, 0.002) << variant;
      }
      EXPECT_EQ(arcs, 1) << variant;
    }
  }
}

// The array converter writes an Eng550 line only when the G-code reader
// reads it as the Eng550 reader does: garbled numbers are refused at their
// line (as the reader refuses them), and so are words without digits, which
// the G-code reader refuses.
TEST_F(ArrayProgram, Eng550LinesAreWrittenOnlyWhereBothReadersReadThemAlike) {
  int n = 0;
  for (const auto& c : eng550words::kCases) {
    const std::string text = std::string(eng550words::kFirstLine) + "\r\n" + c.line + "\r\nG1X2Y2\r\n";
    engw::Program550 p;
    engw::Block550 k;
    k.text = text;
    p.blocks = {k};
    const std::string stem = "W" + std::to_string(n++);
    PutBytes(stem + ".eng", engw::WriteEng550(p));
    sink.boxes.clear();
    sink.messages.clear();
    EXPECT_EQ(Generate(stem + ".eng", "1", "1", "0", "0"), c.converts) << c.line;
    if (c.converts) {
      EXPECT_EQ(Read(stem + "-1X1.nc"), text) << c.line;
      continue;
    }
    EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40360)}) << c.line;
    EXPECT_EQ(sink.messages, std::vector<std::string>{ProgramErrorText(kProgErrUnrecognisedData, 2, 0)}) << c.line;
    EXPECT_FALSE(plat::FileExists(GetProcessFileDir() + stem + "-1X1.nc")) << c.line;
  }
}

// What else the G-code reader would read otherwise in an Eng550 text: a
// coordinate before the first motion word (the G-code reader does not move
// there), an arc without centre words, centre words alone, codes that move
// or shift the tool (return home, coordinate shift, inch) and a line longer
// than the Eng550 reader takes, which is written as the two lines it reads.
TEST_F(ArrayProgram, Eng550TextTheGCodeReaderWouldReadOtherwise) {
  struct Case {
    const char* text;
    bool converts;
    const char* output;  // when it converts and differs from the text
  } cases[] = {
      {"X4\r\nG1X5\r\n", false, nullptr},
      {"G1X1\r\nG2X3Y0\r\n", false, nullptr},
      {"G2X1Y0I0.5J0\r\nI1J0\r\n", false, nullptr},
      {"G1X1\r\nG28X0Y0\r\n", false, nullptr},
      {"G1X1\r\nG92X0\r\n", false, nullptr},
      {"G20\r\nG1X1\r\n", false, nullptr},
      {"G1X1\r\nG4P1\r\n", false, nullptr},
      {"G1X1\r\nG992I5\r\n", false, nullptr},
      {"G90G17G21G40G49G80\r\nG0X1Y1\r\nM3S12000\r\nG2I5J0\r\nM5\r\n", true, nullptr},
      {"G91\r\nG1X0.1\r\nX0.1\r\nX0.1\r\n", true, nullptr},
      {"G1X1Y1\nG1X2Y2\r\n", true, "G1X1Y1\r\nG1X2Y2\r\n"},
  };
  std::string longLine = "G1X1";
  while (longLine.size() < 100) longLine += "Y1";  // 100 characters, then more
  const std::string longText = longLine + "X2\r\n";
  int n = 0;
  auto run = [&](const std::string& text, bool converts, const std::string& output) {
    engw::Program550 p;
    engw::Block550 k;
    k.text = text;
    p.blocks = {k};
    const std::string stem = "O" + std::to_string(n++);
    PutBytes(stem + ".eng", engw::WriteEng550(p));
    EXPECT_EQ(Generate(stem + ".eng", "1", "1", "0", "0"), converts) << text;
    if (converts) EXPECT_EQ(Read(stem + "-1X1.nc"), output) << text;
  };
  for (const Case& c : cases) run(c.text, c.converts, c.output ? c.output : c.text);
  run(longText, true, longLine + "\r\nX2\r\n");
}

// Arcs of the ZX and YZ planes are written after their plane's word, full
// circles always with their motion word (without it the G-code reader
// would take a line of centre words alone for no move).
TEST_F(ArrayProgram, ConvertedArcsCarryTheirPlaneAndMotionWords) {
  using engw::P3;
  engw::Bytes coded;
  engw::Arc519(coded, 'A', P3{2, 0, -1}, P3{1, 0, -1});  // clockwise in ZX
  engw::Arc519(coded, 'S', P3{4, 0, -1}, P3{3, 0, -1});  // clockwise in XY
  PutBytes("P.eng", engw::WriteEng519({}, {{1, 0, P3{0, 0, -1}, coded}}));
  ASSERT_TRUE(Generate("P.eng", "1", "1", "0", "0"));
  const std::string p = Read("P-1X1.nc");
  EXPECT_NE(p.find("G18\r\nG2X2.000Y0.000Z-1.000I1.000J0.000K0.000\r\nG17\r\nG2X4.000"), std::string::npos) << p;

  engw::Block520 b;
  b.start = {0, 0, -1};
  engw::Rec520(b.records, 0x20, {5, 0});
  engw::Rec520(b.records, 0x20, {5, 0});
  PutBytes("Q.eng", engw::WriteEng520({}, {b}));
  ASSERT_TRUE(Generate("Q.eng", "1", "1", "0", "0"));
  EXPECT_EQ(Read("Q-1X1.nc"), "G01Z-1.000\r\nG02I5.000J0.000K0.000\r\nG02I5.000J0.000K0.000\r\n");
}

// Path blocks of an Eng520 program that start where the tool stands (within
// a thousandth of a millimetre) go on without a move of their own; any
// other start gets a lift, a traverse and a plunge, or a plunge alone when
// only Z differs.
TEST_F(ArrayProgram, ConvertedEng520BlocksJoinWithinATolerance) {
  using engw::P3;
  struct Case {
    const char* name;
    P3 second;  // start of the second block; the first ends at (10, 0, -1)
    const char* between;
  } cases[] = {
      {"same", P3{10, 0, -1}, ""},
      {"nearx", P3{10.0005f, 0, -1}, ""},
      {"neary", P3{10, -0.0009f, -1}, ""},
      {"nearz", P3{10, 0, -1.0005f}, ""},
      {"farx", P3{10.002f, 0, -1}, "G00Z10.000\r\nG00X10.002Y0.000\r\nG01Z-1.000\r\n"},
      {"fary", P3{10, 0.002f, -1}, "G00Z10.000\r\nG00X10.000Y0.002\r\nG01Z-1.000\r\n"},
      {"farz", P3{10, 0, -2}, "G01Z-2.000\r\n"},
  };
  for (const Case& c : cases) {
    engw::Block520 a, b;
    a.start = {0, 0, -1};
    engw::Rec520(a.records, 0x03, {10, 0});
    b.start = c.second;
    engw::Rec520(b.records, 0x03, {20, 0});
    PutBytes(std::string(c.name) + ".eng", engw::WriteEng520({}, {a, b}));
    ASSERT_TRUE(Generate(std::string(c.name) + ".eng", "1", "1", "0", "0")) << c.name;
    EXPECT_EQ(Read(std::string(c.name) + "-1X1.nc"),
              std::string("G01Z-1.000\r\nX10.000Y0.000\r\n") + c.between + "X20.000Y0.000\r\n")
        << c.name;
  }
}

TEST_F(ArrayProgram, OutputBufferNeverOverrunsAndLosesNothing) {
  const std::string temp = GetProcessFileDir() + "buffer.txt";
  ASSERT_TRUE(gen.OpenTemp(temp));
  std::string all;
  const std::string piece(499, 'p');
  for (int i = 0; i < 9000; ++i) {  // more than the buffer holds
    ASSERT_TRUE(gen.AppendOutput(piece));
    all += piece;
  }
  ASSERT_TRUE(gen.AppendOutput(std::string(500, 'q')));
  all += std::string(500, 'q');
  gen.SetFinished(true);
  ASSERT_TRUE(gen.AppendOutput({}));
  gen.CloseTemp();
  std::string got;
  ASSERT_TRUE(plat::ReadWholeFile(temp, &got));
  EXPECT_EQ(got.size(), all.size());
  EXPECT_TRUE(got == all);
  EXPECT_TRUE(sink.boxes.empty());

  // A text longer than a converter line is refused whole, as a failed
  // write: nothing of it reaches the file, and the writer stops.
  for (size_t size : {size_t{501}, CArrayProgramGenerator::kBufferSize + 10}) {
    CArrayProgramGenerator other;
    sink.boxes.clear();
    ASSERT_TRUE(other.OpenTemp(temp));
    ASSERT_TRUE(other.AppendOutput("G0X1\r\n"));
    EXPECT_FALSE(other.AppendOutput(std::string(size, 'h'))) << size;
    EXPECT_FALSE(other.AppendOutput("G0X2\r\n")) << size;
    other.SetFinished(true);
    EXPECT_FALSE(other.AppendOutput({}));
    other.CloseTemp();
    ASSERT_TRUE(plat::ReadWholeFile(temp, &got));
    EXPECT_TRUE(got.empty()) << size;
    EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(40999)}) << size;
  }
}

TEST_F(ArrayProgram, OutputThatWouldNotFitTheFreeSpaceIsNeverStarted) {
  Put("F.nc", std::string(1000, 'G') + "\r\nM30\r\n");
  struct Case {
    const char *nx, *ny;
    uint64_t freeBytes;
    bool written;
  } cases[] = {
      {"10", "10", 99'000, false},             // a hundred copies of a kilobyte
      {"1000", "1000", 1'000'000'000, false},  // a gigabyte in a million copies
      {"10", "10", 200'000, true},
  };
  for (const Case& c : cases) {
    sink.boxes.clear();
    plat::SetDiskFreeSpaceHook([&](const std::string&, uint64_t* freeBytes) {
      *freeBytes = c.freeBytes;
      return true;
    });
    const std::string name = std::string("F-") + c.nx + "X" + c.ny + ".nc";
    EXPECT_EQ(Generate("F.nc", c.nx, c.ny, "10", "10"), c.written) << name;
    EXPECT_EQ(plat::FileExists(GetProcessFileDir() + name), c.written) << name;
    if (!c.written) {
      EXPECT_EQ(sink.boxes, std::vector<std::string>{LangStr(42780)}) << name;
    }
  }
  plat::SetDiskFreeSpaceHook(nullptr);
}

// Reading program files line by line, and a whole pass as the simulation
// runs it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/langstr.h"
#include "interp/gcodeparser.h"
#include "interp/progerror.h"
#include "platform/system/files.h"
#include "tests/interp/progerror_testsink.h"
#include "tests/testsupport/tempcefs.h"

using namespace std::literals;

namespace {

struct Line {
  std::string text;
  int skipped;
  int eof;
};

// Every line of a program as ReadLine gives it.
std::vector<Line> ReadAll(CGCodeParser& p, std::string_view program) {
  plat::WriteFileAtomic("\\p.nc", program);
  p.Reset();
  std::vector<Line> lines;
  if (!p.Open("\\p.nc")) return lines;
  int length = 0, skipped = 0, eof = 0;
  while (!eof) {
    if (!p.ReadLine(p.LineBuffer(), &length, &skipped, &eof)) break;
    lines.push_back({std::string(p.LineBuffer(), length), skipped, eof});
  }
  p.Close();
  return lines;
}

}  // namespace

TEST(GCodeRead, LinesSpacesAndTheLastLine) {
  TempCeRoot root;
  CGCodeParser p;
  auto lines = ReadAll(p, "G1 X 1 0\r\nY5\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "G1X10\r\n");
  EXPECT_EQ(lines[0].skipped, 3);
  EXPECT_EQ(lines[1].text, "Y5\n");
  EXPECT_EQ(lines[2].text, "\r\n");  // a file ending in a line feed: one more line
  EXPECT_EQ(lines[2].eof, 1);
  EXPECT_EQ(lines[1].eof, 0);

  lines = ReadAll(p, "G1X1\nG1X2");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].text, "G1X2\r\n");
  EXPECT_EQ(lines[1].eof, 1);
}

TEST(GCodeRead, OpenFailuresAndEmptyFiles) {
  TempCeRoot root;
  CaptureSink sink;
  const int saved = g_language;
  g_language = 1;
  CGCodeParser p;
  p.Reset();
  EXPECT_EQ(p.Open("\\missing.nc"), 0);
  EXPECT_EQ(p.LastError(), kProgErrOpen);
  plat::WriteFileAtomic("\\empty.nc", ""sv);
  EXPECT_EQ(p.Open("\\empty.nc"), 0);  // no message
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0], "Machining File Open Failure!");
  // Reading with nothing open is a read failure, not a crash.
  int length = 0, skipped = 0, eof = 0;
  EXPECT_EQ(p.ReadLine(p.LineBuffer(), &length, &skipped, &eof), 0);
  EXPECT_EQ(p.LastError(), kProgErrRead);
  EXPECT_EQ(sink.messages.back(), "Machining File Read Fail!");
  g_language = saved;
}

TEST(GCodeRead, NulBytesAndOverlongLinesLoseNothingAfterThem) {
  TempCeRoot root;
  CGCodeParser p;
  const std::string longCode = "G01" + std::string(200, ' ') + [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "X1";
    return s;
  }();
  const std::string longComment = "G1X1(" + std::string(500, 'c') + ")";
  const std::string program = "G1X1\nG1\0X2\n"s + longCode + "\n" + longComment + "\nG1X3\n";
  auto lines = ReadAll(p, program);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].text, "G1\0X2\n"s);
  EXPECT_EQ(lines[4].text, "G1X3\n");  // nothing after the NUL byte or the long lines is lost

  // The long lines fill the buffer, keep the line end, and account for
  // every byte of the file.
  for (int k : {2, 3}) {
    EXPECT_LE(lines[k].text.size(), static_cast<size_t>(CGCodeParser::kLineBufferSize)) << k;
    EXPECT_EQ(lines[k].text.back(), '\n');
  }
  EXPECT_EQ(lines[2].text.size() + lines[2].skipped, longCode.size() + 1);
  EXPECT_EQ(lines[3].text.size() + lines[3].skipped, longComment.size() + 1);

  // The lexer refuses the NUL byte and the cut code line; a cut comment is
  // only a comment.
  struct Expect {
    int line;
    bool ok;
    int error;
  };
  for (auto e : {Expect{1, false, 115}, Expect{2, false, 115}, Expect{3, true, 100}}) {
    GCodeBlock b;
    p.ClearLastError();
    EXPECT_EQ(p.ParseBlock(lines[e.line].text.data(), static_cast<int>(lines[e.line].text.size()), &b), e.ok)
        << e.line;
    EXPECT_EQ(p.LastError(), e.error) << e.line;
  }

  // A line just short of the limit is whole; at the end of the file the
  // CR LF still fits behind a cut line.
  lines = ReadAll(p, std::string(CGCodeParser::kLineBufferSize - 3, 'X'));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, std::string(CGCodeParser::kLineBufferSize - 3, 'X') + "\r\n");
  lines = ReadAll(p, std::string(1000, 'X'));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.size(), static_cast<size_t>(CGCodeParser::kLineBufferSize));
  EXPECT_EQ(lines[0].text.substr(lines[0].text.size() - 3), "\0\r\n"s);
}

TEST(GCodeRead, LinesAcrossReadChunks) {
  TempCeRoot root;
  CGCodeParser p;
  std::string program;
  int count = 0;
  while (program.size() < CGCodeParser::kReadChunkSize * 2 + 1000)
    program += "G1X" + std::to_string(count++) + "Y1\r\n";
  auto lines = ReadAll(p, program);
  ASSERT_EQ(lines.size(), static_cast<size_t>(count) + 1);
  for (int i = 0; i < count; ++i) ASSERT_EQ(lines[i].text, "G1X" + std::to_string(i) + "Y1\r\n") << i;
}

TEST(GCodeRead, SpacesAndCutsWhereverTheyFallInTheReadBuffer) {
  // Lines of every length up to past the cut, with and without spaces (runs
  // of them too), over more than one read chunk: each comes back as the
  // reader promises, spaces left out, a line too long cut with its mark, and
  // every byte of the file accounted for.
  TempCeRoot root;
  CGCodeParser p;
  constexpr int kContentMax = CGCodeParser::kLineBufferSize - 3;
  uint32_t seed = 11;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % range;
  };
  std::string program;
  std::vector<Line> want;
  std::vector<std::string> raws;  // each line as the file holds it
  while (program.size() < CGCodeParser::kReadChunkSize + 100000) {
    const uint32_t length = next(8) == 0 ? next(420) : next(60);
    const uint32_t spaces = next(3) == 0 ? 0 : next(4) == 0 ? 2 : 9;  // in ten: none, a few, many
    std::string raw, content;
    for (uint32_t k = 0; k < length; ++k) {
      const char c = next(10) < spaces ? ' ' : "G1X2.5Y-3(Z)"[next(12)];
      raw += c;
      if (c != ' ') content += c;
    }
    program += raw + "\n";
    raws.push_back(raw + "\n");
    const int size = static_cast<int>(content.size());
    Line line{content + "\n", static_cast<int>(raw.size() - content.size()), 0};
    if (size > kContentMax) {
      line.text = content.substr(0, kContentMax) + '\0' + "\n";
      line.skipped += size - kContentMax - 1;
    }
    want.push_back(line);
  }
  want.push_back({"\r\n", 0, 1});
  const auto lines = ReadAll(p, program);
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(lines[i].text, want[i].text) << "line " << i;
    ASSERT_EQ(lines[i].skipped, want[i].skipped) << "line " << i;
    ASSERT_EQ(lines[i].eof, want[i].eof) << "line " << i;
  }
  // A caller that takes every other line where it lies, up to its line
  // feed, finds each one's bytes there, and the reader goes on behind it.
  p.Reset();
  ASSERT_EQ(p.Open("\\p.nc"), 1);
  size_t takenThere = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const CGCodeParser::ReadAhead ahead = p.Ahead();
    ASSERT_GE(ahead.readable, ahead.length) << "line " << i;
    const std::string_view there(ahead.text ? ahead.text : "", static_cast<size_t>(ahead.length));
    if (i % 2 == 1 && there.find('\n') != std::string_view::npos) {
      ASSERT_EQ(there.substr(0, there.find('\n') + 1), raws[i]) << "line " << i;
      p.Skip(static_cast<int>(raws[i].size()));
      ++takenThere;
      continue;
    }
    int length = 0, skipped = 0, eof = 0;
    ASSERT_EQ(p.ReadLine(p.LineBuffer(), &length, &skipped, &eof), 1) << "line " << i;
    ASSERT_EQ(std::string(p.LineBuffer(), length), want[i].text) << "line " << i;
    ASSERT_EQ(skipped, want[i].skipped) << "line " << i;
    ASSERT_EQ(eof, want[i].eof) << "line " << i;
  }
  EXPECT_GT(takenThere, want.size() / 3);
  p.Close();
}

TEST(GCodeRead, AWholePassReportsEachErrorWithItsLine) {
  TempCeRoot root;
  CaptureSink sink;
  const int saved = g_language;
  g_language = 1;
  plat::WriteFileAtomic("\\part.nc",
                        "%\r\n"
                        "G90G17G21\r\n"
                        "G0X0Y0Z5 (\xC6\xF0\xB5\xE3)\r\n"
                        "G1Z-1F300\r\n"
                        "X5G1\r\n"
                        "G2X10Y0R5\r\n"
                        "G3X0Y0I-5J0\r\n"
                        "M5F1\r\n"
                        "M30"sv);
  CGCodeParser p;
  p.SetSettings({.checkSyntax = true, .arcIjkIncremental = true});
  p.Reset();
  ASSERT_EQ(p.Open("\\part.nc"), 1);
  std::vector<int> kinds;
  int lineNo = 0, length = 0, skipped = 0, eof = 0, failed = 0;
  while (!eof) {
    ASSERT_EQ(p.ReadLine(p.LineBuffer(), &length, &skipped, &eof), 1);
    p.SetLineNumber(++lineNo);
    if (!p.ParseBlock(p.LineBuffer(), length, p.Block())) ++failed;
    p.ApplyBlock(p.Block(), p.Segment());
    kinds.push_back(p.Segment()->kind);
  }
  p.Close();
  EXPECT_EQ(lineNo, 9);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(kinds,
            (std::vector<int>{-1, -1, kGCodeRapid, kGCodeLine, kGCodeLine, kGCodeArcCwXY, kGCodeArcCcwXY, -1, -1}));
  EXPECT_EQ(sink.messages, (std::vector<std::string>{"Error: No.5 LineG Address Word Sequential Error!",
                                                     "Error: No.8 LineM05 Not Take Up One Line!",
                                                     "Error: No.8 LineG Code and M Code Combination Illegal!"}));
  g_language = saved;
}

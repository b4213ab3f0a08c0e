#include "common/bufferedtextfile.h"

#include <gtest/gtest.h>

#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"

namespace {

std::vector<std::string> ReadAll(const std::string& bytes, bool unicode, bool statements = false) {
  plat::WriteFileAtomic("\\t.txt", std::string_view(bytes));
  CBufferedTextFile f;
  EXPECT_TRUE(f.Open("\\t.txt", plat::CFile::modeRead | plat::CFile::typeText));
  std::vector<std::string> lines;
  std::string line;
  while (statements ? f.ReadStatement(line, unicode) : f.ReadString(line, unicode)) lines.push_back(line);
  return lines;
}

std::string Wide(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(BufferedTextFile, LineEndsIn8BitAndUtf16) {
  TempCeRoot root;
  EXPECT_EQ(ReadAll("", false), Lines{});
  EXPECT_EQ(ReadAll("A\r\nB\n", false), (Lines{"A\r\n", "B\n"}));
  EXPECT_EQ(ReadAll(Wide("A\r\nB\n"), true), (Lines{"A\n", "B\n"}));
  EXPECT_EQ(ReadAll("last", false), Lines{"last"});
  EXPECT_EQ(ReadAll(Wide("x\ry"), true), (Lines{"x\n", "y"}));
  // An empty line after a bare LF is absorbed, as the reader has always done.
  EXPECT_EQ(ReadAll("a\n\nb\n", false), (Lines{"a\n", "b\n"}));
  // Program text in the ANSI code page comes back as UTF-8.
  EXPECT_EQ(ReadAll("(\xD3\xB2\xC5\xCC)\n", false), Lines{"(硬盘)\n"});
}

TEST(BufferedTextFile, LongLinesAndBlockBoundaries) {
  TempCeRoot root;
  // A line longer than 9,999 bytes comes in pieces.
  std::string longLine(12000, 'x');
  auto pieces = ReadAll(longLine + "\n", false);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 9999u);
  EXPECT_EQ(pieces[1], std::string(12000 - 9999, 'x') + "\n");

  // UTF-16: the CR ends block one (10,000 bytes = 5,000 characters), its LF
  // starts block two: one line end, not an extra empty line.
  std::string first(4999 - 1, 'a');
  auto lines = ReadAll(Wide(first + "\r" + "\n" + "next\n"), true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first + "\n");
  EXPECT_EQ(lines[1], "next\n");

  // 8-bit: lines straddling the boundary arrive whole.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "G01X" + std::to_string(i) + "\r\n";
  auto g = ReadAll(text, false);
  ASSERT_EQ(g.size(), 3000u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(g[static_cast<size_t>(i)], "G01X" + std::to_string(i) + "\r\n");
}

TEST(BufferedTextFile, StatementsEndAtEverySemicolon) {
  TempCeRoot root;
  EXPECT_EQ(ReadAll("PU0,0;PD10,10;", false, true), (Lines{"PU0,0;\r\n", "PD10,10;\r\n"}));
  // Across block boundaries, with CR LF inside statements kept as text.
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "PD" + std::to_string(i) + ",1;\n";
  auto s = ReadAll(text, false, true);
  ASSERT_EQ(s.size(), 2001u);  // the LF after a ';' starts the next statement
  EXPECT_EQ(s[0], "PD0,1;\r\n");
  EXPECT_EQ(s[1], "\nPD1,1;\r\n");
  EXPECT_EQ(s[1999], "\nPD1999,1;\r\n");
  EXPECT_EQ(s[2000], "\n");
  EXPECT_EQ(ReadAll(Wide("PU;PA1,2;"), true, true), (Lines{"PU;\r\n", "PA1,2;\r\n"}));
}

TEST(BufferedTextFile, WritesCrLfLines) {
  TempCeRoot root;
  {
    CBufferedTextFile f;
    ASSERT_TRUE(f.Open("\\w.txt", plat::CFile::modeCreate | plat::CFile::modeWrite));
    f.WriteLine("abc");
    f.WriteLine(static_cast<const char*>(nullptr));
    f.WriteLine(u"Z");
  }
  std::string bytes;
  ASSERT_TRUE(plat::ReadWholeFile("\\w.txt", &bytes));
  EXPECT_EQ(bytes, std::string("abc\r\n\r\nZ\0\r\0\n\0", 13));
}

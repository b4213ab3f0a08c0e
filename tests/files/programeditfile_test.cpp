// The editor's file: program text to edit and back byte for byte, whole
// files and paged ones through the work copy, commits and saves that never
// lose text.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/programeditfile.h"
#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"

namespace {

const std::string kZhong = "\xD6\xD0";  // GBK "中"
const std::string kWen = "\xCE\xC4";    // GBK "文"

class EditFile : public ::testing::Test {
 protected:
  void Write(const std::string& cePath, const std::string& bytes) {
    std::ofstream(root.host(cePath), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& cePath) {
    std::ifstream in(root.host(cePath), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every page's text, encoded back: the bytes the pages stand for.
  std::string AllPages(CProgramEditFile& f) {
    std::string all;
    for (uint32_t p = 0; p <= f.LastPage(); ++p) {
      EXPECT_TRUE(f.LoadPage(p));
      std::string bytes;
      EXPECT_TRUE(EncodeProgramText(f.Text(), f.Eol(), &bytes));
      all += bytes;
    }
    return all;
  }
  // Lines "N<i> G1 X<i>" until the file has at least `size` bytes.
  static std::string Lines(size_t size, const std::string& eol = "\r\n") {
    std::string s;
    for (int i = 1; s.size() < size; ++i) s += "N" + std::to_string(i) + " G1 X" + std::to_string(i % 1000) + eol;
    return s;
  }
  TempCeRoot root;
};

TEST_F(EditFile, TextSurvivesAnEditElsewhereByteForByte) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"CR LF lines", "G0 X1\r\nG1 Y2\r\nM30\r\n"},
      {"LF lines", "G0 X1\nG1 Y2\nM30"},
      {"Chinese comments", "(" + kZhong + kWen + ")\r\nG0 X1\r\n"},
      {"bytes that are no GBK", std::string("G0 X1 \x80\xFF\r\n(\xD6\r\n") + "\xD6"},
      {"a NUL byte", std::string("G0\0X1\r\n", 7)},
      {"bare LF in a CR LF file", "G0 X1\r\nG1 Y2\nM30\r\n"},
      {"CR LF in an LF file", "G0 X1\nG1 Y2\r\nM30\n"},
      {"a lone CR", "G0 X1\rG1 Y2\r\n"},
      {"no line end at all", "G0 X1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("\\p.nc", c.bytes);
    CProgramEditFile f;
    ASSERT_TRUE(f.Open("\\p.nc"));
    EXPECT_FALSE(f.Paged());
    std::string back;
    ASSERT_TRUE(EncodeProgramText(f.Text(), f.Eol(), &back));
    EXPECT_EQ(back, c.bytes);
    // An edit at the start of the text: everything after it stays as it was.
    f.MarkChanged();
    ASSERT_EQ(f.Save(u"(A)" + f.Text()), CProgramEditFile::Result::Ok);
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(Read("\\p.nc"), "(A)" + c.bytes);
  }
}

TEST_F(EditFile, ChineseTypedInTheEditIsStoredInGbk) {
  Write("\\p.nc", "G0 X1\r\n");
  CProgramEditFile f;
  ASSERT_TRUE(f.Open("\\p.nc"));
  f.MarkChanged();
  ASSERT_EQ(f.Save(f.Text() + u"(\u4E2D\u6587)\n"), CProgramEditFile::Result::Ok);
  EXPECT_EQ(Read("\\p.nc"), "G0 X1\r\n(" + kZhong + kWen + ")\r\n");
  ASSERT_TRUE(f.Open("\\p.nc"));
  EXPECT_EQ(f.Text(), u"G0 X1\n(\u4E2D\u6587)\n");
}

TEST_F(EditFile, SizesAtTheLimits) {
  struct Case {
    uint64_t size;
    bool paged;
    uint32_t lastPage;
  };
  const Case cases[] = {
      {40960, false, 0},
      {40961, true, 2},
      {50000, true, 2},
      {10485760, true, 0},  // the largest file the file page opens; pages counted below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string bytes = Lines(c.size);
    bytes.resize(c.size - 2);
    bytes += "\r\n";
    Write("\\big.nc", bytes);
    CProgramEditFile f;
    ASSERT_TRUE(f.Open("\\big.nc"));
    EXPECT_EQ(f.Paged(), c.paged);
    if (!c.paged) {
      // Every byte, the last one too.
      std::string back;
      ASSERT_TRUE(EncodeProgramText(f.Text(), f.Eol(), &back));
      EXPECT_EQ(back, bytes);
      continue;
    }
    EXPECT_EQ(Read("\\Modify.txt"), bytes);
    EXPECT_EQ(f.FileLength(), c.size);
    if (c.lastPage) {
      EXPECT_EQ(f.LastPage(), c.lastPage);
    }
    // The pages tile the file: each ends after a line, none is over the
    // limit (of the 10 MB file: the first pages, one in the middle, the last).
    std::vector<uint32_t> pages;
    for (uint32_t p = 0; p <= f.LastPage(); ++p)
      if (c.size < 100000 || p < 3 || p == f.LastPage() / 2 || p + 2 > f.LastPage()) pages.push_back(p);
    uint64_t previousEnd = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
      ASSERT_TRUE(f.LoadPage(pages[i]));
      EXPECT_LE(f.PageEnd() - f.PageStart(), CProgramEditFile::kPageLimit);
      EXPECT_EQ(bytes[f.PageEnd() - 1], '\n');
      if (i == 0 || pages[i] == pages[i - 1] + 1) {
        EXPECT_EQ(f.PageStart(), previousEnd);
      }
      previousEnd = f.PageEnd();
    }
    EXPECT_EQ(f.PageEnd(), c.size);
    if (c.size < 100000) {
      EXPECT_EQ(AllPages(f), bytes);
    }
  }
}

TEST_F(EditFile, LongLinesAndDoubleByteCharactersAtTheSeams) {
  // A short line, then lines far longer than a page: one of odd-placed
  // Chinese characters, one without any line end at the end of the file.
  std::string chinese = "((";  // the characters stand at odd offsets from the line start
  while (chinese.size() < 45000) chinese += kZhong + kWen;
  std::string ascii(30000, 'X');
  const std::string bytes = "G0 X1\r\n" + chinese + ")\r\n" + std::string(19990, 'Y') + "\r\n" + ascii;
  Write("\\long.nc", bytes);
  CProgramEditFile f;
  ASSERT_TRUE(f.Open("\\long.nc"));
  ASSERT_TRUE(f.Paged());
  EXPECT_EQ(AllPages(f), bytes);
  for (uint32_t p = 0; p <= f.LastPage(); ++p) {
    ASSERT_TRUE(f.LoadPage(p));
    // No page holds half a character: its text has no byte of its own.
    for (char16_t c : f.Text()) EXPECT_FALSE(c >= 0xF700 && c <= 0xF7FF) << "page " << p;
    EXPECT_LE(f.PageEnd() - f.PageStart(), CProgramEditFile::kPageLimit);
  }
}

TEST_F(EditFile, CommitsReplaceThePageAndTheRestFollows) {
  const std::string bytes = Lines(70000);
  Write("\\big.nc", bytes);
  CProgramEditFile f;
  ASSERT_TRUE(f.Open("\\big.nc"));
  ASSERT_TRUE(f.LoadPage(1));
  const uint64_t start = f.PageStart(), end = f.PageEnd();
  // A page that grows far past the transfer buffer's 102,400 bytes is
  // written whole.
  std::u16string grown = u"(" + std::u16string(120000, u'\u4E2D') + u")\n" + f.Text();
  f.MarkChanged();
  ASSERT_EQ(f.CommitPage(grown), CProgramEditFile::Result::Ok);
  EXPECT_FALSE(f.PageModified());
  EXPECT_TRUE(f.Modified());
  std::string chinese;
  for (int i = 0; i < 120000; ++i) chinese += kZhong;
  const std::string expected =
      bytes.substr(0, start) + "(" + chinese + ")\r\n" + bytes.substr(start, end - start) + bytes.substr(end);
  EXPECT_EQ(Read("\\Modify.txt"), expected);
  // The next page is the one that followed before.
  ASSERT_TRUE(f.LoadPage(2));
  std::string page2;
  ASSERT_TRUE(EncodeProgramText(f.Text(), f.Eol(), &page2));
  EXPECT_EQ(page2, bytes.substr(end, page2.size()));
  // Saving copies the work copy over the file.
  EXPECT_EQ(Read("\\big.nc"), bytes);
  ASSERT_EQ(f.Save(f.Text()), CProgramEditFile::Result::Ok);
  EXPECT_EQ(Read("\\big.nc"), expected);
}

TEST_F(EditFile, FailedWritesKeepTheOldFileAndTheMarks) {
  plat::CreateDirectories("\\ro");
  const std::string small = "G0 X1\r\n";
  const std::string big = Lines(50000);
  Write("\\ro\\small.nc", small);
  Write("\\ro\\big.nc", big);
  CProgramEditFile whole, paged;
  ASSERT_TRUE(whole.Open("\\ro\\small.nc"));
  ASSERT_TRUE(paged.Open("\\ro\\big.nc"));

  // The folder becomes read-only (for root, which writes anyway, the
  // files and the work copy are marked read-only too).
  std::filesystem::permissions(root.host("\\ro"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (::geteuid() == 0) {
    for (const char* name : {"\\ro\\small.nc", "\\ro\\big.nc", "\\ro\\Modify.txt"})
      ASSERT_TRUE(plat::SetFileAttributes(name, plat::FILE_ATTRIBUTE_READONLY));
  }

  whole.MarkChanged();
  EXPECT_EQ(whole.Save(u"M30\n"), CProgramEditFile::Result::WriteFailed);
  EXPECT_TRUE(whole.Modified());
  paged.MarkChanged();
  EXPECT_EQ(paged.Save(u"M30\n"), CProgramEditFile::Result::WriteFailed);
  EXPECT_TRUE(paged.Modified());
  EXPECT_TRUE(paged.PageModified());
  EXPECT_EQ(Read("\\ro\\small.nc"), small);
  EXPECT_EQ(Read("\\ro\\big.nc"), big);
  EXPECT_EQ(Read("\\ro\\Modify.txt"), big);
  std::filesystem::permissions(root.host("\\ro"), std::filesystem::perms::owner_all);
}

TEST_F(EditFile, TextTheCodePageCannotHoldIsRefusedNotMangled) {
  Write("\\p.nc", "G0 X1\r\n");
  CProgramEditFile f;
  ASSERT_TRUE(f.Open("\\p.nc"));
  f.MarkChanged();
  EXPECT_EQ(f.Save(u"G0 X1 (\U0001F600)\n"), CProgramEditFile::Result::NotEncodable);
  EXPECT_TRUE(f.Modified());
  EXPECT_EQ(Read("\\p.nc"), "G0 X1\r\n");
}

TEST_F(EditFile, AFileThatCannotBeOpenedLeavesTheOpenOne) {
  Write("\\p.nc", "G0 X1\r\n");
  CProgramEditFile f;
  ASSERT_TRUE(f.Open("\\p.nc"));
  EXPECT_FALSE(f.Open("\\missing.nc"));
  EXPECT_EQ(f.Path(), "\\p.nc");
  EXPECT_EQ(f.Text(), u"G0 X1\n");
}

}  // namespace

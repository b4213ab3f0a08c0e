// File types, filling the program-file list from a folder, and the three
// sort orders, on lists held in memory and folders of a temporary root.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "common/texthelpers.h"
#include "files/fileoperation.h"
#include "files/filesort.h"
#include "files/progfilemanager.h"
#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"
#include "tests/testsupport/timezone.h"

namespace {

TEST(FileType, ByTheTextAfterTheLastDotIgnoringCase) {
  // The text after the last dot decides: "a.b.tap" is a tap file (4), while "nc.old" is unknown
  // although it starts with a known type. A name with no dot counts whole, so "plt" gives 6, and
  // "Jobs" gives 0, the value that also stands for a folder in the lists below.
  const struct {
    const char* name;
    int type;
  } cases[] = {
      {"PART.NC", 2}, {"part.Nc", 2}, {"a.fan", 2},  {"a.CNC", 2}, {"a.mmg", 2},  {"a.iso", 1},
      {"b.eng", 3},   {"a.b.tap", 4}, {"c.HPGL", 5}, {"plt", 6},   {"d.u00", 7},  {"x.", 0},
      {"x.hpg", 0},   {"y.txt", 0},   {"", 0},       {"Jobs", 0},  {"nc.old", 0}, {"雕刻.nc", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileType(c.name), c.type) << c.name;
    EXPECT_EQ(IsUnknownFileType(c.name), c.type == 0) << c.name;
  }
}

TEST(PinyinInitials, OneUpperCaseInitialForEachIdeograph) {
  BuildPinyinInitialTable();
  // 20902 is the count of the ideographs from U+4E00 to U+9FA5, one letter for each. The first and
  // last rows of the table below, 一 and 龥, are the two ends of that range, so a table shifted by
  // one entry shows up there. A wrong size ends the test before any lookup.
  ASSERT_EQ(g_pinyinInitials.size(), 20902u);
  // I, U and V are left out because no pinyin syllable begins with them.
  EXPECT_EQ(g_pinyinInitials.find_first_not_of("ABCDEFGHJKLMNOPQRSTWXYZ"), std::string::npos);
  const struct {
    const char* character;
    const char* initial;
  } rows[] = {{"一", "Y"}, {"丁", "D"}, {"七", "Q"}, {"三", "S"}, {"下", "X"}, {"中", "Z"}, {"文", "W"},
              {"件", "J"}, {"程", "C"}, {"序", "X"}, {"新", "X"}, {"建", "J"}, {"雕", "D"}, {"刻", "K"},
              {"机", "J"}, {"阿", "A"}, {"欧", "O"}, {"额", "E"}, {"龥", "Y"}};
  for (const auto& r : rows) EXPECT_EQ(MakeNameSortKey(r.character), r.initial) << r.character;
}

TEST(NameSortKey, FirstCharacterOnlyAndTheClassOfTheLastKeyMade) {
  // The key is the first character as written, case kept, or the pinyin initial of an ideograph.
  // The class is 0 for a digit, 1 for a Latin letter and 2 for an ideograph. A name that starts
  // with anything else, or is empty, gets an empty key and leaves the class of the name before it.
  const struct {
    const char* name;
    const char* key;
    int keyClass;  // -1: unchanged
  } cases[] = {{"9lives.nc", "9", 0}, {"Abc.nc", "A", 1}, {"abc", "a", 1},    {"程序.nc", "C", 2},
               {"", "", -1},          {"_x.nc", "", -1},  {"(1).nc", "", -1}, {"é.nc", "", -1}};
  for (const auto& c : cases) {
    // 7 is none of the classes expected here, so a call that leaves the global alone can be told
    // from one that sets it.
    g_nameKeyClass = 7;
    EXPECT_EQ(MakeNameSortKey(c.name), c.key) << c.name;
    EXPECT_EQ(g_nameKeyClass, c.keyClass < 0 ? 7 : c.keyClass) << c.name;
  }
}

std::vector<FileRow> Rows(std::initializer_list<const char*> names) {
  std::vector<FileRow> rows;
  // The image is derived from the name alone, so a name without a known type becomes a folder row
  // (0), and a folder called "old.nc" would become a program row (2).
  for (const char* n : names) rows.push_back({n, GetFileType(n)});
  return rows;
}

std::vector<std::string> Names(const std::vector<FileRow>& rows) {
  std::vector<std::string> names;
  for (const FileRow& r : rows) names.push_back(r.name);
  return names;
}

// Each order with Chinese, Latin and digit names; folders first. Rows with
// equal keys come out in the reverse of their order before the sort.
TEST(FileSort, ByNameAndByTypeWithChineseLatinAndDigitNames) {
  // The type order goes by extension and not by type number: fan, cnc and mmg share type 2 with
  // nc, yet come after u00, which is type 7. In the name order the groups are digits, Latin, then
  // ideographs by initial, so 程序.nc (C) precedes 加工.nc (J). Names without a key go last within the
  // folders or the files, and there _b.nc and (a).nc keep the order they were given in.
  const struct {
    const char* what;
    std::vector<FileRow> (*sort)(const std::vector<FileRow>&);
    std::vector<FileRow> before;
    std::vector<std::string> after;
  } cases[] = {
      {"name",
       SortRowsByName,
       Rows({"加工.nc", "beta", "程序.nc", "工件", "Zed.nc", "2019", "10.nc", "Alpha"}),
       {"2019", "Alpha", "beta", "工件", "10.nc", "Zed.nc", "程序.nc", "加工.nc"}},
      {"name, equal keys", SortRowsByName, Rows({"abc.nc", "Abd.nc", "A12.nc"}), {"A12.nc", "Abd.nc", "abc.nc"}},
      {"name, digits and pinyin",
       SortRowsByName,
       Rows({"中.iso", "9.nc", "阿.nc", "1.nc", "欧.tap", "x.eng"}),
       {"1.nc", "9.nc", "x.eng", "阿.nc", "欧.tap", "中.iso"}},
      {"name, no key",
       SortRowsByName,
       Rows({"_b.nc", "b.nc", "(a).nc", "_dir", "dir"}),
       {"dir", "_dir", "b.nc", "_b.nc", "(a).nc"}},
      {"name, a folder named like a program",
       SortRowsByName,
       Rows({"zz", "old.nc", "a.nc"}),
       {"zz", "a.nc", "old.nc"}},
      {"type",
       SortRowsByType,
       Rows({"b.nc", "a.iso", "c.NC", "D", "x.cnc"}),
       {"D", "a.iso", "c.NC", "b.nc", "x.cnc"}},
      {"type, every group",
       SortRowsByType,
       Rows({"m.mmg", "c.cnc", "f.fan", "u.u00", "p.plt", "h.hpgl", "t.tap", "e.eng", "n.nc", "i.iso", "目录"}),
       {"目录", "i.iso", "n.nc", "e.eng", "t.tap", "h.hpgl", "p.plt", "u.u00", "f.fan", "c.cnc", "m.mmg"}},
  };
  for (const auto& c : cases) {
    const std::vector<FileRow> once = c.sort(c.before);
    EXPECT_EQ(Names(once), c.after) << c.what;
    // The image has to move together with its name, or a row would show the wrong type after a
    // sort.
    for (const FileRow& r : once) EXPECT_EQ(r.image, GetFileType(r.name)) << c.what << " " << r.name;
    // Sorting again turns the rows with equal keys back.
    std::vector<FileRow> twice = c.sort(once);
    // The comparison starts from rows that are already grouped, since the unsorted input could not
    // come back. Two more sorts turn each run of equal keys round twice, which must end where it
    // began.
    std::vector<FileRow> again = c.sort(c.sort(twice));
    EXPECT_EQ(again, twice) << c.what;
  }
}

TEST(FileSort, SortingTwiceGivesEveryTypeGroupItsFormerOrder) {
  const std::vector<FileRow> rows = Rows({"b.nc", "a.nc", "c.nc", "z.iso", "y.iso"});
  // The first sort gives y.iso, z.iso, c.nc, a.nc, b.nc; the second turns both groups round again,
  // back to the order in which the rows were given.
  const std::vector<FileRow> twice = SortRowsByType(SortRowsByType(rows));
  EXPECT_EQ(Names(twice), (std::vector<std::string>{"z.iso", "y.iso", "b.nc", "a.nc", "c.nc"}));
}

// Gives each test its own program folder below a temporary root. The folder path ends in a
// backslash, so tests append names to it directly; host() turns such a path into the one the
// standard library and utime need.
class FolderOnDisk : public ::testing::Test {
 protected:
  void SetUp() override { plat::CreateDirectories(folder); }
  // An mtime of 0 leaves the file with the time at which it was written.
  void Write(const std::string& name, std::time_t mtime = 0) {
    // The stream is a temporary, closed at the end of this statement. The time must be set after
    // that, because a later flush would replace it with the current time.
    std::ofstream(root.host(folder + name), std::ios::binary) << "G0 X1\n";
    if (mtime) {
      struct utimbuf t {
        mtime, mtime
      };
      ::utime(root.host(folder + name).c_str(), &t);
    }
  }
  // The names of the folder as the folder walk gives them.
  std::vector<std::string> Walk() {
    std::vector<std::string> names;
    plat::FileFind find;
    // FindFirst already delivers an entry, so the loop reads before it advances. If nothing is
    // found the result is empty. The order is whatever the file system gives, which is why the
    // tests derive their expected order from this walk instead of writing it down.
    if (find.FindFirst(folder + "*.*")) do
        names.push_back(find.Data().name);
      while (find.FindNext());
    return names;
  }
  static std::time_t Local(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
  }

  TempCeRoot root;
  std::string folder = "\\硬盘2\\ProcessFile\\";
};

TEST_F(FolderOnDisk, FillListsFoldersReversedOnTopThenProgramFilesAndOnlyOnceUntilTheFolderChanges) {
  for (const char* f : {"A", "B", "C"}) plat::CreateDirectory(folder + f);
  for (const char* f : {"x.nc", "y.txt", "z.eng"}) Write(f);
  std::vector<std::string> folders, files;
  // Mirrors the expected fill: each folder goes in front of the earlier ones, files are appended
  // in walk order, and y.txt drops out because its type is 0. That leaves three folders and two
  // files.
  for (const std::string& n : Walk()) {
    if (plat::FolderExists(folder + n))
      folders.insert(folders.begin(), n);
    else if (GetFileType(n))
      files.push_back(n);
  }
  std::vector<std::string> expected = folders;
  expected.insert(expected.end(), files.begin(), files.end());

  CFileOperation ops;
  CMemoryFileList list;
  ops.FillFileList(folder, &list);
  EXPECT_EQ(list.Names(), expected);
  EXPECT_EQ(list.Names().size(), 5u);
  EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});
  EXPECT_EQ(list.Row(0).image, 0);

  Write("new.nc");
  ops.FillFileList(folder, &list);
  EXPECT_EQ(list.Names(), expected) << "the list shows the folder already";

  // Clears the mark of a filled list so that the next call really reads the folder; a skipped fill
  // would leave the new list empty too and prove nothing.
  g_fileListFilled = 0;
  CMemoryFileList empty;
  ops.FillFileList(folder + "missing\\", &empty);
  EXPECT_EQ(empty.RowCount(), 0);
  EXPECT_TRUE(empty.SelectedRows().empty());
}

TEST_F(FolderOnDisk, ByTimeNewestFirstByTheMinuteWithTheProgramFilesFromTheDisk) {
  // The times are chosen so that late.nc and early.nc differ in their seconds alone, and notes.txt
  // is the newest of all but has no program type, so it must not appear.
  Write("old.nc", Local(2026, 5, 31, 8, 0, 0));
  Write("late.nc", Local(2026, 6, 1, 10, 5, 59));
  Write("early.nc", Local(2026, 6, 1, 10, 5, 1));
  Write("new.iso", Local(2026, 6, 2, 9, 0, 0));
  Write("notes.txt", Local(2026, 7, 1, 9, 0, 0));
  plat::CreateDirectory(folder + "Jobs");
  // The list shows the folder and two of the files; gone.nc is no longer on disk.
  const std::vector<FileRow> shown = Rows({"Jobs", "gone.nc", "old.nc", "new.iso"});
  const std::vector<FileRow> sorted = SortRowsByTime(shown, folder);
  // late.nc and early.nc fall in the same minute: reverse of the walk.
  std::vector<std::string> sameMinute;
  for (const std::string& n : Walk())
    if (n == "late.nc" || n == "early.nc") sameMinute.insert(sameMinute.begin(), n);
  const std::vector<std::string> expected = {"Jobs", "new.iso", sameMinute[0], sameMinute[1], "old.nc"};
  EXPECT_EQ(Names(sorted), expected);
  // The image of a file row must be right as well: new.iso is type 1.
  EXPECT_EQ(sorted[1].image, 1);
}

// A folder named like a program counts as a program file in every order:
// after the time order it is neither a listed folder nor a file on disk.
TEST_F(FolderOnDisk, AFolderNamedLikeAProgramIsNotListedAfterTheTimeOrder) {
  plat::CreateDirectory(folder + "old.nc");
  Write("a.nc");
  const std::vector<FileRow> sorted = SortRowsByTime(Rows({"old.nc", "a.nc"}), folder);
  EXPECT_EQ(Names(sorted), std::vector<std::string>{"a.nc"});
}

TEST(FileSortNodes, StableInBothModesOtherModesLeaveTheOrder) {
  auto node = [](const char* name, int minute, char key) {
    FileSortNode n;
    n.name = name;
    // Year is the same in all nodes and the other time fields are not set, so the minute alone
    // decides the time order.
    n.year = 2026;
    n.minute = minute;
    n.key = key;
    return n;
  };
  const std::vector<FileSortNode> nodes = {node("a", 5, 'b'), node("b", 1, 'a'), node("c", 5, 'b'),
                                           node("d", 1, 'c')};
  auto names = [](const std::vector<FileSortNode>& v) {
    std::string s;
    for (const auto& n : v) s += n.name;
    return s;
  };
  // Mode 0 sorts by time, oldest first: b and d (minute 1), then a and c (minute 5). Mode 2 sorts
  // by key, highest first: d (c), a and c (b), b (a). Equal nodes keep their order in both, and
  // mode 1 changes nothing.
  const struct {
    int mode;
    const char* order;
  } cases[] = {{0, "bdac"}, {2, "dacb"}, {1, "abcd"}};
  for (const auto& c : cases) {
    std::vector<FileSortNode> v = nodes;
    SortFileNodes(v, c.mode);
    EXPECT_EQ(names(v), c.order) << c.mode;
  }
}

}  // namespace

// GoogleTest finds this through argument-dependent lookup, which does not search an unnamed
// namespace, so it stands outside both. The bars make the leading blanks of the size visible in a
// failure message.
inline void PrintTo(const ProgramListRow& r, std::ostream* os) {
  *os << "{" << r.name << " |" << r.size << "| " << r.time << "}";
}

namespace {

// 20:30 UTC on 31 May 2026.
const std::time_t kEvening = 1780259400;

}  // namespace

// Sizes in whole KiB from all 64 bits; times in the machine's own zone,
// whatever zone that is.
TEST(ProgramListTexts, SizesInKibAndTimesInLocalTime) {
  // Sizes are cut down to whole KiB, so 1023 bytes show 0, and padded on the left to eight
  // characters. Eight is a minimum: 1 TiB is 1073741824 KiB and keeps all ten digits.
  const struct {
    uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "       0"},
               {1023, "       0"},
               {1024, "       1"},
               {(4ull << 30) + 1024, " 4194305"},  // not 1: the high word counts
               {(5ull << 30) + 2048, " 5242882"},
               {1ull << 40, "1073741824"}};
  for (const auto& c : sizes) EXPECT_EQ(FormatSizeKb(c.bytes), c.text) << c.bytes;

  // Guards the constant that all the expected times below are worked out from: it must lie at
  // 20:30 UTC.
  ASSERT_EQ(kEvening % 86400, 20 * 3600 + 30 * 60);
  // POSIX zone strings count the offset westwards, so "<+0530>-5:30" is ahead of UTC: 20:30 plus
  // 5:30 is 02:00 on the next day, here also the next month.
  const struct {
    const char* zone;
    const char* text;
  } times[] = {{"UTC0", "2026-05-31   20:30"},
               {"<+0530>-5:30", "2026-06-01   02:00"},
               {"<-03>3", "2026-05-31   17:30"},
               {"<+08>-8", "2026-06-01   04:30"}};
  for (const auto& c : times) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(FormatFileTime(kEvening), c.text) << c.zone;
  }
}

// The chooser's rows: the program files of the folder only, in the name
// order, each with its size and the local time of its last change; a file
// above 4 GiB shows its whole size.
TEST_F(FolderOnDisk, ProgramListRowsAreTheProgramFilesWithSizesAndTimes) {
  ScopedTimeZone zone("<+0530>-5:30");
  const struct {
    const char* name;
    uint64_t bytes;
  } files[] = {{"b.nc", 3000},   {"A.ENG", 1024},   {"零件.iso", 0},
               {"10.tap", 2048}, {"notes.txt", 10}, {"big.plt", 0}};
  // Must run after the last change to a file, since resizing sets a new modification time; big.plt
  // is therefore stamped again after its second resize.
  auto stamp = [&](const std::string& name) {
    struct utimbuf t {
      kEvening, kEvening
    };
    ::utime(root.host(folder + name).c_str(), &t);
  };
  for (const auto& f : files) {
    Write(f.name);
    std::filesystem::resize_file(root.host(folder + f.name), f.bytes);
    stamp(f.name);
  }
  plat::CreateDirectory(folder + "sub.nc");  // a folder, even named like a program
  // A program inside the subfolder shows that the listing does not descend.
  Write("sub.nc\\inner.nc");
  // A sparse file of 5 GiB and 2 KiB, where the file system allows one.
  std::error_code ec;
  // With an error code the call does not throw where the file system refuses the size; big.plt
  // then stays at 0 bytes and the expected row follows.
  std::filesystem::resize_file(root.host(folder + "big.plt"), (5ull << 30) + 2048, ec);
  const bool big = !ec;
  stamp("big.plt");

  // 3000 bytes show as 2 KiB, the fraction being dropped, and notes.txt and the folder sub.nc are
  // absent.
  std::vector<ProgramListRow> expected = {{"10.tap", "       2", "2026-06-01   02:00"},
                                          {"A.ENG", "       1", "2026-06-01   02:00"},
                                          {"b.nc", "       2", "2026-06-01   02:00"},
                                          {"big.plt", big ? " 5242882" : "       0", "2026-06-01   02:00"},
                                          {"零件.iso", "       0", "2026-06-01   02:00"}};
  BuildPinyinInitialTable();
  EXPECT_EQ(CProgFileManager::ProgramListRows(folder), expected);
  EXPECT_TRUE(CProgFileManager::ProgramListRows(folder + "missing\\").empty());
  // Comes last so that every check above has already run; the skip just reports that the large
  // size was not covered.
  if (!big) GTEST_SKIP() << "no sparse file above 4 GiB here; the size text is tested alone";
}

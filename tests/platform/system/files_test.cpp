#include "platform/system/files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <thread>
#include <sys/xattr.h>

#include "platform/system/cfile.h"
#include "tests/testsupport/tempcefs.h"

namespace {
void WriteHost(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(AtomicWrite, ReplacesWholeAndSurvivesACrashBeforeRename) {
  TempCeRoot root;
  ASSERT_TRUE(plat::WriteFileAtomic("\\state.ini", std::string_view("old contents")));
  // A child process "loses power" after writing the new file but before
  // the rename: the old file must be intact and complete.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    plat::SetBeforeRenameHook([](const std::string&) { ::_exit(0); });
    plat::WriteFileAtomic("\\state.ini", std::string_view("new contents that never land"));
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile("\\state.ini", &text));
  EXPECT_EQ(text, "old contents");
  // The broken-off temporary is not listed as a file.
  plat::FileFind find;
  ASSERT_TRUE(find.FindFirst("\\*.*"));
  std::set<std::string> names{find.Data().name};
  while (find.FindNext()) names.insert(find.Data().name);
  EXPECT_EQ(names, std::set<std::string>{"state.ini"});
  // The next write succeeds normally.
  ASSERT_TRUE(plat::WriteFileAtomic("\\state.ini", std::string_view("second")));
  ASSERT_TRUE(plat::ReadWholeFile("\\state.ini", &text));
  EXPECT_EQ(text, "second");
}

TEST(AtomicWrite, RefusesReadOnlyFilesAndEscapes) {
  TempCeRoot root;
  ASSERT_TRUE(plat::WriteFileAtomic("\\a.txt", std::string_view("x")));
  ASSERT_TRUE(plat::SetFileAttributes("\\a.txt", plat::FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(plat::WriteFileAtomic("\\a.txt", std::string_view("y")));
  EXPECT_FALSE(plat::WriteFileAtomic("\\..\\outside.txt", std::string_view("y")));
  plat::CFile f;
  EXPECT_FALSE(f.Open("\\a.txt", plat::CFile::modeWrite));
}

namespace {
// Every entry of a host folder (temporary files included; the journal of
// temporaries in the CE root is not one of the folder's entries).
std::set<std::string> HostEntries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != ".vantrel-temporaries") names.insert(e.path().filename().string());
  return names;
}

// Runs `work` in a child process that a hook ends half-way ("a power
// cut"); true when the hook was reached.
bool CrashedIn(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    work();
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The names a folder walk lists.
std::set<std::string> Listed(const std::string& ceFolder) {
  std::set<std::string> names;
  plat::FileFind find;
  if (find.FindFirst(ceFolder + "\\*.*")) {
    do names.insert(find.Data().name);
    while (find.FindNext());
  }
  return names;
}
}  // namespace

TEST(AtomicWrite, StreamedWriterCommitsWholeOrLeavesTheOldFile) {
  TempCeRoot root;
  enum class End { Commit, Discard, Destroy, CrashBeforeRename, ReopenedElsewhere };
  struct Case {
    const char* what;
    End end;
    const char* after;
  };
  const Case cases[] = {
      {"committed", End::Commit, "piece one, piece two"},
      {"discarded", End::Discard, "old"},
      {"destroyed uncommitted", End::Destroy, "old"},
      {"crash before the rename", End::CrashBeforeRename, "old"},
      {"opened again for another file", End::ReopenedElsewhere, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(plat::WriteFileAtomic("\\index.ini", std::string_view("old")));
    if (c.end == End::CrashBeforeRename) {
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        plat::SetBeforeRenameHook([](const std::string&) { ::_exit(0); });
        plat::AtomicFileWriter w;
        w.Open("\\index.ini");
        w.Write("new", 3);
        w.Commit();
        ::_exit(1);
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      // The next start removes what the crash left.
      EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 1);
    } else {
      auto w = std::make_unique<plat::AtomicFileWriter>();
      ASSERT_TRUE(w->Open("\\index.ini"));
      EXPECT_TRUE(w->Write("piece one, ", 11));
      EXPECT_TRUE(w->Write("piece two", 9));
      std::string during;
      ASSERT_TRUE(plat::ReadWholeFile("\\index.ini", &during));
      EXPECT_EQ(during, "old") << "nothing shows before the commit";
      switch (c.end) {
        case End::Commit: EXPECT_TRUE(w->Commit()); break;
        case End::Discard: w->Discard(); break;
        case End::ReopenedElsewhere:
          ASSERT_TRUE(w->Open("\\other.ini"));
          w->Discard();
          break;
        default: break;
      }
      w.reset();
      EXPECT_FALSE(plat::AtomicFileWriter().Commit()) << "nothing open, nothing committed";
    }
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile("\\index.ini", &text));
    EXPECT_EQ(text, c.after);
    EXPECT_EQ(HostEntries(root.dir()), std::set<std::string>{"index.ini"}) << "no temporary file is left";
  }

  // A read-only target or a folder is refused before anything is written.
  ASSERT_TRUE(plat::SetFileAttributes("\\index.ini", plat::FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(plat::CreateDirectory("\\folder"));
  plat::AtomicFileWriter w;
  EXPECT_FALSE(w.Open("\\index.ini"));
  EXPECT_FALSE(w.Open("\\folder"));
  EXPECT_FALSE(w.Write("x", 1));
  EXPECT_FALSE(w.Commit());
}

// The start-up clean-up removes the temporaries the writes broke off, as
// their journal names them, and nothing else: operator names of the same
// look (dates, hex words, even the writes' own form) are listed and kept.
TEST(AtomicWrite, ATemporaryPutInPlaceLeavesTheJournal) {
  // Moved or put over its target, a temporary is no longer one: the
  // journal forgets it at once, not at the next start.
  TempCeRoot root;
  ASSERT_TRUE(plat::CreateDirectories("\\硬盘2"));
  WriteHost(root.host("\\硬盘2\\old.nc"), "old");
  const std::string moved = plat::CreateTempFileBeside("\\硬盘2\\new.nc");
  const std::string replacing = plat::CreateTempFileBeside("\\硬盘2\\old.nc");
  ASSERT_FALSE(moved.empty());
  ASSERT_FALSE(replacing.empty());
  const std::string journal = root.host("\\.vantrel-temporaries");
  ASSERT_EQ(HostEntries(journal).size(), 2u);
  ASSERT_TRUE(plat::MoveFile(moved, "\\硬盘2\\new.nc"));
  ASSERT_TRUE(plat::ReplaceFile(replacing, "\\硬盘2\\old.nc"));
  EXPECT_TRUE(HostEntries(journal).empty());
}

TEST(AtomicWrite, LeftoverTemporaryFilesAreRemovedAndOperatorNamesKept) {
  TempCeRoot root;
  ASSERT_TRUE(plat::CreateDirectories("\\硬盘2\\Parameter"));
  ASSERT_TRUE(plat::CreateDirectory("\\elsewhere"));
  WriteHost(root.host("\\elsewhere\\src.nc"), "src");
  auto crashBeforeRename = [] { plat::SetBeforeRenameHook([](const std::string&) { ::_exit(0); }); };
  ASSERT_TRUE(CrashedIn([&] {
    crashBeforeRename();
    plat::WriteFileAtomic("\\硬盘2\\Parameter\\SysPara.par", std::string_view("x"));
  }));
  ASSERT_TRUE(CrashedIn([&] {
    crashBeforeRename();
    plat::CopyFile("\\elsewhere\\src.nc", "\\elsewhere\\copy.nc", true);
  }));
  ASSERT_TRUE(CrashedIn([&] {
    crashBeforeRename();
    plat::WriteFileAtomic("\\a.ini", std::string_view("x"));
  }));
  ASSERT_EQ(HostEntries(root.host("\\硬盘2\\Parameter")).size(), 1u) << "the broken-off write is there";
  const std::string kept[] = {"\\notes.tmp",
                              "\\b.ini.tmp1234567g",
                              "\\硬盘2\\d.tmp12345678x",
                              "\\keep.tmp0badcafe",
                              "\\panel.tmp20240115",
                              "\\panel",
                              "\\硬盘2\\x.nc.~vt0badcafe",
                              "\\硬盘2\\y.nc.~vo20240115",
                              "\\z.old20240115"};
  for (const auto& p : kept) WriteHost(root.host(p), "x");
  EXPECT_EQ(Listed("\\硬盘2\\Parameter"), std::set<std::string>{}) << "a write under way is not listed";
  for (const auto& p : kept) {
    const std::string folder = p.substr(0, p.rfind('\\'));
    EXPECT_EQ(Listed(folder).count(p.substr(p.rfind('\\') + 1)), 1u) << p << " is listed";
  }

  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\硬盘2"), 1);
  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 2);
  EXPECT_EQ(HostEntries(root.host("\\硬盘2\\Parameter")), std::set<std::string>{});
  EXPECT_EQ(HostEntries(root.host("\\elsewhere")), std::set<std::string>{"src.nc"});
  for (const auto& p : kept) EXPECT_TRUE(std::filesystem::exists(root.host(p))) << p;
  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 0) << "the journal is empty";
  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\missing"), 0);
}

TEST(FileFind, PatternsAttributesAndSizes) {
  TempCeRoot root;
  ASSERT_TRUE(plat::CreateDirectories("\\硬盘2\\ProcessFile"));
  WriteHost(root.host("\\硬盘2\\ProcessFile\\A.NC"), "12345");
  WriteHost(root.host("\\硬盘2\\ProcessFile\\b.plt"), "1");
  ASSERT_TRUE(plat::CreateDirectory("\\硬盘2\\ProcessFile\\sub"));
  ASSERT_TRUE(plat::SetFileAttributes("\\硬盘2\\ProcessFile\\b.plt",
                                      plat::FILE_ATTRIBUTE_READONLY | plat::FILE_ATTRIBUTE_HIDDEN));

  plat::FileFind find;
  ASSERT_TRUE(find.FindFirst("\\硬盘2\\ProcessFile\\*.nc"));  // case is not significant
  EXPECT_EQ(find.Data().name, "A.NC");
  EXPECT_EQ(find.Data().size, 5u);
  EXPECT_FALSE(find.FindNext());

  std::map<std::string, uint32_t> attrs;
  ASSERT_TRUE(find.FindFirst("\\硬盘2\\ProcessFile\\*.*"));
  do attrs[find.Data().name] = find.Data().attributes;
  while (find.FindNext());
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_TRUE(attrs["sub"] & plat::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(attrs["b.plt"] & plat::FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(attrs["A.NC"] & plat::FILE_ATTRIBUTE_READONLY);
  // Hidden travels in an extended attribute; a host without them keeps read-only only.
  if (::getxattr(root.host("\\硬盘2\\ProcessFile\\b.plt").c_str(), "user.vantrel.attributes", nullptr, 0) > 0) {
    EXPECT_TRUE(attrs["b.plt"] & plat::FILE_ATTRIBUTE_HIDDEN);
  }

  EXPECT_TRUE(plat::FindFirstSucceeds("\\硬盘2"));
  EXPECT_FALSE(plat::FindFirstSucceeds("\\硬盘"));
  EXPECT_FALSE(find.FindFirst("\\missing\\*.*"));
}

// The lighter walks give the same entries; the kind walk tells folders,
// files and links apart without their sizes and times.
TEST(FileFind, LighterWalksListTheSameEntries) {
  TempCeRoot root;
  const std::string folder = "\\硬盘2\\ProcessFile";
  ASSERT_TRUE(plat::CreateDirectories(folder + "\\sub"));
  WriteHost(root.host(folder + "\\a.nc"), "12345");
  plat::AtomicFileWriter underWay;  // not listed
  ASSERT_TRUE(underWay.Open(folder + "\\w.ini"));
  std::filesystem::create_directory_symlink(root.host(folder + "\\sub"), root.host(folder + "\\linked"));
  std::filesystem::create_symlink(root.host(folder + "\\none"), root.host(folder + "\\dangling"));

  auto walk = [&](plat::FindDetail detail) {
    std::map<std::string, plat::FindData> entries;
    plat::FileFind find;
    if (find.FindFirst(folder + "\\*.*", detail)) {
      do entries[find.Data().name] = find.Data();
      while (find.FindNext());
    }
    return entries;
  };
  const auto full = walk(plat::FindDetail::Full);
  ASSERT_EQ(full.size(), 3u);
  for (plat::FindDetail detail : {plat::FindDetail::NoExtraAttributes, plat::FindDetail::Kind}) {
    const auto light = walk(detail);
    ASSERT_EQ(light.size(), full.size());
    for (const auto& [name, d] : full) {
      const uint32_t kindBits = plat::FILE_ATTRIBUTE_DIRECTORY | plat::FILE_ATTRIBUTE_REPARSE_POINT;
      EXPECT_EQ(light.at(name).attributes & kindBits, d.attributes & kindBits) << name;
    }
  }
  EXPECT_EQ(walk(plat::FindDetail::NoExtraAttributes).at("a.nc").size, 5u);
  EXPECT_EQ(walk(plat::FindDetail::NoExtraAttributes).at("a.nc").writeTime, full.at("a.nc").writeTime);
  EXPECT_TRUE(full.at("linked").attributes & plat::FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_TRUE(full.at("linked").attributes & plat::FILE_ATTRIBUTE_DIRECTORY);
}

// A folder walk hands its entries out in one order, whatever order the file
// system keeps them in: by name in byte order, ASCII letters compared
// without case, names differing only in case in byte order. Renames and new
// entries change nothing of the others' order.
TEST(FileFind, EntriesComeByNameWithoutCaseInEveryWalk) {
  TempCeRoot root;
  const std::string folder = "\\硬盘2\\ProcessFile";
  ASSERT_TRUE(plat::CreateDirectories(folder + "\\Jobs"));
  for (const char* name : {"text.nc", "arcs2.nc", "B.nc", "加工.nc", "arcs.nc", "drill.NC", "_x.nc", "b.nc", "10.nc",
                           "Pocket.nc", "a.nc"})
    WriteHost(root.host(folder + "\\" + name), "G0 X1\n");
  auto walk = [&](plat::FindDetail detail, const char* pattern) {
    std::vector<std::string> names;
    plat::FileFind find;
    if (find.FindFirst(folder + "\\" + pattern, detail)) {
      do names.push_back(find.Data().name);
      while (find.FindNext());
    }
    return names;
  };
  // "_" (0x5F) stands between the upper and the lower case letters in
  // bytes; compared without case it comes before every letter.
  std::vector<std::string> expected = {"10.nc", "_x.nc",    "a.nc", "arcs.nc",   "arcs2.nc", "B.nc",
                                       "b.nc",  "drill.NC", "Jobs", "Pocket.nc", "text.nc",  "加工.nc"};
  for (plat::FindDetail detail :
       {plat::FindDetail::Full, plat::FindDetail::NoExtraAttributes, plat::FindDetail::Kind})
    EXPECT_EQ(walk(detail, "*.*"), expected);
  expected.erase(std::find(expected.begin(), expected.end(), "Jobs"));
  EXPECT_EQ(walk(plat::FindDetail::Full, "*.nc"), expected);

  // A rename moves the one entry to its place; a new entry takes its place.
  ASSERT_TRUE(plat::MoveFile(folder + "\\arcs.nc", folder + "\\circle.nc"));
  WriteHost(root.host(folder + "\\c.nc"), "G0 X1\n");
  EXPECT_EQ(walk(plat::FindDetail::Kind, "*.nc"),
            (std::vector<std::string>{"10.nc", "_x.nc", "a.nc", "arcs2.nc", "B.nc", "b.nc", "c.nc", "circle.nc",
                                      "drill.NC", "Pocket.nc", "text.nc", "加工.nc"}));
}

TEST(FileOps, CopyWithProgressAndCancelMoveDelete) {
  TempCeRoot root;
  std::string big(1 << 20, 'z');
  ASSERT_TRUE(plat::WriteFileAtomic("\\src.nc", std::string_view(big)));

  uint64_t lastDone = 0, total = 0;
  plat::CopyProgress progress;
  progress.onProgress = [&](uint64_t d, uint64_t t) {
    lastDone = d;
    total = t;
  };
  ASSERT_TRUE(plat::CopyFile("\\src.nc", "\\copy.nc", true, progress));
  EXPECT_EQ(lastDone, big.size());
  EXPECT_EQ(total, big.size());
  EXPECT_EQ(plat::GetFileSize("\\copy.nc"), static_cast<int64_t>(big.size()));
  EXPECT_FALSE(plat::CopyFile("\\src.nc", "\\copy.nc", true));  // exists

  std::atomic<bool> cancel{true};
  plat::CopyProgress cancelled;
  cancelled.cancel = &cancel;
  EXPECT_FALSE(plat::CopyFile("\\src.nc", "\\never.nc", true, cancelled));
  EXPECT_FALSE(plat::FileExists("\\never.nc"));
  plat::FileFind find;  // no temporary left behind
  ASSERT_TRUE(find.FindFirst("\\*.*"));
  int count = 1;
  while (find.FindNext()) ++count;
  EXPECT_EQ(count, 2);

  EXPECT_FALSE(plat::MoveFile("\\src.nc", "\\copy.nc"));  // target exists
  EXPECT_TRUE(plat::MoveFile("\\src.nc", "\\moved.nc"));
  EXPECT_FALSE(plat::FileExists("\\src.nc"));
  EXPECT_TRUE(plat::DeleteFile("\\moved.nc"));
  EXPECT_FALSE(plat::DeleteFile("\\moved.nc"));
  ASSERT_TRUE(plat::CreateDirectory("\\empty"));
  EXPECT_FALSE(plat::CreateDirectory("\\empty"));
  EXPECT_TRUE(plat::RemoveDirectory("\\empty"));
}

TEST(FileOps, FreeSpaceAndItsTestHook) {
  TempCeRoot root;
  uint64_t free = 0;
  EXPECT_TRUE(plat::GetDiskFreeSpace("\\", &free));
  EXPECT_GT(free, 0u);
  EXPECT_FALSE(plat::GetDiskFreeSpace("\\missing", &free));
  plat::SetDiskFreeSpaceHook([](const std::string&, uint64_t*) { return false; });
  EXPECT_FALSE(plat::GetDiskFreeSpace("\\", &free));
  plat::SetDiskFreeSpaceHook(nullptr);
}

// Moves and copies that must not replace never do, on every kind of file
// system: with the rename's flag, with a hard link where the flag is
// refused, and with a checked rename under the program's lock where there
// are no hard links either. Nothing is left behind either way.
TEST(FileOps, NoReplaceMovesAndCopiesHoldWhereTheRenameFlagIsRefused) {
  TempCeRoot root;
  const struct {
    const char* what;
    unsigned refused;
    bool noHardLinks;
  } kinds[] = {
      {"the flag", 0, false},
      {"hard links", RENAME_NOREPLACE | RENAME_EXCHANGE, false},
      {"neither", RENAME_NOREPLACE | RENAME_EXCHANGE, true},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    plat::SetRefusedRenameFlags(k.refused);
    plat::SetRefusedHardLinks(k.noHardLinks);
    WriteHost(root.host("\\src.nc"), "mine");
    WriteHost(root.host("\\taken.nc"), "taken");
    ASSERT_TRUE(plat::CreateDirectory("\\a"));
    ASSERT_TRUE(plat::CreateDirectory("\\b"));
    // Onto a name that is taken: refused, both as they were.
    EXPECT_FALSE(plat::MoveFile("\\src.nc", "\\taken.nc"));
    EXPECT_FALSE(plat::CopyFile("\\src.nc", "\\taken.nc", true));
    plat::AtomicFileWriter w;
    ASSERT_TRUE(w.Open("\\taken.nc"));
    w.Write("new", 3);
    bool existed = false;
    EXPECT_FALSE(w.CommitNew(&existed));
    EXPECT_TRUE(existed);
    EXPECT_FALSE(plat::MoveFile("\\a", "\\b"));
    EXPECT_FALSE(plat::MoveFile("\\a", "\\a\\inside")) << "a folder into itself";
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile("\\taken.nc", &text));
    EXPECT_EQ(text, "taken");
    // Onto free names: done.
    EXPECT_TRUE(plat::CopyFile("\\src.nc", "\\copy.nc", true));
    EXPECT_TRUE(plat::MoveFile("\\src.nc", "\\moved.nc"));
    EXPECT_TRUE(plat::MoveFile("\\a", "\\c"));
    ASSERT_TRUE(w.Open("\\fresh.nc"));
    w.Write("new", 3);
    EXPECT_TRUE(w.CommitNew());
    // A folder replace steps the old one aside and back.
    const std::string fresh = plat::CreateTempFolderBeside("\\b");
    WriteHost(plat::HostPath(fresh + "\\f.nc"), "new b");
    EXPECT_TRUE(plat::ReplaceFolder(fresh, "\\b"));
    ASSERT_TRUE(plat::ReadWholeFile("\\b\\f.nc", &text));
    EXPECT_EQ(text, "new b");
    EXPECT_EQ(HostEntries(root.dir()),
              (std::set<std::string>{"taken.nc", "copy.nc", "moved.nc", "fresh.nc", "b", "c"}))
        << "nothing left behind";
    EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 0);
    for (const std::string& e : HostEntries(root.dir())) std::filesystem::remove_all(root.dir() + "/" + e);
  }
  plat::SetRefusedRenameFlags(0);
  plat::SetRefusedHardLinks(false);
}

// Writers racing for one name where neither the flag nor hard links exist:
// exactly one of them takes it, the others are refused, none is replaced.
TEST(FileOps, RacingNoReplaceWritersWithoutTheFlagTakeANameOnce) {
  TempCeRoot root;
  plat::SetRefusedRenameFlags(RENAME_NOREPLACE | RENAME_EXCHANGE);
  plat::SetRefusedHardLinks(true);
  for (int round = 0; round < 20; ++round) {
    constexpr int kWriters = 6;
    for (int i = 0; i < kWriters; ++i) WriteHost(root.host("\\s" + std::to_string(i) + ".nc"), std::to_string(i));
    std::atomic<int> won{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i)
      writers.emplace_back([&, i] {
        const std::string src = "\\s" + std::to_string(i) + ".nc";
        const bool ok = i % 3 == 0   ? plat::MoveFile(src, "\\one.nc")
                        : i % 3 == 1 ? plat::CopyFile(src, "\\one.nc", true)
                                     : [&] {
                                         plat::AtomicFileWriter w;
                                         return w.Open("\\one.nc") && w.Write("w", 1) && w.CommitNew();
                                       }();
        won += ok ? 1 : 0;
      });
    for (auto& t : writers) t.join();
    EXPECT_EQ(won.load(), 1) << "round " << round;
    for (const std::string& e : HostEntries(root.dir())) std::filesystem::remove_all(root.dir() + "/" + e);
  }
  plat::SetRefusedRenameFlags(0);
  plat::SetRefusedHardLinks(false);
}

// The start-up clean-up of folders a replace broke off: a set-aside old
// folder gets its name back when it is missing and goes when the new one
// took it; a copy goes when its real name is there and is listed from then
// on when it is not. Operator folders named like them stay as they are.
TEST(AtomicWrite, LeftoverFoldersOfAReplaceAreGivenBackOrRemoved) {
  TempCeRoot root;
  const struct {
    const char* what;
    unsigned refused;   // rename flags the file system refuses
    int seam;           // the replace's seam where the power goes; -1 none
    std::string after;  // what "job\f.nc" holds afterwards
    int removed;
  } cases[] = {
      {"set aside, new one not yet in place", RENAME_EXCHANGE, 1, "old", 1},
      {"set aside, new one in place", RENAME_EXCHANGE, 2, "new", 1},
      {"exchanged, old not yet removed", 0, 2, "new", 1},
      {"before the swap", 0, 0, "old", 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = "\\case" + std::to_string(++n);
    ASSERT_TRUE(plat::CreateDirectories(dir + "\\job"));
    WriteHost(root.host(dir + "\\job\\f.nc"), "old");
    ASSERT_TRUE(CrashedIn([&] {
      plat::SetRefusedRenameFlags(c.refused);
      plat::SetFolderReplaceHook([&](int seam) {
        if (seam == c.seam) ::_exit(0);
      });
      const std::string fresh = plat::CreateTempFolderBeside(dir + "\\job");
      WriteHost(plat::HostPath(fresh + "\\f.nc"), "new");
      plat::ReplaceFolder(fresh, dir + "\\job");
    }));
    // The replace's own folders are not listed (the old one, set aside, is
    // missing from the list until the clean-up gives it back).
    EXPECT_EQ(Listed(dir).count("job"), c.seam == 1 ? 0u : 1u);
    EXPECT_LE(Listed(dir).size(), 1u);
    EXPECT_EQ(plat::RemoveLeftoverTempFiles(dir), c.removed);
    EXPECT_EQ(HostEntries(root.host(dir)), std::set<std::string>{"job"});
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile(dir + "\\job\\f.nc", &text));
    EXPECT_EQ(text, c.after);
  }
  // A copy whose real name is missing stays, and shows.
  const std::string fresh = plat::CreateTempFolderBeside("\\alone\\job");
  EXPECT_TRUE(fresh.empty()) << "no folder to make it in";
  ASSERT_TRUE(plat::CreateDirectory("\\alone"));
  const std::string copy = plat::CreateTempFolderBeside("\\alone\\job");
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(Listed("\\alone"), std::set<std::string>{});
  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\alone"), 0);
  EXPECT_EQ(Listed("\\alone"), std::set<std::string>{copy.substr(copy.rfind('\\') + 1)});

  // Operator folders that look like leftovers, and links, are neither
  // hidden, renamed, followed nor removed.
  ASSERT_TRUE(plat::CreateDirectory("\\outside"));
  WriteHost(root.host("\\outside\\keep.nc"), "keep");
  const std::set<std::string> mine = {
      "door",     "door.old20240115", "gate.old20240115", "frame.tmp20240115", "job.~vo0badf00d", "job.~vt12345678",
      "job.~new", "job.old"};
  ASSERT_TRUE(plat::CreateDirectory("\\mine"));
  for (const std::string& f : mine) {
    ASSERT_TRUE(plat::CreateDirectory("\\mine\\" + f));
    WriteHost(root.host("\\mine\\" + f + "\\f.nc"), f);
  }
  namespace fs = std::filesystem;
  fs::create_directory_symlink(root.host("\\outside"), root.host("\\mine\\link.~vt12345678"));
  std::set<std::string> all = mine;
  all.insert("link.~vt12345678");
  EXPECT_EQ(Listed("\\mine"), all);
  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 0);
  EXPECT_EQ(HostEntries(root.host("\\mine")), all);
  for (const std::string& f : mine) EXPECT_TRUE(fs::exists(root.host("\\mine\\" + f + "\\f.nc"))) << f;
  EXPECT_TRUE(fs::exists(root.host("\\outside\\keep.nc")));
}

// A whole-file read takes files up to its limit and refuses larger ones
// without reading (or allocating) them; the head of a file reads its first
// bytes whatever its size.
TEST(ReadWholeFile, StopsAtItsLimitAndTheHeadReadsOnlyTheStart) {
  TempCeRoot root;
  const std::string ten = "0123456789";
  ASSERT_TRUE(plat::WriteFileAtomic("\\ten.bin", std::string_view(ten)));
  struct Case {
    uint64_t limit;
    bool read;
  } cases[] = {{9, false}, {10, true}, {11, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    std::string text = "old";
    EXPECT_EQ(plat::ReadWholeFile("\\ten.bin", &text, c.limit), c.read);
    EXPECT_EQ(text, c.read ? ten : std::string("old"));
  }
  std::string empty = "old";
  ASSERT_TRUE(plat::WriteFileAtomic("\\empty.bin", std::string_view()));
  EXPECT_TRUE(plat::ReadWholeFile("\\empty.bin", &empty, 0));
  EXPECT_EQ(empty, "");

  // 1 TiB, sparse: refused by the default limit, its head read.
  ASSERT_EQ(::truncate(root.host("\\ten.bin").c_str(), off_t{1} << 40), 0);
  std::vector<uint8_t> bytes{1};
  errno = 0;
  EXPECT_FALSE(plat::ReadWholeFile("\\ten.bin", &bytes));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(plat::ReadFileHead("\\ten.bin", 4, &bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'0', '1', '2', '3'}));
  ASSERT_TRUE(plat::ReadFileHead("\\empty.bin", 4, &bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(plat::ReadFileHead("\\missing.bin", 4, &bytes));
}

// A stick holding links to the controller's program folder and to "/": no
// list, read, write, copy, delete or rename below the stick's root goes
// through one; a link is listed, deleted and renamed as itself. The slot
// placed as a link by hand and a CE root reached through a link still list,
// copy and take output.
TEST(StickLinks, NoLinkBelowTheStickRootIsFollowed) {
  TempCeRoot root;
  namespace fs = std::filesystem;
  const std::string real = root.dir() + "/real";
  fs::create_directories(real + "/硬盘2/ProcessFile");
  fs::create_directories(real + "/stick/sub");
  fs::create_directory_symlink(real, root.dir() + "/linkedroot");
  plat::SetCeRoot(root.dir() + "/linkedroot");
  fs::create_directory_symlink(real + "/stick", real + "/USB Storage");
  const std::string programs = real + "/硬盘2/ProcessFile";
  WriteHost(programs + "/keep.nc", "keep");
  WriteHost(real + "/stick/a.nc", "stick");
  fs::create_directory_symlink(programs, real + "/stick/progs");
  fs::create_directory_symlink("/", real + "/stick/host");
  fs::create_symlink(programs + "/keep.nc", real + "/stick/linked.nc");
  const std::string stick = "\\USB Storage";

  // Listed as themselves: no linked folder is a folder row.
  std::map<std::string, uint32_t> rows;
  plat::FileFind find;
  ASSERT_TRUE(find.FindFirst(stick + "\\*.*"));
  do rows[find.Data().name] = find.Data().attributes;
  while (find.FindNext());
  EXPECT_EQ(rows.size(), 5u);
  for (const char* link : {"progs", "host", "linked.nc"}) {
    EXPECT_FALSE(rows[link] & plat::FILE_ATTRIBUTE_DIRECTORY) << link;
    EXPECT_TRUE(rows[link] & plat::FILE_ATTRIBUTE_REPARSE_POINT) << link;
  }
  EXPECT_TRUE(rows["sub"] & plat::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(find.FindFirst(stick + "\\progs\\*.*")) << "not entered";
  EXPECT_FALSE(find.FindFirst(stick + "\\host\\*.*"));
  EXPECT_FALSE(plat::FolderExists(stick + "\\progs"));
  EXPECT_FALSE(plat::FileExists(stick + "\\linked.nc"));

  // Nothing is read, written or deleted through them.
  std::string text;
  EXPECT_FALSE(plat::ReadWholeFile(stick + "\\linked.nc", &text));
  EXPECT_FALSE(plat::ReadWholeFile(stick + "\\progs\\keep.nc", &text));
  EXPECT_FALSE(plat::CopyFile(stick + "\\linked.nc", "\\硬盘2\\ProcessFile\\copy.nc", true));
  EXPECT_FALSE(plat::CopyFile("\\硬盘2\\ProcessFile\\keep.nc", stick + "\\progs\\out.nc", true));
  EXPECT_FALSE(plat::WriteFileAtomic(stick + "\\progs\\out.nc", std::string_view("x")));
  EXPECT_FALSE(plat::DeleteFile(stick + "\\progs\\keep.nc"));
  EXPECT_FALSE(plat::MoveFile(stick + "\\progs\\keep.nc", stick + "\\taken.nc"));
  EXPECT_FALSE(plat::SetFileAttributes(stick + "\\linked.nc", plat::FILE_ATTRIBUTE_READONLY));
  plat::CFile file;
  EXPECT_FALSE(file.Open(stick + "\\linked.nc", plat::CFile::modeRead));
  EXPECT_FALSE(file.Open(stick + "\\progs\\keep.nc", plat::CFile::modeRead));
  EXPECT_EQ(HostEntries(programs), std::set<std::string>{"keep.nc"});
  ASSERT_TRUE(plat::ReadWholeFile("\\硬盘2\\ProcessFile\\keep.nc", &text));
  EXPECT_EQ(text, "keep");

  // Renamed and deleted as links.
  EXPECT_TRUE(plat::MoveFile(stick + "\\progs", stick + "\\progs2"));
  EXPECT_TRUE(fs::is_symlink(real + "/stick/progs2"));
  EXPECT_TRUE(plat::DeleteFile(stick + "\\progs2"));
  EXPECT_TRUE(plat::DeleteFile(stick + "\\linked.nc"));
  EXPECT_EQ(HostEntries(programs), std::set<std::string>{"keep.nc"});

  // The linked slot and the linked root work as ever.
  ASSERT_TRUE(plat::CopyFile("\\硬盘2\\ProcessFile\\keep.nc", stick + "\\sub\\out.nc", true));
  ASSERT_TRUE(plat::CopyFile(stick + "\\a.nc", "\\硬盘2\\ProcessFile\\a.nc", true));
  ASSERT_TRUE(plat::ReadWholeFile(stick + "\\sub\\out.nc", &text));
  EXPECT_EQ(text, "keep");
  EXPECT_TRUE(plat::FolderExists(stick + "\\sub"));
  plat::SetCeRoot(root.dir());
}

// Forged and damaged journal entries are dropped, never acted on: one that
// climbs out of the root with "..", one whose way passes a folder link, and
// a plain file where the journal belongs (set aside and reported once;
// writes go on).
TEST(AtomicWrite, ForgedJournalEntriesTouchNothingOutsideTheRoot) {
  TempCeRoot root;
  const std::string outside = root.dir() + "-outside";
  std::filesystem::create_directories(outside);
  WriteHost(outside + "/victim.nc.~vt0badcafe", "theirs");
  WriteHost(outside + "/other.nc.~vt0badbeef", "theirs");
  WriteHost(outside + "/far.nc.~vt0badf00d", "theirs");
  std::filesystem::create_directory_symlink(outside, root.host("\\linked"));
  ASSERT_TRUE(plat::CreateDirectory("\\inside"));
  for (const char* f : {"keep.nc", "word.nc.~vt12345678", "tail.nc.~vt0badd00d"})
    WriteHost(root.host(std::string("\\inside\\") + f), "mine");
  const std::string journal = root.host("\\.vantrel-temporaries");
  std::filesystem::create_directories(journal);
  const struct {
    const char* word;
    std::string path;
  } forged[] = {
      {"0badcafe", root.dir() + "/inside/../../" + std::filesystem::path(outside).filename().string() +
                       "/victim.nc.~vt0badcafe"},
      {"0badbeef", root.dir() + "/linked/other.nc.~vt0badbeef"},
      // Outside the root altogether, on no stick.
      {"0badf00d", outside + "/far.nc.~vt0badf00d"},
      // Inside, but not a temporary's name, or another entry's word.
      {"0badc0de", root.dir() + "/inside/keep.nc"},
      {"0badfeed", root.dir() + "/inside/word.nc.~vt12345678"},
      // A line no write makes.
      {"0badd00d", root.dir() + "/inside/tail.nc.~vt0badd00d\nrm -rf"},
  };
  for (const auto& f : forged) WriteHost(journal + "/" + f.word, f.path);
  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 0);
  EXPECT_EQ(HostEntries(outside),
            (std::set<std::string>{"victim.nc.~vt0badcafe", "other.nc.~vt0badbeef", "far.nc.~vt0badf00d"}));
  EXPECT_EQ(HostEntries(root.host("\\inside")),
            (std::set<std::string>{"keep.nc", "word.nc.~vt12345678", "tail.nc.~vt0badd00d"}));
  EXPECT_TRUE(HostEntries(journal).empty()) << "the forged entries are dropped";

  // A plain file in the journal's place: the start sets it aside before
  // anything reports it, the report installed later gets it once, and the
  // writes that need the journal still work. One found while running is
  // reported as it happens, under a name of its own.
  const auto asides = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root.dir()))
      if (e.path().filename().string().rfind(".vantrel-temporaries.set-aside-", 0) == 0)
        names.insert("\\" + e.path().filename().string());
    return names;
  };
  std::mutex toldMutex;
  std::vector<std::string> told;
  const auto report = [&](const std::string& cePath) {
    std::lock_guard lock(toldMutex);
    told.push_back(cePath);
  };
  for (const bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "found at the start" : "found by a write");
    const std::set<std::string> before = asides();
    std::filesystem::remove_all(journal);
    WriteHost(journal, "not a folder");
    if (atStart) {
      EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 0);
      EXPECT_TRUE(std::filesystem::is_directory(journal)) << "put right before any write";
      plat::SetJournalSetAsideReport(report);
    }
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
      writers.emplace_back([t] {
        const std::string name = "\\inside\\w" + std::to_string(t) + ".ini";
        for (int i = 0; i < 5; ++i) EXPECT_TRUE(plat::WriteFileAtomic(name, std::string_view("x")));
      });
    for (std::thread& w : writers) w.join();
    EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(journal));
    std::set<std::string> added = asides();
    for (const std::string& b : before) added.erase(b);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(ReadHost(root.host(*added.begin())), "not a folder");
    std::lock_guard lock(toldMutex);
    ASSERT_EQ(told.size(), atStart ? 1u : 2u);
    EXPECT_EQ(told.back(), *added.begin());
  }
  plat::SetJournalSetAsideReport(nullptr);
  std::filesystem::remove_all(outside);
}

// The journal's entry is on disk before the temporary it names exists. A
// write alone flushes an entry of its own; an operation under one batch
// flushes one entry, before its first temporary, for all of them, and the
// files it copies into its temporary folders need none. Killed half-way,
// the operation's temporaries go at the next start; in the controller's
// storage a new folder's half copy goes too.
TEST(AtomicWrite, TheJournalIsFlushedOnceAnOperationBeforeItsTemporaries) {
  TempCeRoot root;
  ASSERT_TRUE(plat::CreateDirectories("\\src\\job\\deep"));
  ASSERT_TRUE(plat::CreateDirectory("\\dst"));
  for (const char* f : {"\\src\\a.nc", "\\src\\b.nc", "\\src\\job\\j.nc", "\\src\\job\\deep\\d.nc"})
    WriteHost(root.host(f), f);
  struct Step {
    plat::JournalStep step;
    std::string path;
  };
  std::mutex mutex;
  std::vector<Step> steps;
  plat::SetJournalOrderHook([&](plat::JournalStep s, const std::string& path) {
    std::lock_guard lock(mutex);
    steps.push_back({s, path});
  });
  auto flushes = [&] {
    return std::count_if(steps.begin(), steps.end(),
                         [](const Step& s) { return s.step == plat::JournalStep::EntryFlushed; });
  };
  const std::string journal = root.host("\\.vantrel-temporaries");

  // Single writes: an entry each, flushed before the temporary is made.
  for (const auto& write : std::vector<std::function<bool()>>{
           [] { return plat::WriteFileAtomic("\\dst\\state.ini", std::string_view("x")); },
           [] { return plat::CopyFile("\\src\\a.nc", "\\dst\\single.nc", true); },
           [] { return !plat::CreateTempFileBeside("\\dst\\t.nc").empty(); }}) {
    steps.clear();
    ASSERT_TRUE(write());
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].step, plat::JournalStep::EntryFlushed);
    EXPECT_EQ(steps[0].path.rfind(journal + "/", 0), 0u);
    EXPECT_EQ(steps[1].step, plat::JournalStep::TemporaryMade);
    EXPECT_EQ(steps[0].path.substr(steps[0].path.size() - 8), steps[1].path.substr(steps[1].path.size() - 8))
        << "the entry is the temporary's";
  }
  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 1) << "the temporary file made alone";

  // A batch: one flush first, then every temporary with the batch's word.
  steps.clear();
  std::string word;
  {
    const plat::TempBatch batch("\\dst\\");
    ASSERT_TRUE(batch.Active());
    ASSERT_TRUE(plat::CopyFile("\\src\\a.nc", "\\dst\\a.nc", true));
    ASSERT_TRUE(plat::CopyFile("\\src\\b.nc", "\\dst\\b.nc", true));
    const std::string fresh = plat::CreateTempFolderBeside("\\dst\\job", true);
    ASSERT_FALSE(fresh.empty());
    ASSERT_TRUE(plat::CreateDirectory(fresh + "\\deep"));
    ASSERT_TRUE(plat::CopyFile("\\src\\job\\j.nc", fresh + "\\j.nc", true));
    ASSERT_TRUE(plat::CopyFile("\\src\\job\\deep\\d.nc", fresh + "\\deep\\d.nc", true));
    EXPECT_EQ(HostEntries(plat::HostPath(fresh)), (std::set<std::string>{"deep", "j.nc"}))
        << "no temporaries inside";
    EXPECT_EQ(HostEntries(journal).size(), 1u);
    ASSERT_TRUE(plat::SyncFileSystemOf(fresh));
    ASSERT_TRUE(plat::MoveFile(fresh, "\\dst\\job"));
  }
  ASSERT_GE(steps.size(), 4u);
  EXPECT_EQ(flushes(), 1);
  EXPECT_EQ(steps[0].step, plat::JournalStep::EntryFlushed);
  word = steps[0].path.substr(steps[0].path.size() - 8);
  for (size_t i = 1; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].step, plat::JournalStep::TemporaryMade) << steps[i].path;
    EXPECT_EQ(steps[i].path.substr(steps[i].path.size() - 8), word) << steps[i].path;
  }
  EXPECT_EQ(steps.size(), 4u) << "two files and the folder, nothing inside it";
  EXPECT_TRUE(HostEntries(journal).empty()) << "the batch's entry goes with it";
  std::string text;
  ASSERT_TRUE(plat::ReadWholeFile("\\dst\\job\\deep\\d.nc", &text));
  EXPECT_EQ(text, "\\src\\job\\deep\\d.nc");
  plat::SetJournalOrderHook(nullptr);

  // Killed half-way: a file at its rename, then a new folder's copy half
  // made. The next start removes both and the one entry.
  const struct {
    const char* what;
    bool folder;
  } kills[] = {{"a file at its rename", false}, {"a new folder's copy", true}};
  for (const auto& k : kills) {
    SCOPED_TRACE(k.what);
    ASSERT_TRUE(CrashedIn([&] {
      const plat::TempBatch batch("\\dst\\");
      plat::CopyFile("\\src\\a.nc", "\\dst\\new1.nc", true);
      plat::SetBeforeRenameHook([](const std::string&) { ::_exit(0); });
      if (k.folder) {
        const std::string fresh = plat::CreateTempFolderBeside("\\dst\\job2", true);
        plat::CopyFile("\\src\\job\\j.nc", fresh + "\\j.nc", true);
      } else {
        plat::CopyFile("\\src\\b.nc", "\\dst\\new2.nc", true);
      }
    }));
    EXPECT_EQ(HostEntries(journal).size(), 1u);
    EXPECT_EQ(Listed("\\dst").count("job2"), 0u);
    EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 1);
    EXPECT_EQ(HostEntries(root.host("\\dst")),
              (std::set<std::string>{"a.nc", "b.nc", "job", "new1.nc", "single.nc", "state.ini"}));
    EXPECT_TRUE(HostEntries(journal).empty());
    std::filesystem::remove(root.host("\\dst\\new1.nc"));
  }
}

// Copy, cut, paste, delete and new folder on a temporary root, with a host
// that records the operator's messages and answers the questions.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "common/datapaths.h"
#include "common/langstr.h"
#include "files/fileoperation.h"
#include "files/progfilemanager.h"
#include "files/programeditfile.h"
#include "files/writenames.h"
#include "platform/system/files.h"
#include "tests/files/fileopshost.h"
#include "tests/files/together.h"
#include "tests/testsupport/tempcefs.h"

namespace {

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& f : {prog, usb}) plat::CreateDirectories(f);
    ops.SetHost(&host);
    host.program.folder = prog;
    host.usb.folder = usb;
  }
  void Write(const std::string& cePath, const std::string& text = "G0 X1\n") {
    std::ofstream(root.host(cePath), std::ios::binary) << text;
  }
  std::string Read(const std::string& cePath) {
    std::string s;
    plat::ReadWholeFile(cePath, &s);
    return s;
  }
  // The list of a folder with these rows selected.
  CMemoryFileList& ListOf(const std::vector<std::string>& rows, const std::vector<int>& selected) {
    list = CMemoryFileList();
    std::vector<FileRow> r;
    for (const auto& n : rows) r.push_back({n, GetFileType(n)});
    list.SetRows(r);
    list.Select(selected);
    return list;
  }
  void Take(const std::string& folder, const std::vector<std::string>& names, bool copy) {
    std::vector<int> all;
    for (size_t i = 0; i < names.size(); ++i) all.push_back(static_cast<int>(i));
    ops.CopyToClipboard(&ListOf(names, all), folder, copy);
  }
  // Pastes and waits for the worker.
  void PasteInto(const std::string& target, bool toProgramList = true) {
    ops.Paste(target, toProgramList);
    ASSERT_TRUE(WaitForWorkersToEnd(10000));
    EXPECT_FALSE(g_pasteThread);
  }
  static std::string Text(int id) { return LangStr(id); }

  TempCeRoot root;
  const std::string prog = "\\硬盘2\\ProcessFile\\";
  const std::string usb = "\\USB Storage\\";
  FileOpsHost host;
  CFileOperation ops;
  CMemoryFileList list;
};

TEST_F(Clipboard, CopyPastesIntoEveryFolderACutOnceNothingForItsOwnFolder) {
  Write(prog + "a.nc", "A");
  plat::CreateDirectories(prog + "one");
  plat::CreateDirectories(prog + "two");
  Take(prog, {"a.nc"}, true);
  PasteInto(prog);  // its own folder: nothing
  EXPECT_EQ(host.program.copies, 0);
  PasteInto(prog + "one\\");
  PasteInto(prog + "two\\");
  EXPECT_EQ(Read(prog + "one\\a.nc"), "A");
  EXPECT_EQ(Read(prog + "two\\a.nc"), "A");
  EXPECT_EQ(host.program.added, (std::vector<std::string>{"a.nc", "a.nc"}));
  EXPECT_EQ(host.program.ends, 2);
  EXPECT_FALSE(host.program.busy);

  Take(prog + "one\\", {"a.nc"}, false);
  host.program.folder = prog + "one\\";
  PasteInto(prog + "two\\sub\\" == "" ? prog : prog + "three\\");  // a folder that is not there: the copy fails
  EXPECT_EQ(host.told, std::vector<std::string>{Text(42389) + "a.nc"});
  EXPECT_TRUE(plat::FileExists(prog + "one\\a.nc")) << "a cut keeps its source when the copy fails";
  plat::CreateDirectories(prog + "three");
  host.told.clear();
  Take(prog + "one\\", {"a.nc"}, false);
  PasteInto(prog + "three\\");
  EXPECT_EQ(Read(prog + "three\\a.nc"), "A");
  EXPECT_FALSE(plat::FileExists(prog + "one\\a.nc"));
  EXPECT_EQ(host.program.removed, std::vector<std::string>{"a.nc"});
  EXPECT_TRUE(ops.Clipboard().sourceFolder.empty()) << "a cut is pasted once";
  const int copies = host.program.copies;
  PasteInto(prog + "two\\");
  EXPECT_EQ(host.program.copies, copies);
}

// Operator names that look like the program's temporaries (dates, hex
// words, even the writes' own form) are the operator's: listed, copied,
// moved and renamed like any other, and kept by the start-up clean-up.
TEST_F(Clipboard, NamesThatLookLikeTemporariesAreTheOperators) {
  const std::vector<std::string> names = {"door.old20240115", "gate.old20240115", "frame.tmp20240115",
                                          "job.~vt0badcafe", "job.~vo12345678"};
  const std::vector<std::string> files = {"keep.tmp0badcafe", "panel.tmp20240115", "x.nc.~vt20240115"};
  plat::CreateDirectories(prog + "src");
  for (const std::string& n : names) {
    plat::CreateDirectories(prog + "src\\" + n + "\\inner.tmp0badcafe");
    Write(prog + "src\\" + n + "\\a.nc", n);
    Write(prog + "src\\" + n + "\\inner.tmp0badcafe\\b.nc", n);
  }
  for (const std::string& f : files) Write(prog + "src\\" + f, f);
  plat::CreateDirectories(prog + "door");
  auto listed = [](const std::string& folder) {
    std::set<std::string> out;
    plat::FileFind find;
    if (find.FindFirst(folder + "*.*")) {
      do out.insert(find.Data().name);
      while (find.FindNext());
    }
    return out;
  };
  std::set<std::string> all(names.begin(), names.end());
  all.insert(files.begin(), files.end());
  EXPECT_EQ(listed(prog + "src\\"), all);

  // Copied (folders with their look-alike sub-folders) and moved.
  std::vector<std::string> entries = names;
  entries.insert(entries.end(), files.begin(), files.end());
  plat::CreateDirectories(prog + "copy");
  Take(prog + "src\\", entries, true);
  PasteInto(prog + "copy\\");
  EXPECT_EQ(host.told, std::vector<std::string>{});
  EXPECT_EQ(listed(prog + "copy\\"), all);
  for (const std::string& n : names) {
    EXPECT_EQ(Read(prog + "copy\\" + n + "\\a.nc"), n);
    EXPECT_EQ(Read(prog + "copy\\" + n + "\\inner.tmp0badcafe\\b.nc"), n);
  }
  plat::CreateDirectories(prog + "moved");
  Take(prog + "copy\\", entries, false);
  PasteInto(prog + "moved\\");
  EXPECT_EQ(listed(prog + "moved\\"), all);
  EXPECT_EQ(listed(prog + "copy\\"), std::set<std::string>{});
  // Renamed to such a name, and back.
  EXPECT_TRUE(plat::MoveFile(prog + "door", prog + "door.old20240116"));
  EXPECT_EQ(listed(prog).count("door.old20240116"), 1u);

  // The next start keeps every one of them.
  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 0);
  EXPECT_EQ(listed(prog + "src\\"), all);
  EXPECT_EQ(listed(prog + "moved\\"), all);
  EXPECT_EQ(listed(prog).count("door.old20240116"), 1u);
}

// The paste runs on the side of its source: from the stick it is the U-disk
// side's paste, from the program folder the program side's.
TEST_F(Clipboard, TheSideOfAPasteFollowsItsSource) {
  Write(usb + "u.nc");
  Write(prog + "p.nc");
  Take(usb, {"u.nc"}, true);
  PasteInto(prog, true);
  EXPECT_EQ(host.usb.copies, 1);
  EXPECT_EQ(host.program.added, std::vector<std::string>{"u.nc"});
  Take(prog, {"p.nc"}, true);
  PasteInto(usb, false);
  EXPECT_EQ(host.program.copies, 1);
  EXPECT_EQ(host.usb.added, std::vector<std::string>{"p.nc"});
  EXPECT_TRUE(plat::FileExists(usb + "p.nc"));
}

TEST_F(Clipboard, OverwriteAsksAndReplacesOnlyAfterTheWholeCopy) {
  Write(prog + "x.nc", "new");
  plat::CreateDirectories(prog + "d");
  Write(prog + "d\\x.nc", "old");
  Take(prog, {"x.nc"}, true);
  host.answers[21] = false;
  PasteInto(prog + "d\\");
  EXPECT_EQ(host.asked, (std::vector<std::pair<int, std::string>>{{21, "x.nc"}}));
  EXPECT_EQ(Read(prog + "d\\x.nc"), "old");

  // A copy that fails half-way leaves the old file.
  host.answers[21] = true;
  host.program.failCopiesAfter = 0;
  PasteInto(prog + "d\\");
  EXPECT_EQ(Read(prog + "d\\x.nc"), "old");
  EXPECT_EQ(host.told, std::vector<std::string>{Text(42389) + "x.nc"});

  host.program.failCopiesAfter = -1;
  PasteInto(prog + "d\\");
  EXPECT_EQ(Read(prog + "d\\x.nc"), "new");
  EXPECT_TRUE(host.program.added.empty()) << "the target keeps its row";
}

TEST_F(Clipboard, AFolderOverwriteThatFailsHalfWayLeavesTheOldFolder) {
  for (const char* f : {"src\\job", "dst\\job"}) plat::CreateDirectories(prog + f);
  Write(prog + "src\\job\\1.nc", "new1");
  Write(prog + "src\\job\\2.nc", "new2");
  Write(prog + "dst\\job\\1.nc", "old1");
  Write(prog + "dst\\job\\keep.nc", "old");
  Take(prog + "src\\", {"job"}, false);
  host.program.failCopiesAfter = 1;
  PasteInto(prog + "dst\\");
  EXPECT_EQ(Read(prog + "dst\\job\\1.nc"), "old1");
  EXPECT_EQ(Read(prog + "dst\\job\\keep.nc"), "old");
  EXPECT_TRUE(plat::FileExists(prog + "src\\job\\2.nc")) << "the cut keeps its source";
  EXPECT_FALSE(plat::FolderExists(prog + "dst\\job.~new"));

  host.program.failCopiesAfter = -1;
  Take(prog + "src\\", {"job"}, false);
  PasteInto(prog + "dst\\");
  EXPECT_EQ(Read(prog + "dst\\job\\2.nc"), "new2");
  EXPECT_FALSE(plat::FileExists(prog + "dst\\job\\keep.nc"));
  EXPECT_FALSE(plat::FolderExists(prog + "src\\job"));
}

// The loaded program, and a folder holding it, is never replaced or moved
// away while loaded, on either side; paths are compared whole.
TEST_F(Clipboard, TheLoadedProgramIsNeitherReplacedNorMoved) {
  for (const char* f : {"job", "job2", "in"}) plat::CreateDirectories(prog + f);
  Write(prog + "job\\p.nc", "loaded");
  Write(prog + "job2\\p.nc");
  Write(prog + "in\\p.nc", "other");
  Write(usb + "p.nc", "stick");
  host.loaded = prog + "job\\p.nc";
  const struct {
    const char* what;
    std::string from;
    std::vector<std::string> names;
    bool copy;
    std::string to;
    bool toProgramList;
    int message;
  } cases[] = {
      {"onto it from the stick", usb, {"p.nc"}, true, prog + "job\\", true, 40248},
      {"onto it from the program folder", prog + "in\\", {"p.nc"}, true, prog + "job\\", true, 40248},
      {"onto its folder", prog + "in\\..\\", {"job"}, true, prog, true, 40248},
      {"cut away", prog + "job\\", {"p.nc"}, false, prog + "in\\", true, 42391},
      {"its folder cut away", prog, {"job"}, false, usb, false, 42391},
  };
  for (const auto& c : cases) {
    host.told.clear();
    host.answers[21] = true;
    Take(c.from, c.names, c.copy);
    PasteInto(c.to, c.toProgramList);
    EXPECT_EQ(host.told, std::vector<std::string>{Text(c.message)}) << c.what;
    EXPECT_EQ(Read(prog + "job\\p.nc"), "loaded") << c.what;
  }
  EXPECT_EQ(Read(prog + "in\\p.nc"), "other");

  // "job2" is not "job": its file is replaced without a word.
  host.told.clear();
  Take(prog + "in\\", {"p.nc"}, true);
  PasteInto(prog + "job2\\");
  EXPECT_TRUE(host.told.empty());
  EXPECT_EQ(Read(prog + "job2\\p.nc"), "other");
  EXPECT_EQ(ops.CheckInUse(prog + "job2", "job2"), 0);
  EXPECT_EQ(ops.CheckInUse(prog + "job", "job"), 1);
  EXPECT_EQ(ops.CheckInUse(prog + "job\\p.nc", "p.nc"), 1);
  host.edited = prog + "in\\p.nc";
  EXPECT_EQ(ops.CheckInUse(prog + "in", "in"), 2);
  EXPECT_EQ(host.told.back(), Text(40241));
}

TEST_F(Clipboard, AFolderIsNotPastedIntoItselfOrItsSubFolder) {
  plat::CreateDirectories(prog + "a\\b");
  Write(prog + "a\\b\\x.nc");
  for (const std::string& target : {prog + "a\\", prog + "a\\b\\"}) {
    host.told.clear();
    Take(prog, {"a"}, true);
    PasteInto(target);
    EXPECT_EQ(host.told, std::vector<std::string>{Text(42388)}) << target;
  }
  EXPECT_FALSE(plat::FolderExists(prog + "a\\a"));
  EXPECT_FALSE(plat::FolderExists(prog + "a\\b\\a"));
  // "a2" is another folder.
  plat::CreateDirectories(prog + "a2");
  Take(prog, {"a"}, true);
  PasteInto(prog + "a2\\");
  EXPECT_TRUE(plat::FileExists(prog + "a2\\a\\b\\x.nc"));
}

// Tree walks never follow a symbolic link: a copy leaves it out, a delete
// removes the link and keeps what it names.
TEST_F(Clipboard, TreeWalksLeaveSymbolicLinksAlone) {
  plat::CreateDirectories("\\outside");
  Write("\\outside\\precious.nc", "keep");
  plat::CreateDirectories(prog + "job");
  Write(prog + "job\\a.nc");
  std::filesystem::create_directory_symlink(root.host("\\outside"), root.host(prog + "job\\link"));
  std::filesystem::create_directory_symlink(root.host(prog + "job"), root.host(prog + "job\\loop"));
  Take(prog, {"job"}, false);
  plat::CreateDirectories(prog + "to");
  PasteInto(prog + "to\\");
  EXPECT_TRUE(plat::FileExists(prog + "to\\job\\a.nc"));
  EXPECT_FALSE(std::filesystem::exists(root.host(prog + "to\\job\\link")));
  EXPECT_FALSE(std::filesystem::exists(root.host(prog + "to\\job\\loop")));
  EXPECT_FALSE(plat::FolderExists(prog + "job"));
  EXPECT_EQ(Read("\\outside\\precious.nc"), "keep");
}

// Linux tells "A.NC" from "a.nc" where the panel's disk would not: no
// question is asked, and both files exist side by side afterwards.
TEST_F(Clipboard, CaseSensitiveNamesOnLinux) {
  plat::CreateDirectories(prog + "d");
  Write(prog + "A.NC", "upper");
  Write(prog + "d\\a.nc", "lower");
  Take(prog, {"A.NC"}, false);
  PasteInto(prog + "d\\");
  EXPECT_TRUE(host.asked.empty());
  EXPECT_EQ(Read(prog + "d\\A.NC"), "upper");
  EXPECT_EQ(Read(prog + "d\\a.nc"), "lower");
}

TEST_F(Clipboard, MoreThanFortyNamesAllPasteAndABusySideStartsNoSecondPaste) {
  std::vector<std::string> names;
  for (int i = 0; i < 45; ++i) {
    names.push_back("f" + std::to_string(i) + ".nc");
    Write(prog + names.back());
  }
  plat::CreateDirectories(prog + "to");
  Take(prog, names, true);
  EXPECT_EQ(ops.Clipboard().count, 45);
  host.program.busy = true;  // an output runs
  PasteInto(prog + "to\\");
  EXPECT_EQ(host.program.copies, 0);
  host.program.busy = false;
  PasteInto(prog + "to\\");
  EXPECT_EQ(host.program.copies, 45);
  EXPECT_TRUE(plat::FileExists(prog + "to\\f44.nc"));
}

TEST_F(Clipboard, DeleteWithItsProtections) {
  for (const char* f : {"a.nc", "b.nc", "c.nc"}) Write(prog + f);
  plat::CreateDirectories(prog + "dir\\sub");
  Write(prog + "dir\\sub\\x.nc");
  const std::vector<std::string> rows = {"dir", "a.nc", "b.nc", "c.nc"};

  // Nothing selected; a transfer running; the machine running a program of this folder.
  ops.DeleteSelected(&ListOf(rows, {}), prog, true);
  host.program.busy = true;
  ops.DeleteSelected(&ListOf(rows, {1}), prog, true);
  host.program.busy = false;
  host.loaded = prog + "a.nc";
  host.runState = RunState::AutoRun;
  ops.DeleteSelected(&ListOf(rows, {2}), prog, true);
  EXPECT_EQ(host.told, (std::vector<std::string>{Text(40318), Text(40453), prog + "a.nc" + Text(40621)}));
  EXPECT_TRUE(plat::FileExists(prog + "b.nc"));

  // Three rows, the first the loaded program answered with Cancel.
  host.runState = RunState::Idle;
  host.answers[33] = false;
  ops.DeleteSelected(&ListOf(rows, {1, 2, 3}), prog, true);
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"dir", "a.nc"}));
  EXPECT_TRUE(plat::FileExists(prog + "a.nc"));
  EXPECT_FALSE(plat::FileExists(prog + "c.nc"));
  EXPECT_EQ(host.capacity, 3);

  // The loaded program deleted when idle: unloaded.
  host.answers[33] = true;
  ASSERT_EQ(list.SelectedRows(), std::vector<int>{1});
  ops.DeleteSelected(&list, prog, true);
  EXPECT_FALSE(plat::FileExists(prog + "a.nc"));
  EXPECT_EQ(host.unloads, 1);

  // A folder goes with its tree; the edited program's folder stays.
  host.edited = prog + "dir\\sub\\x.nc";
  list.Select({0});
  ops.DeleteSelected(&list, prog, true);
  EXPECT_TRUE(plat::FolderExists(prog + "dir"));
  host.edited.clear();
  ops.DeleteSelected(&list, prog, true);
  EXPECT_FALSE(plat::FolderExists(prog + "dir"));
  EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(Clipboard, NewFolderNamesRunOnFromTheListedFolders) {
  const std::string base = LangStr(41005);
  const struct {
    std::vector<std::string> rows;
    std::string made;
  } cases[] = {
      {{}, base},
      {{base, base + " (1)"}, base + " (2)"},
      {{base + " (1)"}, base},
  };
  for (const auto& c : cases) {
    CMemoryFileList l;
    std::vector<FileRow> rows;
    for (const auto& n : c.rows) rows.push_back({n, 0});
    l.SetRows(rows);
    ops.NewFolder(&l, prog);
    EXPECT_EQ(l.Row(0).name, c.made);
    EXPECT_TRUE(plat::FolderExists(prog + c.made));
    CFileOperation::DeleteFolderTree(prog + c.made);
  }
}

// Clearing the memory takes the rows' names in the folder the list shows:
// the sub-folder's files go, the same names in the program folder stay
// (they were not on the screen). Folder rows keep their folders and rows.
TEST_F(Clipboard, ClearMemoryDeletesTheListedFilesOfTheShownFolderOnly) {
  const std::string sub = prog + "job\\";
  for (const char* f : {"a.nc", "b.iso", "keep.nc"}) Write(prog + f);
  for (const char* f : {"a.nc", "b.iso"}) Write(sub + f);
  plat::CreateDirectories(sub + "inner");
  Write(sub + "inner\\c.nc");
  plat::CreateDirectories(sub + "old.nc");  // a folder named like a program
  const std::string password = GetFilePasswordPath();
  plat::CreateDirectories(GetDefaultParamDir());
  Write(password, std::string("1\0"
                              "2\0",
                              4));
  host.loaded = sub + "a.nc";

  ops.ClearMemory(&ListOf({"inner", "old.nc", "a.nc", "b.iso", "gone.nc"}, {}), sub);
  EXPECT_EQ(host.asked, (std::vector<std::pair<int, std::string>>{{37, ""}}));
  EXPECT_EQ(list.Names(), (std::vector<std::string>{"inner", "old.nc"}));
  EXPECT_FALSE(plat::FileExists(sub + "a.nc"));
  EXPECT_FALSE(plat::FileExists(sub + "b.iso"));
  EXPECT_TRUE(plat::FileExists(sub + "inner\\c.nc"));
  EXPECT_TRUE(plat::FolderExists(sub + "old.nc"));
  for (const char* f : {"a.nc", "b.iso", "keep.nc"}) EXPECT_TRUE(plat::FileExists(prog + f)) << f;
  EXPECT_EQ(host.unloads, 1);
  EXPECT_EQ(host.capacity, 1);
  EXPECT_FALSE(plat::FileExists(password));
  EXPECT_TRUE(host.told.empty());

  // The loaded program elsewhere is not unloaded.
  host.loaded = prog + "keep.nc";
  ops.ClearMemory(&ListOf({"a.nc", "b.iso"}, {}), prog);
  EXPECT_EQ(list.RowCount(), 0);
  EXPECT_TRUE(plat::FileExists(prog + "keep.nc"));
  EXPECT_EQ(host.unloads, 1);
}

// Each refusal deletes nothing, not even the password file.
TEST_F(Clipboard, ClearMemoryRefusals) {
  for (const char* f : {"a.nc", "b.nc"}) Write(prog + f);
  const std::string password = GetFilePasswordPath();
  plat::CreateDirectories(GetDefaultParamDir());
  Write(password, std::string("1\0", 2));
  const struct {
    const char* what;
    std::function<void(FileOpsHost&)> set;
    std::vector<std::string> rows;
    bool asked;
    int told;  // string id, 0 for none
  } cases[] = {
      {"not idle", [](FileOpsHost& h) { h.runState = RunState::AutoRun; }, {"a.nc", "b.nc"}, false, 40553},
      {"no rows", [](FileOpsHost&) {}, {}, false, 0},
      {"cancelled", [](FileOpsHost& h) { h.answers[37] = false; }, {"a.nc", "b.nc"}, true, 0},
      {"transfer", [](FileOpsHost& h) { h.program.busy = true; }, {"a.nc", "b.nc"}, true, 40453},
      {"edited", [&](FileOpsHost& h) { h.edited = prog + "b.nc"; }, {"a.nc", "b.nc"}, true, 40241},
  };
  for (const auto& c : cases) {
    host.runState = RunState::Idle;
    host.answers.clear();
    host.program.busy = false;
    host.edited.clear();
    host.asked.clear();
    host.told.clear();
    c.set(host);
    ops.ClearMemory(&ListOf(c.rows, {}), prog);
    EXPECT_EQ(host.asked.size(), c.asked ? 1u : 0u) << c.what;
    EXPECT_EQ(host.told, c.told ? std::vector<std::string>{Text(c.told)} : std::vector<std::string>{}) << c.what;
    EXPECT_EQ(list.Names(), c.rows) << c.what;
    EXPECT_TRUE(plat::FileExists(prog + "a.nc") && plat::FileExists(prog + "b.nc")) << c.what;
    EXPECT_TRUE(plat::FileExists(password)) << c.what;
  }
  EXPECT_EQ(host.unloads, 0);
}

// The output to a stick: new entries are copied and listed on the stick's
// list; an existing one is replaced only after the question, and only once
// the new copy is whole; a failed copy says so and keeps the old file; the
// file open in the editor ends the output with the page's message.
// A stick whose file system refuses the no-replace rename and has no hard
// links (exFAT through FUSE) still takes output, moves and copies within
// it, of files and of new folders; nothing is left behind, and a name that
// is taken is never replaced.
TEST_F(Clipboard, AStickWithoutTheNoReplaceRenameStillTakesPrograms) {
  plat::SetRefusedRenameFlags(RENAME_NOREPLACE | RENAME_EXCHANGE);
  plat::SetRefusedHardLinks(true);
  Write(prog + "out.nc", "out");
  Write(prog + "cut.nc", "cut");
  plat::CreateDirectories(prog + "dir\\sub");
  Write(prog + "dir\\sub\\x.nc", "x");
  Write(usb + "in.nc", "in");
  Write(usb + "taken.nc", "stick's");
  plat::CreateDirectories(usb + "inner");
  host.program.busy = true;
  host.program.go = true;
  ASSERT_TRUE(ops.StartOutputToUsb({"out.nc", "dir"}, prog, usb));
  ASSERT_TRUE(WaitForWorkersToEnd(10000));
  Take(prog, {"cut.nc"}, false);
  PasteInto(usb, false);
  Take(usb, {"in.nc", "dir"}, true);
  PasteInto(usb + "inner\\", false);
  // Another writer takes the name while the copy runs: never replaced.
  plat::SetBeforeRenameHook([&](const std::string& hostTarget) {
    if (hostTarget == root.host(usb + "late.nc")) std::ofstream(hostTarget, std::ios::binary) << "theirs";
  });
  Write(prog + "late.nc", "mine");
  Take(prog, {"late.nc"}, true);
  PasteInto(usb, false);
  plat::SetBeforeRenameHook(nullptr);
  plat::SetRefusedRenameFlags(0);
  plat::SetRefusedHardLinks(false);

  EXPECT_EQ(Read(usb + "out.nc"), "out");
  EXPECT_EQ(Read(usb + "dir\\sub\\x.nc"), "x");
  EXPECT_EQ(Read(usb + "cut.nc"), "cut");
  EXPECT_FALSE(plat::FileExists(prog + "cut.nc"));
  EXPECT_EQ(Read(usb + "inner\\in.nc"), "in");
  EXPECT_EQ(Read(usb + "inner\\dir\\sub\\x.nc"), "x");
  EXPECT_EQ(Read(usb + "late.nc"), "theirs");
  EXPECT_EQ(host.told, std::vector<std::string>{Text(42389) + "late.nc" + Text(42864)});
  std::set<std::string> left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root.host(usb)))
    left.insert(std::filesystem::relative(e.path(), root.host(usb)).string());
  EXPECT_EQ(left, (std::set<std::string>{"out.nc", "dir", "dir/sub", "dir/sub/x.nc", "cut.nc", "in.nc", "taken.nc",
                                         "inner", "inner/in.nc", "inner/dir", "inner/dir/sub", "inner/dir/sub/x.nc",
                                         "late.nc"}));
}

TEST_F(Clipboard, OutputToTheStickAsksBeforeReplacingAndStopsAtTheEditedFile) {
  Write(prog + "a.nc", "new a");
  Write(prog + "b.nc", "new b");
  Write(prog + "e.nc", "edited");
  Write(prog + "z.nc", "z");
  plat::CreateDirectories(prog + "dir");
  Write(prog + "dir\\x.nc", "x");
  Write(usb + "a.nc", "old a");
  Write(usb + "b.nc", "old b");
  auto output = [&](std::vector<std::string> names) {
    host.program.busy = true;
    host.program.go = true;
    ASSERT_TRUE(ops.StartOutputToUsb(std::move(names), prog, usb));
    ASSERT_TRUE(WaitForWorkersToEnd(10000));
    EXPECT_FALSE(host.program.busy);
  };

  host.answers[21] = false;  // keep the stick's a.nc
  output({"dir", "a.nc"});
  EXPECT_EQ(Read(usb + "dir\\x.nc"), "x");
  EXPECT_EQ(Read(usb + "a.nc"), "old a");
  EXPECT_EQ(host.usb.added, std::vector<std::string>{"dir"});
  EXPECT_EQ(host.asked, (std::vector<std::pair<int, std::string>>{{21, "a.nc"}}));

  host.answers[21] = true;
  host.program.copies = 0;
  host.program.failCopiesAfter = 1;  // a.nc copies, b.nc fails
  output({"a.nc", "b.nc"});
  EXPECT_EQ(Read(usb + "a.nc"), "new a");
  EXPECT_EQ(Read(usb + "b.nc"), "old b");
  EXPECT_EQ(host.told, std::vector<std::string>{Text(42389) + "b.nc"});
  host.program.failCopiesAfter = -1;

  host.edited = prog + "e.nc";
  output({"z.nc", "e.nc", "b.nc"});
  EXPECT_EQ(Read(usb + "z.nc"), "z");
  EXPECT_FALSE(plat::FileExists(usb + "e.nc"));
  EXPECT_EQ(Read(usb + "b.nc"), "old b");
  EXPECT_EQ(host.pageMessages, std::vector<unsigned>{kMsgPageOutputEdited});
  EXPECT_EQ(host.program.ends, 3);

  // Cancelled before it began: nothing is copied.
  host.edited.clear();
  host.program.busy = true;
  host.program.go = false;
  ASSERT_TRUE(ops.StartOutputToUsb({"e.nc"}, prog, usb));
  ASSERT_TRUE(WaitForWorkersToEnd(10000));
  EXPECT_FALSE(plat::FileExists(usb + "e.nc"));
  EXPECT_FALSE(host.program.busy);
}

std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
std::string Narrow(const std::u16string& ascii) {
  std::string s;
  for (char16_t c : ascii) s += static_cast<char>(c);
  return s;
}

}  // namespace

// A row that is itself a link (a stick formatted ext4 can carry one to any
// folder): a delete removes the link, a replace replaces the link, a cut or
// a copy does not read through it. What the link names stays whole.
TEST_F(Clipboard, ALinkAtTheTopIsRemovedOrReplacedAsALinkNeverFollowed) {
  enum class Act { Delete, Replace, Cut, Copy };
  const struct {
    const char* what;
    Act act;
    std::string row;         // the linked row
    bool linkStays;          // the link itself is still there afterwards
    std::vector<int> asked;  // the questions (answered OK)
  } cases[] = {
      {"delete of a folder row", Act::Delete, "lnk", false, {23}},
      {"delete of a program-file row", Act::Delete, "lnk.nc", false, {23}},
      {"folder pasted over it", Act::Replace, "lnk", false, {21}},
      {"file pasted over it", Act::Replace, "lnk.nc", false, {21}},
      {"cut of a linked folder", Act::Cut, "lnk", true, {}},
      {"copy of a linked file", Act::Copy, "lnk.nc", true, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string base = prog + "case" + std::to_string(++n) + "\\";
    const std::string outside = "\\outside" + std::to_string(n);
    plat::CreateDirectories(outside + "\\deep");
    Write(outside + "\\precious.nc", "keep");
    Write(outside + "\\deep\\more.nc", "keep too");
    plat::CreateDirectories(base + "dst");
    plat::CreateDirectories(base + "src\\lnk");
    Write(base + "src\\lnk\\new.nc", "new");
    Write(base + "src\\lnk.nc", "new");
    // The linked row: in the shown folder for a delete, a cut or a copy; in
    // the target folder for a replace.
    const std::string linked = (c.act == Act::Replace ? base + "dst\\" : base) + c.row;
    const bool file = c.row.find(".nc") != std::string::npos;
    std::filesystem::create_symlink(root.host(file ? outside + "\\precious.nc" : outside), root.host(linked));
    host.asked.clear();
    host.told.clear();
    switch (c.act) {
      case Act::Delete:
        ops.DeleteSelected(&ListOf({c.row}, {0}), base, true);
        EXPECT_TRUE(host.told.empty()) << c.what << ": the delete succeeded";
        break;
      case Act::Replace:
        Take(base + "src\\", {c.row}, true);
        PasteInto(base + "dst\\");
        EXPECT_EQ(Read(base + "dst\\" + (file ? "lnk.nc" : "lnk\\new.nc")), "new") << c.what;
        EXPECT_FALSE(std::filesystem::is_symlink(root.host(linked))) << c.what;
        break;
      case Act::Cut:
      case Act::Copy:
        Take(base, {c.row}, c.act == Act::Copy);
        PasteInto(base + "dst\\");
        EXPECT_FALSE(std::filesystem::exists(root.host(base + "dst\\" + c.row))) << c.what;
        EXPECT_EQ(host.told, std::vector<std::string>{Text(42389) + c.row}) << c.what;
        break;
    }
    std::vector<int> asked;
    for (const auto& a : host.asked) asked.push_back(a.first);
    EXPECT_EQ(asked, c.asked) << c.what;
    if (c.act != Act::Replace) {
      EXPECT_EQ(std::filesystem::is_symlink(root.host(linked)), c.linkStays) << c.what;
    }
    EXPECT_EQ(Read(outside + "\\precious.nc"), "keep") << c.what;
    EXPECT_EQ(Read(outside + "\\deep\\more.nc"), "keep too") << c.what;
  }
}

// The name a copy writes is claimed from its start to its rename: a load of
// it meanwhile is refused, and the rename itself re-checks, so neither a
// program loaded meanwhile nor a file another writer put there is replaced.
// Where the file system cannot rename without replacing, nothing is copied.
TEST_F(Clipboard, ACopyRacingALoadOrAnotherWriterReplacesNothing) {
  enum class Meanwhile { OtherWriter, NoReplaceRefused, OtherWriterNoFlag, LoadTried, ProgramLoaded, LoadUnderWay };
  const struct {
    const char* what;
    Meanwhile meanwhile;
    bool targetExists;  // the paste replaces (after question 21)
    std::string after;  // the target afterwards ("" absent)
    int message;        // told (0 none); 42389 names the file
  } cases[] = {
      {"another writer puts the name", Meanwhile::OtherWriter, false, "theirs", 42389},
      {"a file system without a no-replace rename", Meanwhile::NoReplaceRefused, false, "new", 0},
      {"another writer, no no-replace rename nor hard links", Meanwhile::OtherWriterNoFlag, false, "theirs", 42389},
      {"a load of the name is tried", Meanwhile::LoadTried, true, "new", 0},
      {"the name is loaded just before the rename", Meanwhile::ProgramLoaded, true, "old", 40248},
      {"a load of the name runs when the paste starts", Meanwhile::LoadUnderWay, true, "old", 40248},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dst = prog + "race" + std::to_string(++n) + "\\";
    const std::string target = dst + "x.nc";
    plat::CreateDirectories(dst);
    Write(prog + "x.nc", "new");
    if (c.targetExists) Write(target, "old");
    host.told.clear();
    host.loaded.clear();
    bool loadRefused = false;
    plat::SetBeforeRenameHook([&](const std::string& hostTarget) {
      if (hostTarget != root.host(target)) return;
      switch (c.meanwhile) {
        case Meanwhile::OtherWriter:
        case Meanwhile::OtherWriterNoFlag: std::ofstream(hostTarget, std::ios::binary) << "theirs"; break;
        case Meanwhile::LoadTried:
          loadRefused = !CWriteNames::Instance().BeginLoad(target);
          if (!loadRefused) CWriteNames::Instance().EndLoad(target);
          break;
        case Meanwhile::ProgramLoaded: host.loaded = target; break;
        default: break;
      }
    });
    if (c.meanwhile == Meanwhile::NoReplaceRefused || c.meanwhile == Meanwhile::OtherWriterNoFlag)
      plat::SetRefusedRenameFlags(RENAME_NOREPLACE);
    plat::SetRefusedHardLinks(c.meanwhile == Meanwhile::OtherWriterNoFlag);
    if (c.meanwhile == Meanwhile::LoadUnderWay) {
      ASSERT_TRUE(CWriteNames::Instance().BeginLoad(target));
    }
    Take(prog, {"x.nc"}, true);
    PasteInto(dst);
    if (c.meanwhile == Meanwhile::LoadUnderWay) CWriteNames::Instance().EndLoad(target);
    plat::SetRefusedRenameFlags(0);
    plat::SetRefusedHardLinks(false);
    plat::SetBeforeRenameHook(nullptr);

    EXPECT_EQ(Read(target), c.after) << c.what;
    EXPECT_EQ(plat::FileExists(target), !c.after.empty()) << c.what;
    const std::vector<std::string> told =
        c.message == 0 ? std::vector<std::string>{}
                       : std::vector<std::string>{Text(c.message) + (c.message == 42389 ? "x.nc" : "")};
    EXPECT_EQ(host.told, told) << c.what;
    if (c.meanwhile == Meanwhile::LoadTried) {
      EXPECT_TRUE(loadRefused) << c.what;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.host(dst)), {}), c.after.empty() ? 0 : 1)
        << c.what << ": no temporary file is left";
    EXPECT_TRUE(CWriteNames::Instance().BeginLoad(target)) << c.what << ": the claim ends with the paste";
    CWriteNames::Instance().EndLoad(target);
  }
}

// A folder replace killed at each of its seams, with and without a file
// system that exchanges two names in one step: after the next start's
// clean-up the folder is whole under its name, old or new, nothing else
// is left, and the operator's own "job.~new" and "job.~old" are untouched.
TEST_F(Clipboard, AFolderReplaceKilledBetweenItsRenamesLosesNothing) {
  const struct {
    const char* what;
    unsigned refused;   // rename flags the file system does not know
    int seam;           // killed there (-1: not killed)
    const char* after;  // what job\a.nc holds afterwards
  } cases[] = {
      {"exchange: before the swap", 0, 0, "old"},
      {"exchange: swapped, old not yet removed", 0, 2, "new"},
      {"exchange: not killed", 0, -1, "new"},
      {"aside: before the swap", RENAME_EXCHANGE, 0, "old"},
      {"aside: old set aside, new not in place", RENAME_EXCHANGE, 1, "old"},
      {"aside: new in place, old not yet removed", RENAME_EXCHANGE, 2, "new"},
      {"aside: not killed", RENAME_EXCHANGE, -1, "new"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string dst = prog + "fold" + std::to_string(++n) + "\\";
    for (const char* f : {"src\\job\\sub", "job\\sub", "job.~new", "job.~old"}) plat::CreateDirectories(dst + f);
    Write(dst + "src\\job\\a.nc", "new");
    Write(dst + "src\\job\\sub\\b.nc", "new b");
    Write(dst + "job\\a.nc", "old");
    Write(dst + "job\\sub\\b.nc", "old b");
    Write(dst + "job\\only-old.nc", "old");
    Write(dst + "job.~new\\mine.nc", "operator's");
    Write(dst + "job.~old\\mine.nc", "operator's");
    Take(dst + "src\\", {"job"}, true);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      plat::SetRefusedRenameFlags(c.refused);
      plat::SetFolderReplaceHook([&](int seam) {
        if (seam == c.seam) ::kill(::getpid(), SIGKILL);
      });
      ops.Paste(dst, true);
      WaitForWorkersToEnd(10000);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WIFSIGNALED(status), c.seam >= 0) << c.what;
    plat::RemoveLeftoverTempFiles("\\");

    const bool fresh = std::string(c.after) == "new";
    EXPECT_EQ(Read(dst + "job\\a.nc"), c.after) << c.what;
    EXPECT_EQ(Read(dst + "job\\sub\\b.nc"), fresh ? "new b" : "old b") << c.what;
    EXPECT_EQ(plat::FileExists(dst + "job\\only-old.nc"), !fresh) << c.what;
    EXPECT_EQ(Read(dst + "job.~new\\mine.nc"), "operator's") << c.what;
    EXPECT_EQ(Read(dst + "job.~old\\mine.nc"), "operator's") << c.what;
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root.host(dst))) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"src", "job", "job.~new", "job.~old"})) << c.what;
  }
}

// A paste of a new folder, of a copy or a cut, killed before the folder
// takes its name (after its first file, and with all its files copied):
// the half copy is hidden from the list, the next start's clean-up removes
// it and its journal entry, and the source is whole where it was.
TEST_F(Clipboard, ANewFolderPasteKilledBeforeItIsInPlaceGoesAtTheNextStart) {
  const struct {
    const char* what;
    bool cut;
    int killedAtFile;  // the copy of the folder's n-th file ends in the kill
  } cases[] = {
      {"a copy, after its first file", false, 1},
      {"a copy, all files copied", false, 3},
      {"a cut, after its first file", true, 1},
      {"a cut, all files copied", true, 3},
  };
  const std::string journal = root.dir() + "/.vantrel-temporaries";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string from = usb + "from" + std::to_string(++n) + "\\";
    const std::string dst = prog + "new" + std::to_string(n) + "\\";
    plat::CreateDirectories(from + "job\\sub");
    plat::CreateDirectories(dst);
    Write(dst + "keep.nc", "mine");
    const std::map<std::string, std::string> files = {
        {"job\\a.nc", "a"}, {"job\\b.nc", "b"}, {"job\\sub\\c.nc", "c"}};
    for (const auto& [name, text] : files) Write(from + name, text);
    Take(from, {"job"}, !c.cut);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int copied = 0;
      plat::SetBeforeRenameHook([&](const std::string& hostTarget) {
        if (hostTarget.find("/job.~vn") != std::string::npos && ++copied == c.killedAtFile)
          ::kill(::getpid(), SIGKILL);
      });
      ops.Paste(dst, true);
      WaitForWorkersToEnd(10000);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed at its file";

    std::set<std::string> onDisk;
    for (const auto& e : std::filesystem::directory_iterator(root.host(dst))) onDisk.insert(e.path().filename());
    ASSERT_EQ(onDisk.size(), 2u) << "the half copy beside the operator's file";
    EXPECT_EQ(plat::FolderExists(dst + "job"), false);
    std::set<std::string> listed;
    plat::FileFind find;
    if (find.FindFirst(dst + "*.*")) {
      do listed.insert(find.Data().name);
      while (find.FindNext());
    }
    EXPECT_EQ(listed, std::set<std::string>{"keep.nc"}) << "hidden while its entry is there";

    plat::RemoveLeftoverTempFiles("\\");  // the next start
    onDisk.clear();
    for (const auto& e : std::filesystem::directory_iterator(root.host(dst))) onDisk.insert(e.path().filename());
    EXPECT_EQ(onDisk, std::set<std::string>{"keep.nc"});
    EXPECT_EQ(Read(dst + "keep.nc"), "mine");
    for (const auto& [name, text] : files) EXPECT_EQ(Read(from + name), text) << name;
    EXPECT_TRUE(std::filesystem::is_empty(journal));
  }
}

// What a write holds is held from its check to its end. A paste is paused
// at its rename while the others come for the same name (in other letter
// case too, and through a folder above it): each is refused or passes the
// name over, and the pasted file arrives whole. A paste onto a name another
// holds is refused with a named text.
TEST_F(Clipboard, ANameHeldByAPasteIsTakenByNoOtherWrite) {
  enum class Other { NewFile, Load, Edit, ClaimOtherCase, ClaimFolderAbove, NewFolderNamed };
  const struct {
    const char* what;
    Other other;
  } cases[] = {
      {"New File passes the name over", Other::NewFile},
      {"a load of the name in other letter case is refused", Other::Load},
      {"the editor does not open it", Other::Edit},
      {"a copy onto the name in other letter case is refused", Other::ClaimOtherCase},
      {"a copy onto the folder above is refused", Other::ClaimFolderAbove},
      {"a new folder of the name is passed over", Other::NewFolderNamed},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dst = prog + "held" + std::to_string(++n) + "\\";
    plat::CreateDirectories(dst);
    const std::string name = c.other == Other::NewFolderNamed ? LangStr(41005) : "Untitle1.iso";
    if (c.other == Other::NewFolderNamed) {
      plat::CreateDirectories(usb + name);
      Write(usb + name + "\\in.nc", "in");
    } else {
      Write(usb + name, "pasted");
    }
    bool refused = false;
    CProgFileManager files;
    files.SetCurrentFolder(dst);
    CMemoryFileList made;
    plat::SetBeforeRenameHook([&](const std::string& hostTarget) {
      // The paste's own rename (of the file, or of a file in its folder).
      if (hostTarget.rfind(root.host(dst + name), 0) != 0) return;
      const std::string upper = dst + "UNTITLE1.ISO";
      switch (c.other) {
        case Other::NewFile: EXPECT_TRUE(files.NewFile(&made)); break;
        case Other::Load: refused = !CWriteNames::Instance().BeginLoad(upper); break;
        case Other::Edit: refused = !CWriteNames::Instance().BeginEdit(dst + name); break;
        case Other::ClaimOtherCase: {
          const CWriteNames::Claim claim(upper);
          refused = claim.Why() == CWriteNames::Refusal::Writing;
          break;
        }
        case Other::ClaimFolderAbove: {
          const CWriteNames::Claim claim(prog + "HELD" + std::to_string(n));
          refused = claim.Why() == CWriteNames::Refusal::Writing;
          break;
        }
        case Other::NewFolderNamed: ops.NewFolder(&made, dst); break;
      }
    });
    host.told.clear();
    Take(usb, {name}, true);
    PasteInto(dst);
    plat::SetBeforeRenameHook(nullptr);
    EXPECT_TRUE(host.told.empty());
    if (c.other == Other::NewFolderNamed) {
      EXPECT_EQ(Read(dst + name + "\\in.nc"), "in");
      ASSERT_EQ(made.RowCount(), 1);
      EXPECT_EQ(made.Row(0).name, name + " (1)");
      EXPECT_TRUE(plat::FolderExists(dst + name + " (1)"));
      continue;
    }
    EXPECT_EQ(Read(dst + name), "pasted") << "nothing emptied or replaced the pasted file";
    if (c.other == Other::NewFile) {
      ASSERT_EQ(made.RowCount(), 1);
      EXPECT_EQ(made.Row(0).name, "Untitle2.iso");
      EXPECT_TRUE(plat::FileExists(dst + "Untitle2.iso"));
      EXPECT_EQ(plat::GetFileSize(dst + "Untitle2.iso"), 0);
    } else {
      EXPECT_TRUE(refused);
    }
    // Every hold ends with its write.
    const CWriteNames::Claim after(dst + name);
    EXPECT_TRUE(after.Held());
  }

  // The other way round: while another write, a load or the editor holds
  // the name, the paste of a copy or a cut is refused with the holder's
  // text, the file already there stays, and a cut keeps its source.
  const struct {
    const char* what;
    CWriteNames::Refusal holder;
    std::string told;
  } held[] = {
      {"another write", CWriteNames::Refusal::Writing, Text(42940) + "x.nc"},
      {"a load", CWriteNames::Refusal::Loading, Text(40248)},
      {"the editor", CWriteNames::Refusal::Editing, Text(40241)},
  };
  for (const bool cut : {false, true}) {
    for (const auto& h : held) {
      SCOPED_TRACE(std::string(h.what) + (cut ? ", a cut" : ", a copy"));
      const std::string dst = prog + "other\\";
      plat::CreateDirectories(dst);
      Write(dst + "X.NC", "theirs");
      Write(usb + "x.nc", "pasted");
      const std::string holding = dst + "X.NC";
      std::unique_ptr<CWriteNames::Claim> claim;
      if (h.holder == CWriteNames::Refusal::Writing) claim = std::make_unique<CWriteNames::Claim>(holding);
      if (h.holder == CWriteNames::Refusal::Loading) ASSERT_TRUE(CWriteNames::Instance().BeginLoad(holding));
      if (h.holder == CWriteNames::Refusal::Editing) ASSERT_TRUE(CWriteNames::Instance().BeginEdit(holding));
      host.told.clear();
      Take(usb, {"x.nc"}, !cut);
      PasteInto(dst);
      claim.reset();
      if (h.holder == CWriteNames::Refusal::Loading) CWriteNames::Instance().EndLoad(holding);
      if (h.holder == CWriteNames::Refusal::Editing) CWriteNames::Instance().EndEdit(holding);
      EXPECT_EQ(host.told, std::vector<std::string>{h.told});
      EXPECT_EQ(Read(dst + "X.NC"), "theirs");
      EXPECT_FALSE(plat::FileExists(dst + "x.nc"));
      EXPECT_EQ(Read(usb + "x.nc"), "pasted");
    }
  }
}

// Unpaused: New File in a tight loop while another thread writes the same
// names as a paste of new names does (held, never replacing). No pasted
// file is emptied, and every name is either the paste's or New File's.
TEST_F(Clipboard, NewFileRacingPastesEmptiesNothing) {
  const std::string dst = prog + "loop\\";
  plat::CreateDirectories(dst);
  CProgFileManager files;
  files.SetCurrentFolder(dst);
  constexpr int kRounds = 200;
  std::atomic<bool> go{false};
  std::set<int> pasted;
  std::thread paster([&] {
    while (!go) std::this_thread::yield();
    for (int i = 1; i <= 2 * kRounds; ++i) {
      const std::string path = dst + "Untitle" + std::to_string(i) + ".iso";
      const CWriteNames::Claim claim(path);
      if (!claim.Held()) continue;
      plat::AtomicFileWriter w;
      bool existed = false;
      if (w.Open(path) && w.Write("pasted", 6) && w.CommitNew(&existed)) pasted.insert(i);
    }
  });
  CMemoryFileList made;
  go = true;
  for (int i = 0; i < kRounds; ++i) ASSERT_TRUE(files.NewFile(&made));
  paster.join();
  ASSERT_EQ(made.RowCount(), kRounds);
  std::set<std::string> newFiles;
  for (int r = 0; r < made.RowCount(); ++r) newFiles.insert(made.Row(r).name);
  EXPECT_EQ(newFiles.size(), static_cast<size_t>(kRounds)) << "every New File made a name of its own";
  for (int i : pasted) {
    const std::string name = "Untitle" + std::to_string(i) + ".iso";
    EXPECT_EQ(Read(dst + name), "pasted") << name;
    EXPECT_EQ(newFiles.count(name), 0u) << name;
  }
  for (const std::string& name : newFiles) EXPECT_EQ(plat::GetFileSize(dst + name), 0) << name;
}

// Unpaused: two writes go for one name at the same moment, round after
// round, with no hook between them. Whatever the order, nothing one of
// them made is emptied or overwritten by the other, and the one that lost
// was told so (a refusal naming the name, or the question about the file
// that is there); New File, whose job is a name of its own, passes a
// taken name over instead.
TEST_F(Clipboard, TwoWritesStartedTogetherLoseNothingAndTheLoserIsTold) {
  // Every round is a race of its own; the count bounds the flushes.
  constexpr int kRounds = 40;
  struct Tally {
    int firstWon = 0, secondWon = 0, oneAfterOther = 0;
  };
  struct Race {
    const char* what;
    // Round k: makes its files; then the two run together; then the check
    // counts who won (and fails on anything lost).
    std::function<void(int)> prepare;
    std::function<void()> first, second;
    std::function<void(int, Tally&)> check;
  };
  const std::string dst = prog + "race\\";
  plat::CreateDirectories(dst);
  CProgFileManager files;
  files.SetCurrentFolder(dst);
  CMemoryFileList made;
  std::string name, opened;
  bool editRefused = false;
  const auto pasteOne = [&] {
    ops.Paste(dst, true);
    ASSERT_TRUE(WaitForWorkersToEnd(10000));
  };
  // What the paste was told or asked about this round.
  const auto pasteHeard = [&] {
    std::vector<std::string> heard = host.told;
    for (const auto& [number, about] : host.asked) heard.push_back(std::to_string(number) + " " + about);
    return heard;
  };
  const Race races[] = {
      {"New File against a paste of the name New File takes next",
       [&](int k) {
         int n = 1;
         while (plat::FileExists(dst + "Untitle" + std::to_string(n) + ".iso")) ++n;
         name = "Untitle" + std::to_string(n) + ".iso";
         made = CMemoryFileList();
         Write(usb + name, "pasted " + std::to_string(k));
         Take(usb, {name}, true);
         host.answers[21] = false;  // the operator keeps a file that is there
       },
       [&] { ASSERT_TRUE(files.NewFile(&made)); }, pasteOne,
       [&](int k, Tally& tally) {
         ASSERT_EQ(made.RowCount(), 1);
         const std::string newFile = made.Row(0).name;
         EXPECT_EQ(plat::GetFileSize(dst + newFile), 0) << newFile;
         if (Read(dst + name) == "pasted " + std::to_string(k)) {
           ++tally.secondWon;
           EXPECT_NE(newFile, name);
           EXPECT_TRUE(pasteHeard().empty());
         } else {
           ++tally.firstWon;
           EXPECT_EQ(newFile, name) << "New File took the name, the paste never replaced it";
           const std::vector<std::string> heard = pasteHeard();
           ASSERT_EQ(heard.size(), 1u) << name;
           EXPECT_NE(heard[0].find(name), std::string::npos) << heard[0];
         }
       }},
      {"a paste replacing a program against the editor opening it",
       [&](int k) {
         name = "e" + std::to_string(k) + ".nc";
         Write(dst + name, "old");
         Write(usb + name, "pasted");
         Take(usb, {name}, true);
         host.answers[21] = true;  // the operator confirmed the overwrite
         opened.clear();
         editRefused = false;
       },
       pasteOne,
       [&] {
         const std::string path = dst + name;
         if (!CWriteNames::Instance().BeginEdit(path)) {
           editRefused = true;
           return;
         }
         CProgramEditFile editor;
         if (editor.Open(path)) {
           opened = Narrow(editor.Text());
           EXPECT_EQ(editor.Save(Widen(opened + " edited")), CProgramEditFile::Result::Ok);
         }
         CWriteNames::Instance().EndEdit(path);
       },
       [&](int, Tally& tally) {
         const std::string now = Read(dst + name);
         if (editRefused) {
           ++tally.firstWon;
           EXPECT_EQ(now, "pasted");
           EXPECT_TRUE(host.told.empty());
         } else if (!host.told.empty()) {
           ++tally.secondWon;
           EXPECT_EQ(host.told, std::vector<std::string>{Text(40241)});
           EXPECT_EQ(opened, "old");
           EXPECT_EQ(now, "old edited");
         } else {
           // One after the other: the editor saved what it had opened, and
           // the paste replaced it whole or came first.
           ++tally.oneAfterOther;
           EXPECT_TRUE(now == "pasted" ? opened == "old" : now == "pasted edited" && opened == "pasted")
               << "opened \"" << opened << "\", now \"" << now << "\"";
         }
       }},
  };
  for (const Race& race : races) {
    SCOPED_TRACE(race.what);
    Tally tally;
    RaceRounds rounds;
    for (int k = 1; k <= kRounds && !HasFatalFailure(); ++k) {
      race.prepare(k);
      host.told.clear();
      host.asked.clear();
      rounds.Round(k, race.first, race.second);
      race.check(k, tally);
    }
    EXPECT_EQ(tally.firstWon + tally.secondWon + tally.oneAfterOther, kRounds);
    std::printf("%s: first %d, second %d, one after the other %d\n", race.what, tally.firstWon, tally.secondWon,
                tally.oneAfterOther);
  }
}

/*
 * Checks how the data root is chosen and kept, how the folder tree under it is made and cleared of
 * broken writes, and how a USB stick is searched for. The tests run on a fixture with a temporary
 * file tree, a sink that records messages and a sleep that only adds up the milliseconds, so the
 * long searches take no real time. The chosen root, the sink and the hooks are process-wide, so
 * the fixture sets them up before a test and undoes them after it.
 */
#include "common/datapaths.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "common/uisink.h"
#include "platform/system/files.h"
#include "tests/testsupport/tempcefs.h"

namespace {

// Keeps the messages in the order they came, so a test can count them as well as read them.
class RecordingSink : public IUiSink {
 public:
  void ShowStatusMessage(const std::string& text, int kind, int) override { status.push_back({text, kind}); }
  void MessageBox(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::pair<std::string, int>> status;
  std::vector<std::string> boxes;
};

class DataPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    // The lambda holds this fixture's address, so TearDown has to clear it before the fixture is
    // destroyed.
    SetStorageSearchSleepForTest([this](uint32_t ms) { slept += ms; });
    previous = SetUiSink(&sink);
  }
  void TearDown() override {
    SetUiSink(previous);
    SetStorageSearchSleepForTest(nullptr);
    // The unreadable-disk test sets this hook and relies on this line to remove it.
    plat::SetDiskFreeSpaceHook(nullptr);
    ResetDataRootForTest();
  }
  TempCeRoot root;
  RecordingSink sink;
  IUiSink* previous = nullptr;
  uint64_t slept = 0;
};

}  // namespace

TEST_F(DataPaths, SecondDiskWinsAndStaysChosen) {
  plat::CreateDirectory("\\硬盘2");
  plat::CreateDirectory("\\硬盘");
  EXPECT_EQ(GetDataRoot(), "\\硬盘2\\");
  EXPECT_EQ(g_dataRootKind, 2);
  // The folder goes away after the choice was made. The next call still returns it, because a root
  // once found is remembered and not searched for again.
  std::filesystem::remove_all(root.host("\\硬盘2"));
  EXPECT_EQ(GetDataRoot(), "\\硬盘2\\");
  EXPECT_EQ(GetSysParaPath(), "\\硬盘2\\Parameter\\Default\\SysPara.par");
  EXPECT_EQ(GetModifySavePath(), "\\硬盘2\\ProcessFile\\ModifySave.txt");
}

TEST_F(DataPaths, UnreadableSecondDiskMeansNoRootAtAll) {
  plat::CreateDirectory("\\硬盘2");
  plat::CreateDirectory("\\硬盘");
  // The query fails for paths that contain 硬盘2 and succeeds with one free byte for others. The
  // plain 硬盘 would therefore pass, yet it must not be taken in place of the unreadable second
  // disk.
  plat::SetDiskFreeSpaceHook([](const std::string& p, uint64_t* f) {
    *f = 1;
    return p.find("硬盘2") == std::string::npos;
  });
  EXPECT_EQ(GetDataRoot(), "");
  EXPECT_EQ(g_dataRootKind, 0);
  EXPECT_EQ(GetLogPath(), "Log.ini");  // bare relative path
}

TEST_F(DataPaths, LateRootIsFoundAndMissingRootIsReported) {
  // An empty result is not remembered: the same call finds the disk further down, once its folder
  // exists.
  EXPECT_EQ(GetDataRoot(), "");
  CheckDataStorage();
  ASSERT_EQ(sink.status.size(), 1u);
  EXPECT_EQ(sink.status[0].second, 0);
  CreateDataFolders();  // gives up at once without a root
  plat::CreateDirectory("\\硬盘");
  EXPECT_EQ(GetDataRoot(), "\\硬盘\\");
  EXPECT_EQ(g_dataRootKind, 1);
  CheckDataStorage();
  EXPECT_EQ(sink.status.size(), 1u);
}

TEST_F(DataPaths, FolderTreeIsCreatedOnceAndLeftAlone) {
  plat::CreateDirectory("\\硬盘2");
  CreateDataFolders();
  for (const char* f :
       {"Parameter", "Parameter\\Default", "Parameter\\User", "ProcessFile", "Recovery", "ProcessFile\\share"})
    EXPECT_TRUE(plat::FolderExists(std::string("\\硬盘2\\") + f)) << f;
  // Deleting and recreating a folder inside Parameter would change this time, so an equal value
  // shows that the second run left the tree alone.
  auto before = std::filesystem::last_write_time(root.host("\\硬盘2\\Parameter"));
  CreateDataFolders();
  EXPECT_EQ(std::filesystem::last_write_time(root.host("\\硬盘2\\Parameter")), before);
  EXPECT_EQ(slept, 0u);
}

TEST_F(DataPaths, WritesBrokenOffByACrashLeaveNothingAfterTheNextStart) {
  plat::CreateDirectory("\\硬盘2");
  CreateDataFolders();
  const std::string index = GetBreakFilePath();
  ASSERT_TRUE(plat::WriteFileAtomic(index, std::string_view("index")));
  ASSERT_TRUE(plat::WriteFileAtomic(index + ".scan", std::string_view("half")));
  // The child leaves through _exit, which skips destructors, so it does not tear down the fixture
  // it shares with the parent. Exit code 0 can only come from the hook; 1 means the write returned
  // without reaching its rename.
  for (const std::string& p : {GetSysParaPath(), GetCoordinatePath()}) {
    // A write the power cuts off just before its rename.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      plat::SetBeforeRenameHook([](const std::string&) { ::_exit(0); });
      plat::WriteFileAtomic(p, std::string_view("half"));
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // An operator's file that only looks like a leftover stays.
  ASSERT_TRUE(plat::WriteFileAtomic(GetProcessFileDir() + "a.nc.tmpffffffff", std::string_view("mine")));
  auto files = [&] {
    int entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root.dir()))
      entries += e.is_regular_file() && e.path().parent_path().filename() != ".vantrel-temporaries";
    return entries;
  };
  // The index, its .scan file, the two cut-off writes and the operator's file.
  EXPECT_EQ(files(), 5);
  RemoveWriteLeftovers();
  EXPECT_FALSE(plat::FileExists(index + ".scan"));
  EXPECT_EQ(files(), 2) << "only the index itself and the operator's file";
  EXPECT_TRUE(plat::FileExists(index));
  EXPECT_TRUE(plat::FileExists(GetProcessFileDir() + "a.nc.tmpffffffff"));
}

TEST_F(DataPaths, UsbSearchFindsTheFirstStick) {
  plat::CreateDirectory("\\USB Storage3");
  plat::CreateDirectory("\\USB Storage4");
  EXPECT_TRUE(FindUsbStorageQuiet());
  EXPECT_EQ(GetUsbRoot(), "\\USB Storage3\\");
  EXPECT_TRUE(IsUsbStoragePresent());
  EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(DataPaths, UsbSearchWithoutStickGivesUpAndSaysSoOnce) {
  SetUsbRoot("\\USB Storage\\");
  EXPECT_FALSE(IsUsbStoragePresent());
  EXPECT_EQ(GetUsbRoot(), "\\USB Storage\\");  // a quick test leaves the last root alone
  EXPECT_FALSE(FindUsbStorage());
  EXPECT_EQ(slept, 200u * 40u);  // 201 passes, 40 ms between them
  EXPECT_EQ(GetUsbRoot(), "");
  ASSERT_EQ(sink.boxes.size(), 1u);
  // Counted afresh: the quiet search waits 100 times 40 ms, which is 4000, and adds no box to the
  // one already recorded.
  slept = 0;
  EXPECT_FALSE(FindUsbStorageQuiet());
  EXPECT_EQ(slept, 100u * 40u);
  EXPECT_EQ(sink.boxes.size(), 1u);
}

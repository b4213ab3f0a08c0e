// USB sticks: folders and links placed in the four stick slots by hand, and
// sticks the desktop mounts, found from a mount table and a sysfs that the
// test builds under its own folder.

#include "platform/system/usbsticks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "common/datapaths.h"
#include "control/globals.h"
#include "files/fileoperation.h"
#include "files/usbfilemanager.h"
#include "platform/system/files.h"
#include "tests/files/fileopshost.h"
#include "tests/testsupport/tempcefs.h"

namespace fs = std::filesystem;

namespace {

// A fake /proc and /sys with four disks:
//   sdb  removable, not on the USB bus (a card reader), partition sdb1
//   sdc  not removable, on the USB bus, partition sdc1
//   sda  not removable, on the SATA bus (the machine's own disk), partition sda1
//   sde  removable, a file system on the whole disk (no partition)
class ProbeRoot {
 public:
  explicit ProbeRoot(const std::string& dir) : m_dir(dir) {
    Disk("platform/mmc0/mmc0:0001/block/sdb", "1", "8:16", "sdb1", "8:17");
    Disk("pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdc", "0", "8:32", "sdc1",
         "8:33");
    Disk("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", "0", "8:0", "sda1", "8:1");
    Disk("platform/reader/block/sde", "1", "8:64", "", "");
    for (const char* m :
         {"media/op/STICK", "run/media/op/USB DISK", "media/op/INTERNAL", "media/op/RAW", "mnt/other"})
      fs::create_directories(m_dir + "/" + m);
  }
  // Writes the mount table with the chosen lines.
  void Mount(const std::vector<std::string>& lines) {
    fs::create_directories(m_dir + "/proc/self");
    std::ofstream out(m_dir + "/proc/self/mountinfo");
    out << "22 1 0:21 / /proc rw,nosuid - proc proc rw\n";
    for (const auto& l : lines) out << l << "\n";
  }
  const std::string& dir() const { return m_dir; }
  // The volume id udev gives a device (its link in /dev/disk/by-uuid).
  void Volume(const std::string& id, const std::string& device) {
    fs::create_directories(m_dir + "/dev/disk/by-uuid");
    fs::create_symlink("../../" + device, m_dir + "/dev/disk/by-uuid/" + id);
  }

  static constexpr const char* kStick = "36 25 8:17 / /media/op/STICK rw,nosuid shared:1 - vfat /dev/sdb1 rw";
  static constexpr const char* kUsbDisk = "37 25 8:33 / /run/media/op/USB\\040DISK rw - exfat /dev/sdc1 rw";
  static constexpr const char* kInternal = "38 25 8:1 / /media/op/INTERNAL rw - ext4 /dev/sda1 rw";
  static constexpr const char* kRaw = "39 25 8:64 / /media/op/RAW rw - vfat /dev/sde rw";
  static constexpr const char* kOutside = "40 25 8:17 / /mnt/other rw - vfat /dev/sdb1 rw";
  static constexpr const char* kNetwork = "41 25 0:45 / /media/op/net rw - fuse.sshfs host: rw";

 private:
  void Disk(const std::string& devPath, const char* removable, const char* diskDev, const std::string& part,
            const char* partDev) {
    const std::string disk = m_dir + "/sys/devices/" + devPath;
    fs::create_directories(disk);
    std::ofstream(disk + "/removable") << removable << "\n";
    fs::create_directories(m_dir + "/sys/block");
    fs::create_directories(m_dir + "/sys/dev/block");
    const std::string name = fs::path(disk).filename();
    // sysfs links are relative, so they resolve inside the probe root.
    fs::create_directory_symlink("../devices/" + devPath, m_dir + "/sys/block/" + name);
    fs::create_directory_symlink("../../devices/" + devPath, m_dir + "/sys/dev/block/" + diskDev);
    if (!part.empty()) {
      fs::create_directories(disk + "/" + part);
      std::ofstream(disk + "/" + part + "/partition") << "1\n";
      fs::create_directory_symlink("../../devices/" + devPath + "/" + part, m_dir + "/sys/dev/block/" + partDev);
    }
  }
  std::string m_dir;
};

class UsbSticks : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDataRootForTest();
    SetStorageSearchSleepForTest([](uint32_t) {});
    plat::SetStickProbeRoot(probeDir);
    plat::ClearStickSlots();
  }
  void TearDown() override {
    plat::ClearStickSlots();
    plat::SetStickProbeRoot("/nonexistent-probe-root");
    SetStorageSearchSleepForTest(nullptr);
    ResetDataRootForTest();
  }
  TempCeRoot root;
  std::string probeDir = root.dir() + "-probe";
  ProbeRoot probe{probeDir};

 public:
  ~UsbSticks() override { fs::remove_all(probeDir); }
};

}  // namespace

TEST_F(UsbSticks, MountTableGivesTheRemovableAndUsbFileSystemsBelowMedia) {
  const std::string table = std::string(ProbeRoot::kStick) + "\n" + ProbeRoot::kUsbDisk + "\n" +
                            ProbeRoot::kInternal + "\n" + ProbeRoot::kRaw + "\n" + ProbeRoot::kOutside + "\n" +
                            ProbeRoot::kNetwork + "\n" + "garbage line\n\n";
  EXPECT_EQ(plat::FindMountedSticks(table, probeDir),
            (std::vector<std::string>{probeDir + "/media/op/STICK", probeDir + "/run/media/op/USB DISK",
                                      probeDir + "/media/op/RAW"}));
  EXPECT_TRUE(plat::FindMountedSticks("", probeDir).empty());
}

TEST_F(UsbSticks, MountedSticksFillTheFreeSlotsAndLeaveWhenUnmounted) {
  // Slot 1 holds a folder placed by hand, slot 3 a link to one.
  ASSERT_TRUE(plat::CreateDirectory("\\USB Storage"));
  fs::create_directories(probeDir + "/elsewhere");
  fs::create_directory_symlink(probeDir + "/elsewhere", root.dir() + "/USB Storage3");
  std::ofstream(probeDir + "/media/op/STICK/part.nc") << "G0 X1\n";
  std::ofstream(probeDir + "/media/op/RAW/raw.nc") << "G0 X2\n";

  probe.Mount({ProbeRoot::kStick, ProbeRoot::kUsbDisk, ProbeRoot::kRaw});
  EXPECT_EQ(plat::RefreshStickSlots(), 2);  // two free slots for three sticks
  EXPECT_EQ(plat::MappedStickSlot("USB Storage2"), probeDir + "/media/op/STICK");
  EXPECT_EQ(plat::MappedStickSlot("USB Storage4"), probeDir + "/run/media/op/USB DISK");
  EXPECT_FALSE(plat::MappedStickSlot("USB Storage"));
  EXPECT_FALSE(plat::MappedStickSlot("USB Storage3"));
  EXPECT_EQ(plat::HostPath("\\USB Storage2\\part.nc"), probeDir + "/media/op/STICK/part.nc");
  EXPECT_EQ(plat::GetFileSize("\\USB Storage2\\part.nc"), 6);
  EXPECT_EQ(plat::HostPath("\\USB Storage3\\a.nc"), root.dir() + "/USB Storage3/a.nc");
  // Nothing was made in the root for the mapped slots.
  for (const char* slot : {"/USB Storage2", "/USB Storage4"}) EXPECT_FALSE(fs::exists(root.dir() + slot)) << slot;

  // The first stick is unmounted: its slot goes to the one that had none;
  // the other keeps its slot.
  probe.Mount({ProbeRoot::kUsbDisk, ProbeRoot::kRaw});
  EXPECT_EQ(plat::RefreshStickSlots(), 2);
  EXPECT_EQ(plat::MappedStickSlot("USB Storage2"), probeDir + "/media/op/RAW");
  EXPECT_EQ(plat::MappedStickSlot("USB Storage4"), probeDir + "/run/media/op/USB DISK");
  EXPECT_FALSE(plat::FileExists("\\USB Storage2\\part.nc"));
  EXPECT_TRUE(plat::FileExists("\\USB Storage2\\raw.nc"));

  // A folder placed by hand in a mapped slot wins at the next look.
  ASSERT_EQ(::mkdir((root.dir() + "/USB Storage4").c_str(), 0755), 0);
  probe.Mount({});
  EXPECT_EQ(plat::RefreshStickSlots(), 0);
  EXPECT_FALSE(plat::MappedStickSlot("USB Storage2"));
  EXPECT_EQ(plat::HostPath("\\USB Storage4\\x"), root.dir() + "/USB Storage4/x");
}

TEST_F(UsbSticks, TheStickSearchFindsSticksByHandAndMounted) {
  struct Case {
    const char* name;
    std::vector<const char*> folders;  // placed by hand
    std::vector<std::string> mounts;
    const char* root;  // the USB root found, "" none
  } cases[] = {
      {"none", {}, {}, ""},
      {"by hand in the third slot", {"\\USB Storage3"}, {}, "\\USB Storage3\\"},
      {"a mounted stick", {}, {ProbeRoot::kUsbDisk}, "\\USB Storage\\"},
      {"a mounted stick beside one by hand", {"\\USB Storage"}, {ProbeRoot::kStick}, "\\USB Storage\\"},
      {"the machine's own disk is no stick", {}, {ProbeRoot::kInternal}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Placed in the root itself: a CE path of a slot leads to its stick while it is mapped.
    for (const char* f : c.folders) ASSERT_TRUE(fs::create_directory(root.dir() + "/" + (f + 1)));
    probe.Mount(c.mounts);
    EXPECT_EQ(SearchUsbStorage(3), *c.root != 0);
    EXPECT_EQ(GetUsbRoot(), c.root);
    EXPECT_EQ(IsUsbStoragePresent(), *c.root != 0);
    for (const char* f : c.folders) fs::remove(root.dir() + "/" + (f + 1));
  }
  // A mounted stick found, then unmounted: the one-pass check says it is gone.
  probe.Mount({ProbeRoot::kRaw});
  ASSERT_TRUE(SearchUsbStorage(1));
  probe.Mount({});
  EXPECT_FALSE(IsUsbStoragePresent());
  // A stop request ends a search at once.
  std::atomic<bool> stop{true};
  probe.Mount({ProbeRoot::kRaw});
  EXPECT_FALSE(SearchUsbStorage(kFullSearchPasses, &stop));
}

namespace {

// Runs `work` in a child process that a hook ends half-way ("a power
// cut", or the stick pulled); true when the hook was reached.
bool KilledIn(const std::function<void()>& work) {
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

std::set<std::string> HostNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::set<std::string> ListedNames(const std::string& ceFolder) {
  std::set<std::string> names;
  plat::FileFind find;
  if (find.FindFirst(ceFolder + "\\*.*")) {
    do names.insert(find.Data().name);
    while (find.FindNext());
  }
  return names;
}

}  // namespace

// An output to a stick killed half-way leaves its temporary on the stick,
// and the journal names the stick's volume. At the next start with the
// stick in, it goes; with the stick out nothing is touched and the entry
// waits until the stick search finds that volume again. A second stick of
// the same label, mounted where the first was, is never touched. A folder
// copy whose real name is missing stays on a stick, listed.
TEST_F(UsbSticks, AStickWriteKilledHalfWayIsCleanedWhenItsVolumeIsBack) {
  probe.Volume("AAAA-1111", "sdb1");
  probe.Volume("BBBB-2222", "sdc1");
  // The second stick, same label, same mount point, another volume.
  const std::string sameLabel = "37 25 8:33 / /media/op/STICK rw - vfat /dev/sdc1 rw";
  const std::string stick = probeDir + "/media/op/STICK";
  const std::string journal = root.dir() + "/.vantrel-temporaries";
  std::ofstream(root.dir() + "/src.nc") << "G0 X1\n";
  fs::create_directories(root.dir() + "/job");
  std::ofstream(root.dir() + "/job/in.nc") << "G0 X2\n";
  enum class At { In, Out, Other };
  const struct {
    const char* what;
    At atStart;
    bool folder;  // a new folder's copy killed, not a file
  } cases[] = {
      {"the stick in at the next start", At::In, false},
      {"the stick out at the next start, then plugged", At::Out, false},
      {"another stick of the same label in its place", At::Other, false},
      {"a folder copy, the stick in", At::In, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    probe.Mount({ProbeRoot::kStick});
    ASSERT_EQ(plat::RefreshStickSlots(), 1);
    ASSERT_TRUE(KilledIn([&] {
      const plat::TempBatch batch("\\USB Storage\\");
      plat::SetBeforeRenameHook([](const std::string&) { ::_exit(0); });
      if (c.folder) {
        const std::string fresh = plat::CreateTempFolderBeside("\\USB Storage\\job", true);
        plat::CopyFile("\\job\\in.nc", fresh + "\\in.nc", true);
      } else {
        plat::CopyFile("\\src.nc", "\\USB Storage\\big.nc", true);
      }
    }));
    const std::set<std::string> left = HostNames(stick);
    ASSERT_EQ(left.size(), 1u);
    const std::string leftover = *left.begin();
    EXPECT_EQ(leftover.rfind(c.folder ? "job.~vn" : "big.nc.~vt", 0), 0u) << leftover;
    EXPECT_TRUE(ListedNames("\\USB Storage").empty()) << "hidden while its entry is there";
    ASSERT_EQ(HostNames(journal).size(), 1u);
    std::string text;
    ASSERT_TRUE(plat::ReadWholeFile("\\.vantrel-temporaries\\" + *HostNames(journal).begin(), &text));
    EXPECT_NE(text.find("\nvolume AAAA-1111\n"), std::string::npos) << text;

    if (c.atStart == At::Out) probe.Mount({});
    if (c.atStart == At::Other) probe.Mount({sameLabel});
    plat::RefreshStickSlots();
    const int removed = plat::RemoveLeftoverTempFiles("\\");
    if (c.atStart == At::In) {
      EXPECT_EQ(removed, c.folder ? 0 : 1);
      EXPECT_EQ(HostNames(stick), c.folder ? std::set<std::string>{leftover} : std::set<std::string>{});
      EXPECT_EQ(ListedNames("\\USB Storage"), c.folder ? std::set<std::string>{leftover} : std::set<std::string>{})
          << "a folder copy is listed from now on";
      EXPECT_TRUE(HostNames(journal).empty());
    } else {
      EXPECT_EQ(removed, 0);
      EXPECT_EQ(HostNames(stick), std::set<std::string>{leftover}) << "nothing touched";
      EXPECT_EQ(HostNames(journal).size(), 1u) << "the entry waits for its volume";
      // Plugged in again: the stick search cleans it.
      probe.Mount({ProbeRoot::kStick});
      EXPECT_TRUE(FindUsbStorageQuiet());
      EXPECT_TRUE(HostNames(stick).empty());
      EXPECT_TRUE(HostNames(journal).empty());
    }
    fs::remove_all(stick);
    fs::create_directories(stick);
  }
}

namespace {

// The U-disk page as the import sees it: the stick's folder with the rows
// chosen; copies go straight through the atomic copy.
class ImportPage final : public IUsbImportPage {
 public:
  std::atomic<bool>& Busy() override { return busy; }
  std::atomic<bool>& Continue() override { return go; }
  bool CopyFileWithProgress(const std::string& source, const std::string& target, bool replace,
                            const plat::CommitGate& gate) override {
    plat::CopyProgress progress;
    progress.commit = gate;
    return plat::CopyFile(source, target, !replace, progress);
  }
  void EndProgress() override {}
  void AddFileToList(const std::string&) override {}
  void RemoveFromList(const std::string&) override {}
  std::string CurrentFolder() override { return "\\USB Storage\\"; }
  std::vector<std::string> SelectedNames() override { return names; }
  void RestoreButtonCaptions() override {}
  void EnableImportAndLoad(bool) override {}
  void ForgetLoadedProgram() override {}
  void FocusList() override {}

  std::atomic<bool> busy{false}, go{true};
  std::vector<std::string> names;
};

}  // namespace

// What an output killed half-way left on the stick goes when the next
// import from it or output onto it starts, before the stick search has run
// again; an operator's file that only looks like a temporary stays, and the
// import or output itself goes on.
TEST_F(UsbSticks, AKilledOutputsLeftoverGoesAtTheNextImportOrOutput) {
  probe.Volume("AAAA-1111", "sdb1");
  const std::string stick = probeDir + "/media/op/STICK";
  const std::string journal = root.dir() + "/.vantrel-temporaries";
  const std::string programs = "\\硬盘2\\ProcessFile\\";
  ASSERT_TRUE(plat::CreateDirectories(programs));
  std::ofstream(root.host(programs + "big.nc"), std::ios::binary) << std::string(5000, 'b');
  std::ofstream(root.host(programs + "out.nc"), std::ios::binary) << "G0 X3\n";
  FileOpsHost host;
  host.program.folder = programs;
  host.program.go = true;
  CFileOperation ops;
  ops.SetHost(&host);
  enum class Next { Import, Output };
  for (const Next next : {Next::Import, Next::Output}) {
    SCOPED_TRACE(next == Next::Import ? "an import" : "an output");
    probe.Mount({ProbeRoot::kStick});
    ASSERT_EQ(plat::RefreshStickSlots(), 1);
    std::ofstream(stick + "/a.nc", std::ios::binary) << "G0 X1\n";
    std::ofstream(stick + "/mine.nc.~vt0badcafe", std::ios::binary) << "mine";
    ASSERT_TRUE(KilledIn([&] {
      plat::SetBeforeRenameHook([](const std::string&) { ::_exit(0); });
      ops.OutputToUsbThread({"big.nc"}, programs, "\\USB Storage\\");
    }));
    std::set<std::string> left = HostNames(stick);
    left.erase("a.nc");
    left.erase("mine.nc.~vt0badcafe");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->rfind("big.nc.~vt", 0), 0u) << *left.begin();
    ASSERT_EQ(HostNames(journal).size(), 1u);

    if (next == Next::Import) {
      ImportPage page;
      page.names = {"a.nc"};
      CUsbFileManager usb;
      usb.SetPage(&page, &ops);
      g_importContinue = true;
      g_importAndLoadPending = -1;
      usb.ImportThread();
      std::string text;
      EXPECT_TRUE(plat::ReadWholeFile(programs + "a.nc", &text));
      EXPECT_EQ(text, "G0 X1\n");
    } else {
      ops.OutputToUsbThread({"out.nc"}, programs, "\\USB Storage\\");
      EXPECT_TRUE(host.told.empty());
    }
    std::set<std::string> want = {"a.nc", "mine.nc.~vt0badcafe"};
    if (next == Next::Output) want.insert("out.nc");
    EXPECT_EQ(HostNames(stick), want);
    EXPECT_TRUE(HostNames(journal).empty());
    std::string mine;
    EXPECT_TRUE(plat::ReadWholeFile("\\USB Storage\\mine.nc.~vt0badcafe", &mine));
    EXPECT_EQ(mine, "mine");
    fs::remove_all(stick);
    fs::create_directories(stick);
    plat::DeleteFile(programs + "a.nc");
  }
}

// Entries of sticks that are not seen again do not pile up: gone after 90
// days unseen, and beyond 1,000 the oldest go first; none is acted on.
TEST_F(UsbSticks, StickEntriesOfVolumesNeverSeenAgainAreDroppedUnacted) {
  const std::string journal = root.dir() + "/.vantrel-temporaries";
  fs::create_directories(journal);
  const std::string stick = probeDir + "/media/op/STICK";
  std::ofstream(stick + "/old.nc.~vt00000001") << "mine";
  const long long now = static_cast<long long>(::time(nullptr));
  auto entry = [&](unsigned n, long long seen) {
    char word[16];
    std::snprintf(word, sizeof word, "%08x", n);
    std::ofstream(journal + "/" + word) << stick << "/old.nc.~vt" << word << "\nvolume GONE-0001\nmount " << stick
                                        << "\nseen " << seen;
  };
  entry(1, now - 91LL * 24 * 3600);  // not seen for 91 days
  for (unsigned n = 2; n < 2 + 1005; ++n) entry(n, now - 3600 - static_cast<long long>(n));
  EXPECT_EQ(plat::RemoveLeftoverTempFiles("\\"), 0);
  const std::set<std::string> kept = HostNames(journal);
  EXPECT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.count("00000001"), 0u);
  for (unsigned n = 2; n < 7; ++n) {
    char word[16];
    std::snprintf(word, sizeof word, "%08x", 2 + 1005 - 1 - (n - 2));
    EXPECT_EQ(kept.count(word), 0u) << "the oldest go first: " << word;
  }
  EXPECT_TRUE(fs::exists(stick + "/old.nc.~vt00000001"));
}

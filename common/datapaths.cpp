/*
 * Finds the flash disk and the USB stick and builds the paths of the state files from them.
 * GetDataRoot probes the two flash folders until one answers, then keeps that choice in
 * g_dataRootKind, and the path functions append their names to its result. The stick root is a
 * separate string behind a mutex, set by SearchUsbStorage or IsUsbStoragePresent and read through
 * GetUsbRoot. The two are independent: finding or losing a stick does not change the data root.
 */
#include "common/datapaths.h"

#include <mutex>

#include "common/langstr.h"
#include "common/uisink.h"
#include "platform/system/files.h"
#include "platform/system/timing.h"
#include "platform/system/usbsticks.h"

std::atomic<int> g_dataRootKind{0};

namespace {

// The flash roots end in a backslash so that names can be appended directly. The stick candidates
// have none; it is added when one becomes the USB root.
constexpr const char* kRoot2 = "\\硬盘2\\";
constexpr const char* kRoot1 = "\\硬盘\\";
constexpr const char* kUsbCandidates[] = {"\\USB Storage", "\\USB Storage2", "\\USB Storage3", "\\USB Storage4"};

std::mutex g_usbMutex;
std::string g_usbRoot;
std::function<void(uint32_t)> g_searchSleep;

std::mutex g_sleepMutex;  // the search runs on workers; tests replace the pause

void SearchSleep(uint32_t ms) {
  std::function<void(uint32_t)> sleeper;
  {
    // The function is copied under the lock and called after it is released, so a pause does not
    // hold up other threads that need the mutex.
    std::lock_guard lock(g_sleepMutex);
    sleeper = g_searchSleep;
  }
  if (sleeper)
    sleeper(ms);
  else
    plat::Sleep(ms);
}

// The free space itself is thrown away; only whether the query succeeds matters, as a sign that
// the disk answers and is not just a folder name.
bool FreeSpaceReadable(const std::string& path) {
  uint64_t free = 0;
  return plat::GetDiskFreeSpace(path, &free);
}

// One pass over the sticks; `stickFourBroken` tells that the last candidate
// was found but could not be queried.
bool UsbPass(bool* stickFourBroken) {
  *stickFourBroken = false;
  plat::RefreshStickSlots();
  // What a write killed half-way left on a stick plugged in again.
  plat::RemoveStickLeftovers();
  // The order decides between several sticks: the first one that answers wins and the rest are not
  // looked at.
  for (const char* c : kUsbCandidates) {
    bool found = plat::FindFirstSucceeds(c);
    bool readable = found && FreeSpaceReadable(c);
    if (readable) {
      SetUsbRoot(std::string(c) + "\\");
      return true;
    }
    // This compares pointers, not text. It works because c is copied from the same array element.
    if (found && c == kUsbCandidates[3]) *stickFourBroken = true;
  }
  return false;
}

}  // namespace

bool SearchUsbStorage(int passes, const std::atomic<bool>* stop) {
  // The stop flag is looked at before each pass, so a request made during a pass or a pause takes
  // effect after it.
  for (int i = 0; i < passes && !(stop && *stop); ++i) {
    bool stickFourBroken = false;
    if (UsbPass(&stickFourBroken)) return true;
    if (stickFourBroken) break;
    // No pause follows the last pass: 201 passes make 200 pauses of 40 ms, or 8 s.
    if (i + 1 < passes) SearchSleep(40);
  }
  // A search that was stopped or found nothing drops the earlier root too; until this point
  // GetUsbRoot still returns it.
  SetUsbRoot("");
  return false;
}

std::string GetUsbRoot() {
  std::lock_guard lock(g_usbMutex);
  return g_usbRoot;
}

void SetUsbRoot(const std::string& root) {
  std::lock_guard lock(g_usbMutex);
  g_usbRoot = root;
}

std::string GetDataRoot() {
  if (g_dataRootKind == 1) return kRoot1;
  if (g_dataRootKind == 2) return kRoot2;
  if (plat::FindFirstSucceeds(kRoot2)) {
    // A second disk that is present but does not answer yields an empty root, not the first disk.
    // Nothing is remembered, so the next call probes again.
    if (!FreeSpaceReadable(kRoot2)) return {};
    g_dataRootKind = 2;
    return kRoot2;
  }
  if (plat::FindFirstSucceeds(kRoot1) && FreeSpaceReadable(kRoot1)) {
    g_dataRootKind = 1;
    return kRoot1;
  }
  return {};
}

void CheckDataStorage() {
  // GetDataRoot returns a remembered root without probing it, so this look at the folder is what
  // notices a disk that has gone since.
  if (!plat::FindFirstSucceeds(GetDataRoot())) UiSink().ShowStatusMessage(LangStr(40459), 0, 1);
}

void CreateDataFolders() {
  // Parents stand before their subfolders, so "Parameter" is tried before "Parameter\Default".
  static const char* const kFolders[] = {"Parameter",   "Parameter\\Default", "Parameter\\User",
                                         "ProcessFile", "Recovery",           "ProcessFile\\share"};
  // A flash disk that refuses a folder is retried every second for a while;
  // a root that is gone ends the attempts at once.
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string root = GetDataRoot();
    if (root.empty()) return;
    for (const char* f : kFolders)
      if (!plat::FindFirstSucceeds(root + f)) plat::CreateDirectory(root + f);
    bool all = true;
    // Success is judged by looking for the folders again; the result of CreateDirectory is not
    // used.
    for (const char* f : kFolders) all = all && plat::FindFirstSucceeds(root + f);
    if (all) return;
    SearchSleep(500);
    if (!plat::FindFirstSucceeds(root)) return;
    SearchSleep(500);
  }
}

bool FindUsbStorageQuiet() { return SearchUsbStorage(kQuietSearchPasses); }

bool FindUsbStorage() {
  if (SearchUsbStorage(kFullSearchPasses)) return true;
  UiSink().MessageBox(LangStr(40254));
  return false;
}

// Unlike SearchUsbStorage, this leaves the stored root as it was when no stick answers.
bool IsUsbStoragePresent() {
  plat::RefreshStickSlots();
  for (const char* c : kUsbCandidates) {
    if (FreeSpaceReadable(c)) {
      SetUsbRoot(std::string(c) + "\\");
      return true;
    }
  }
  return false;
}

// These paths are put together anew at each call. While no data root is found the prefix is empty
// and only the relative part comes back.
std::string GetSysParaPath() { return GetDataRoot() + "Parameter\\Default\\SysPara.par"; }
std::string GetDefaultParamDir() { return GetDataRoot() + "Parameter\\Default\\"; }
std::string GetUserParamDir() { return GetDataRoot() + "Parameter\\User\\"; }
std::string GetProcessFileDir() { return GetDataRoot() + "ProcessFile\\"; }
std::string GetLogPath() { return GetDataRoot() + "Log.ini"; }
std::string GetToolIndexPath() { return GetDataRoot() + "ToolIndexNum.ini"; }
std::string GetFilePasswordPath() { return GetDataRoot() + "Parameter\\Default\\PasswordU.ini"; }
std::string GetMakerPasswordPath() { return GetDataRoot() + "Parameter\\Default\\Password.ini"; }
std::string GetWorkOffsetPath() { return GetDataRoot() + "GCodeSetOff.ini"; }
std::string GetNetDataPath() { return GetDataRoot() + "mac_netdata.ini"; }
std::string GetCoordinatePath() { return GetDataRoot() + "Coordinate.ini"; }
std::string GetDropIntXPath() { return GetDataRoot() + "DropIntX.ini"; }
std::string GetCurrentFileRecordPath() { return GetDataRoot() + "CurrentFilePath.txt"; }
std::string GetToolOrgPath() { return GetDataRoot() + "ToolOrg.ini"; }
std::string GetBreakFilePath() { return GetDataRoot() + "brkfile.ini"; }

void RemoveWriteLeftovers() {
  plat::RemoveLeftoverTempFiles("\\");
  // The password files, readable to all when an older run wrote them.
  plat::MakeFilePrivate(GetMakerPasswordPath());
  plat::MakeFilePrivate(GetFilePasswordPath());
  plat::DeleteFile(GetBreakFilePath() + ".scan");
}
std::string GetProcessCoordPath() { return GetDataRoot() + "ProcessCoord.ini"; }
std::string GetModifySavePath() { return GetDataRoot() + "ProcessFile\\ModifySave.txt"; }
std::string GetTitleBitmapPath() { return GetDataRoot() + "ProcessFile\\VarnholtTitle.bmp"; }

void ResetDataRootForTest() {
  g_dataRootKind = 0;
  SetUsbRoot("");
}

// An empty function brings back the real pause.
void SetStorageSearchSleepForTest(std::function<void(uint32_t)> sleeper) {
  std::lock_guard lock(g_sleepMutex);
  g_searchSleep = std::move(sleeper);
}

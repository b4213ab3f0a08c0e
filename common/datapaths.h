#pragma once
// The data root on the flash disk, the paths of every state file below it,
// the folder tree, and the USB sticks. All paths are CE paths.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

// 0 not chosen yet, 1 "\硬盘\", 2 "\硬盘2\"; chosen once for the process.
extern std::atomic<int> g_dataRootKind;

// Root of the USB stick found last ("\USB Storage\" .. "\USB Storage4\") or
// empty. Read and written from the UI and worker threads, so it is kept
// behind these accessors.
std::string GetUsbRoot();
void SetUsbRoot(const std::string& root);

std::string GetDataRoot();
void CheckDataStorage();
void CreateDataFolders();
// The stick search: up to `passes` passes over the four stick slots, 40 ms
// apart, until one answers (it becomes the USB root; none: the root is
// emptied). Slow without a stick (201 passes take about 8 s): run it on a
// worker (common/ui/usbsearch.h), never on the UI thread. `stop` ends it
// early as not found.
inline constexpr int kFullSearchPasses = 201;
inline constexpr int kQuietSearchPasses = 101;
bool SearchUsbStorage(int passes, const std::atomic<bool>* stop = nullptr);
bool FindUsbStorageQuiet();
// As SearchUsbStorage(kFullSearchPasses), telling the operator when none is found.
bool FindUsbStorage();
// One pass (no pauses): true when a stick answers, which becomes the root.
bool IsUsbStoragePresent();

std::string GetSysParaPath();
std::string GetDefaultParamDir();
std::string GetUserParamDir();
std::string GetProcessFileDir();
std::string GetLogPath();
std::string GetToolIndexPath();
std::string GetFilePasswordPath();
std::string GetMakerPasswordPath();
std::string GetWorkOffsetPath();
std::string GetNetDataPath();
std::string GetCoordinatePath();
std::string GetDropIntXPath();
std::string GetCurrentFileRecordPath();
std::string GetToolOrgPath();
std::string GetBreakFilePath();
std::string GetProcessCoordPath();
std::string GetModifySavePath();
std::string GetTitleBitmapPath();
// The largest title or start-up picture file taken: far above a full-screen
// bitmap, far below what would strain the memory of the panel.
constexpr uint64_t kMaxLogoPictureBytes = 16ull << 20;

// Removes what writes broken off by a crash or a power cut left below the
// CE root: the temporary files of the atomic writes, and the work file a
// pre-scan of the breakpoint index used to write beside it
// ("brkfile.ini.scan"); and takes from the password files every access
// but the owner's. Run once at start, before anything writes.
void RemoveWriteLeftovers();

// Tests: forget the chosen root, and replace the pause between search passes.
void ResetDataRootForTest();
void SetStorageSearchSleepForTest(std::function<void(uint32_t ms)> sleeper);

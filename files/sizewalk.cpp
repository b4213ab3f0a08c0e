/*
 * Adds up the sizes of named entries of one folder, looking each one up on disk and handing real
 * folders to CFileOperation::FolderTreeSize together with the stop flag.
 */
#include "files/sizewalk.h"

#include <mutex>

#include "files/fileoperation.h"
#include "platform/system/files.h"

namespace {
std::mutex g_hookMutex;
std::function<void(const std::string&)> g_hook;
}  // namespace

uint64_t EntriesSize(const std::string& folder, const std::vector<std::string>& names,
                     const std::atomic<bool>* goOn) {
  std::function<void(const std::string&)> hook;
  {
    // The hook is copied under the lock and called after its release, so a hook that blocks the
    // walk does not block SetSizeWalkHookForTest.
    std::lock_guard lock(g_hookMutex);
    hook = g_hook;
  }
  uint64_t total = 0;
  for (const std::string& name : names) {
    if (goOn && !*goOn) break;
    const std::string path = folder + name;
    if (hook) hook(path);
    plat::FileFind find;
    if (!find.FindFirst(path)) continue;
    const plat::FindData& d = find.Data();
    if (!(d.attributes & plat::FILE_ATTRIBUTE_DIRECTORY))
      total += d.size;
    else if (!(d.attributes & plat::FILE_ATTRIBUTE_REPARSE_POINT))
      total += CFileOperation::FolderTreeSize(path, goOn);
  }
  return total;
}

void SetSizeWalkHookForTest(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(g_hookMutex);
  g_hook = std::move(hook);
}

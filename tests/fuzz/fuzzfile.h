#pragma once
// The files of a fuzz target: each input is written whole to a file below a
// temporary CE root (in memory when the host has /dev/shm, so that the
// readers' and writers' flushes to disk cost nothing) that the reader opens.
//
// The root is removed at exit. A process that ends otherwise (a sanitizer
// report or a timeout ends it without exit handlers, a minimising run kills
// its children) cannot remove it, and the sanitizers' one death callback is
// the fuzzer's, which saves the input. So the root's name carries the
// process id, and every target that starts removes the roots of its user
// whose process is gone.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system/cefs.h"

namespace fuzzfile {

inline constexpr const char* kRootPrefix = "vantrel-fuzz-";

inline std::string& Root() {
  static std::string root;
  return root;
}

inline void RemoveRoot() {
  std::error_code ec;
  if (!Root().empty()) std::filesystem::remove_all(Root(), ec);
}

// The process id in a root's name ("vantrel-fuzz-<pid>-XXXXXX"), or 0.
inline pid_t OwnerOf(const std::string& name) {
  const std::string prefix = kRootPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  pid_t pid = 0;
  size_t i = prefix.size();
  for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 100000000; ++i)
    pid = pid * 10 + (name[i] - '0');
  return i < name.size() && name[i] == '-' ? pid : 0;
}

// Removes the roots in the folder that belong to this user and whose
// process no longer runs.
inline void RemoveStaleRoots(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const pid_t pid = OwnerOf(name);
    if (pid <= 0 || pid == ::getpid()) continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code gone;
    fs::remove_all(it->path(), gone);
  }
}

// Sets up the root once; false when it cannot be had.
inline bool Ready() {
  static const bool ready = [] {
    for (const char* folder : {"/dev/shm", "/tmp"}) {
      RemoveStaleRoots(folder);
      std::string pattern = std::string(folder) + "/" + kRootPrefix + std::to_string(::getpid()) + "-XXXXXX";
      if (const char* dir = ::mkdtemp(pattern.data())) {
        Root() = dir;
        break;
      }
    }
    if (Root().empty()) return false;
    std::atexit(RemoveRoot);
    plat::SetCeRoot(Root());
    return true;
  }();
  return ready;
}

// Writes the input as the CE file `ceName` ("\name"); false when it cannot.
// Plain system calls: the atomic writer's flush to disk, or a stdio
// stream's buffer had and freed for every case, would slow fuzzing down.
inline bool Write(const std::string& ceName, const uint8_t* data, size_t size) {
  if (!Ready()) return false;
  const int fd = ::open(plat::HostPath(ceName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else
      ok = n < 0 && errno == EINTR;
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace fuzzfile

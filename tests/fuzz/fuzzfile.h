#pragma once
// The files of a fuzz target: each input is written whole to a file below a
// temporary CE root (in memory when the host has /dev/shm, so that the
// readers' and writers' flushes to disk cost nothing; removed at exit) that
// the reader opens.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system/cefs.h"

namespace fuzzfile {

inline std::string& Root() {
  static std::string root;
  return root;
}

inline void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(Root(), ec);
}

// Sets up the root once; false when it cannot be had.
inline bool Ready() {
  static const bool ready = [] {
    char shm[] = "/dev/shm/vantrel-fuzz-XXXXXX";
    char tmp[] = "/tmp/vantrel-fuzz-XXXXXX";
    const char* dir = ::mkdtemp(shm);
    if (!dir) dir = ::mkdtemp(tmp);
    if (!dir) return false;
    Root() = dir;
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
    if (n > 0) done += static_cast<size_t>(n);
    else ok = n < 0 && errno == EINTR;
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace fuzzfile

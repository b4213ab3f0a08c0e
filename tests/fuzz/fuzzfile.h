#pragma once
// The files of a fuzz target: each input is written whole to a file below a
// temporary CE root (in memory when the host has /dev/shm, so that the
// readers' and writers' flushes to disk cost nothing; removed at exit) that
// the reader opens.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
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
inline bool Write(const std::string& ceName, const uint8_t* data, size_t size) {
  if (!Ready()) return false;
  // Plain stdio: the atomic writer's flush to disk would slow fuzzing down.
  std::FILE* f = std::fopen(plat::HostPath(ceName).c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace fuzzfile

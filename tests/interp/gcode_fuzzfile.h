#pragma once
// The program file of a fuzz target: each input is written whole to one
// file below a temporary CE root (removed at exit) that the reader opens.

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

// Writes the input as the CE file `ceName` ("\name"); false when it cannot.
inline bool Write(const char* ceName, const uint8_t* data, size_t size) {
  static const bool ready = [] {
    char tmpl[] = "/tmp/vantrel-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    Root() = tmpl;
    std::atexit(RemoveRoot);
    plat::SetCeRoot(Root());
    return true;
  }();
  if (!ready) return false;
  // Plain stdio: the atomic writer's flush to disk would slow fuzzing down.
  std::FILE* f = std::fopen(plat::HostPath(ceName).c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

}  // namespace fuzzfile

#include "platform/system/cefs.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/system/usbsticks.h"

namespace plat {
namespace {
// Never destroyed: a detached worker (the USB stick search) may still map
// a path while the process ends and its static objects are destroyed.
std::string& g_root = *new std::string;
std::mutex& g_rootMutex = *new std::mutex;

std::string DefaultRoot() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::string(xdg) + "/vantrel";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/vantrel";
}
}  // namespace

void SetCeRoot(const std::string& hostDir) {
  std::error_code ec;
  std::filesystem::create_directories(hostDir, ec);
  std::string abs = std::filesystem::absolute(hostDir, ec).lexically_normal().string();
  while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
  std::lock_guard lock(g_rootMutex);
  g_root = abs;
}

const std::string& CeRoot() {
  {
    std::lock_guard lock(g_rootMutex);
    if (!g_root.empty()) return g_root;
  }
  const char* env = std::getenv("VANTREL_ROOT");
  SetCeRoot(env && *env ? env : DefaultRoot());
  return g_root;
}

std::string InitCeRootFromArgs(int argc, char** argv) {
  std::string root;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      root = argv[++i];
    } else if (std::strncmp(argv[i], "--root=", 7) == 0) {
      root = argv[i] + 7;
    }
  }
  if (root.empty()) {
    const char* env = std::getenv("VANTREL_ROOT");
    root = env && *env ? env : DefaultRoot();
  }
  SetCeRoot(root);
  ::setenv("VANTREL_ROOT", CeRoot().c_str(), 1);
  return CeRoot();
}

std::optional<std::string> MapCePath(std::string_view cePath) {
  if (cePath.find('\0') != std::string_view::npos) return std::nullopt;
  if (!cePath.empty() && cePath.front() == '/') return std::nullopt;
  if (cePath.find(':') != std::string_view::npos) return std::nullopt;
  std::string out = CeRoot();
  size_t i = 0;
  // A stick slot that the mount table fills leads to the stick's mount point.
  {
    size_t start = 0;
    while (start < cePath.size() && (cePath[start] == '\\' || cePath[start] == '/')) ++start;
    size_t end = start;
    while (end < cePath.size() && cePath[end] != '\\' && cePath[end] != '/') ++end;
    if (cePath.substr(start, 11) == "USB Storage") {
      if (auto stick = MappedStickSlot(cePath.substr(start, end - start))) {
        out = *stick;
        i = end + 1;
      }
    }
  }
  while (i < cePath.size()) {
    size_t j = i;
    while (j < cePath.size() && cePath[j] != '\\' && cePath[j] != '/') ++j;
    std::string_view part = cePath.substr(i, j - i);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    i = j + 1;
  }
  return out;
}

std::string HostPath(std::string_view cePath) {
  auto p = MapCePath(cePath);
  return p ? *p : std::string();
}

std::string CeJoin(std::string_view folder, std::string_view name) {
  std::string out(folder);
  while (!out.empty() && (out.back() == '\\' || out.back() == '/')) out.pop_back();
  size_t start = 0;
  while (start < name.size() && (name[start] == '\\' || name[start] == '/')) ++start;
  out += '\\';
  out += name.substr(start);
  return out;
}

void EnsureFlashDisk() {
  std::error_code ec;
  std::filesystem::create_directories(CeRoot() + "/" + kFlashDiskName, ec);
}

}  // namespace plat

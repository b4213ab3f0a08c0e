#include "platform/system/cefs.h"

#include <sys/stat.h>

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
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/vantrel";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/vantrel";
}
}  // namespace

void SetCeRoot(const std::string& hostDir) {
  std::error_code ec;
  // A root made here is the controller's alone: it holds the password
  // files and the file-protection digits in every protected program.
  if (!std::filesystem::exists(hostDir, ec)) {
    std::filesystem::create_directories(hostDir, ec);
    ::chmod(hostDir.c_str(), 0700);
  }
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
  bool chosen = !root.empty();
  if (root.empty()) {
    const char* env = std::getenv("VANTREL_ROOT");
    chosen = env && *env && std::string(env) != DefaultRoot();
    root = chosen ? env : DefaultRoot();
  }
  SetCeRoot(root);
  // The default root, readable to all when an older run made it, is
  // lowered; a root chosen by hand keeps the access it was given.
  if (!chosen) ::chmod(CeRoot().c_str(), 0700);
  ::setenv("VANTREL_ROOT", CeRoot().c_str(), 1);
  return CeRoot();
}

namespace {

// The first component of a CE path, and where the rest begins.
std::string_view FirstComponent(std::string_view cePath, size_t* rest) {
  size_t start = 0;
  while (start < cePath.size() && (cePath[start] == '\\' || cePath[start] == '/')) ++start;
  size_t end = start;
  while (end < cePath.size() && cePath[end] != '\\' && cePath[end] != '/') ++end;
  *rest = end + 1;
  return cePath.substr(start, end - start);
}

bool IsStickSlot(std::string_view component) { return component.substr(0, 11) == "USB Storage"; }

}  // namespace

std::optional<std::string> MapCePath(std::string_view cePath) {
  if (cePath.find('\0') != std::string_view::npos) return std::nullopt;
  if (!cePath.empty() && cePath.front() == '/') return std::nullopt;
  if (cePath.find(':') != std::string_view::npos) return std::nullopt;
  std::string out = CeRoot();
  size_t i = 0;
  size_t rest = 0;
  const std::string_view slot = FirstComponent(cePath, &rest);
  const bool stick = IsStickSlot(slot);
  int below = -1;  // components below the stick's root; -1 before the root
  // A stick slot that the mount table fills leads to the stick's mount point.
  if (stick) {
    if (auto mount = MappedStickSlot(slot)) {
      out = *mount;
      i = rest;
      below = 0;
    }
  }
  // A stick's folders are the stick's own: below its root (which may be a
  // link placed by hand) no link to elsewhere is followed, so a linked
  // folder on a stick never leads into the controller's storage.
  while (i < cePath.size()) {
    size_t j = i;
    while (j < cePath.size() && cePath[j] != '\\' && cePath[j] != '/') ++j;
    std::string_view part = cePath.substr(i, j - i);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (stick && below >= 1) {
        struct stat st {};
        if (::lstat(out.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return std::nullopt;
      }
      out += '/';
      out += part;
      // The slot's own component (when no mount table fills it) is the root.
      if (stick) ++below;
    }
    i = j + 1;
  }
  return out;
}

bool IsBelowStickRoot(std::string_view cePath) {
  size_t rest = 0;
  if (!IsStickSlot(FirstComponent(cePath, &rest))) return false;
  for (size_t i = rest; i < cePath.size(); ++i)
    if (cePath[i] != '\\' && cePath[i] != '/' && cePath[i] != '.') return true;
  return false;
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

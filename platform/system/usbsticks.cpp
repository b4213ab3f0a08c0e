/*
 * Finds removable file systems in the kernel's mount table and assigns them to four named slots
 * held in memory. RefreshStickSlots reads the table, has FindMountedSticks filter it through
 * IsStickDevice, and then updates g_slots, which MappedStickSlot looks up. MountedStickVolumes
 * goes its own way over the same table and pairs mounts with volume ids, without touching the
 * slots. Every path that is probed starts with the probe root, so a folder can take the place of
 * the real system.
 */
#include "platform/system/usbsticks.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/system/cefs.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// Guards the slots and the probe root settings. It is not recursive, so StickProbeRoot must not be
// called while it is held.
std::mutex g_slotMutex;
std::array<std::string, 4> g_slots;  // mount point of each slot, empty when free
// Lets MappedStickSlot answer without the mutex while no slot is in use.
std::atomic<bool> g_anyMapped{false};
// Kept apart from the text because an empty root is a valid setting that must still override the
// environment variable.
bool g_probeRootSet = false;
std::string g_probeRoot;

// The kernel writes space, tab, newline and backslash in a mount point as
// a backslash and three octal digits.
std::string Unescape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() &&
        std::all_of(s.begin() + i + 1, s.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      // The three digits are one octal number: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The device "MAJOR:MINOR" is a partition or a disk that is removable or
// sits on the USB bus.
bool IsStickDevice(const std::string& majorMinor, const std::string& probeRoot) {
  std::error_code ec;
  // The entry is a link; resolving it gives the device's place in the sysfs tree, with the disk
  // and the bus it hangs on among the parent folders. The checks below rely on that.
  const fs::path device = fs::canonical(probeRoot + "/sys/dev/block/" + majorMinor, ec);
  if (ec) return false;  // no block device: a network or memory file system
  // A partition's folder lies inside that of its disk and holds a file named "partition": for
  // .../sdb/sdb1 the disk is .../sdb.
  const fs::path disk = fs::exists(device / "partition", ec) ? device.parent_path() : device;
  const std::string name = disk.filename().string();
  std::string removable = ReadFirstLine(probeRoot + "/sys/block/" + name + "/removable");
  if (removable.empty()) removable = ReadFirstLine(disk / "removable");
  if (removable == "1") return true;
  // A disk on the USB bus has a folder such as "usb1" somewhere above it, so each part of the path
  // is tested.
  for (const fs::path& part : disk)
    if (StartsWith(part.string(), "usb")) return true;
  return false;
}

bool HasEntryInRoot(const char* slot) {
  // lstat doesn't follow links, so a link whose target is missing still marks the slot as taken by
  // hand.
  struct stat st {};
  return ::lstat((CeRoot() + "/" + slot).c_str(), &st) == 0;
}

std::string MountTable(const std::string& probeRoot) {
  std::ifstream in(probeRoot + "/proc/self/mountinfo");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The fields of a mount table line (id, parent, major:minor, root, mount
// point, ...); empty for a line that is not one.
std::vector<std::string> MountFields(const std::string& line) {
  std::istringstream fields(line);
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  // Six fields are fixed, then comes a varying number of optional ones closed by "-". The search
  // for it therefore starts at index 6, and a line without it is rejected.
  if (f.size() < 7 || std::find(f.begin() + 6, f.end(), "-") == f.end()) f.clear();
  return f;
}

}  // namespace

std::vector<std::string> FindMountedSticks(std::string_view mountInfo, const std::string& probeRoot) {
  std::vector<std::string> sticks;
  std::istringstream lines{std::string(mountInfo)};
  std::string line;
  while (std::getline(lines, line)) {
    // id, parent, major:minor, root, mount point, options, optional fields, "-", type, source, ...
    const std::vector<std::string> f = MountFields(line);
    if (f.empty()) continue;
    const std::string mountPoint = Unescape(f[4]);
    if (!StartsWith(mountPoint, "/media/") && !StartsWith(mountPoint, "/run/media/")) continue;
    if (mountPoint.find("/../") != std::string::npos) continue;
    if (!IsStickDevice(f[2], probeRoot)) continue;
    const std::string host = probeRoot + mountPoint;
    // One mount point can appear on several lines when file systems are mounted over each other;
    // it must take only one slot.
    if (std::find(sticks.begin(), sticks.end(), host) == sticks.end()) sticks.push_back(host);
  }
  return sticks;
}

void SetStickProbeRoot(const std::string& root) {
  std::lock_guard lock(g_slotMutex);
  g_probeRoot = root;
  g_probeRootSet = true;
}

std::string StickProbeRoot() {
  std::lock_guard lock(g_slotMutex);
  if (g_probeRootSet) return g_probeRoot;
  const char* env = std::getenv("VANTREL_STICK_PROBE_ROOT");
  return env ? std::string(env) : std::string();
}

std::vector<StickVolume> MountedStickVolumes() {
  const std::string root = StickProbeRoot();
  // The device name each volume id leads to ("sdb1").
  std::vector<std::pair<std::string, std::string>> ids;
  std::error_code ec;
  for (const auto& link : fs::directory_iterator(root + "/dev/disk/by-uuid", ec)) {
    std::error_code lec;
    const fs::path target = fs::read_symlink(link.path(), lec);
    // Only the last part of the link's target is kept: "../../sdb1" becomes "sdb1", which can be
    // compared with the name of the sysfs folder below.
    if (!lec) ids.emplace_back(link.path().filename().string(), target.filename().string());
  }
  std::vector<StickVolume> out;
  std::istringstream lines{MountTable(root)};
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> f = MountFields(line);
    if (f.empty() || !IsStickDevice(f[2], root)) continue;
    const fs::path device = fs::canonical(root + "/sys/dev/block/" + f[2], ec);
    if (ec) continue;
    const std::string mountPoint = fs::weakly_canonical(root + Unescape(f[4]), ec).string();
    if (ec) continue;
    // The volume id is found by device name, so a device without a link adds nothing to the
    // result.
    for (const auto& [id, name] : ids)
      if (name == device.filename().string()) out.push_back({id, mountPoint});
  }
  return out;
}

int RefreshStickSlots() {
  // The probing of files is done before the lock is taken, so lookups of a slot don't wait for it.
  const std::string root = StickProbeRoot();
  const std::string table = MountTable(root);
  const std::vector<std::string> sticks = FindMountedSticks(table, root);
  std::array<bool, 4> byHand{};
  for (size_t i = 0; i < g_slots.size(); ++i) byHand[i] = HasEntryInRoot(kStickSlotNames[i]);

  std::lock_guard lock(g_slotMutex);
  for (size_t i = 0; i < g_slots.size(); ++i) {
    // An empty slot also counts as gone here; clearing it again changes nothing.
    const bool gone = std::find(sticks.begin(), sticks.end(), g_slots[i]) == sticks.end();
    if (byHand[i] || gone) g_slots[i].clear();
  }
  // Runs after the slots of lost sticks are cleared, so those can be reused in the same pass. With
  // A and B mapped, A unmounted and C mounted, B stays in the second slot and C gets the first.
  // When no slot is free, the stick is left out until a later refresh finds room.
  for (const std::string& stick : sticks) {
    if (std::find(g_slots.begin(), g_slots.end(), stick) != g_slots.end()) continue;
    for (size_t i = 0; i < g_slots.size(); ++i) {
      if (!byHand[i] && g_slots[i].empty()) {
        g_slots[i] = stick;
        break;
      }
    }
  }
  const int mapped =
      static_cast<int>(std::count_if(g_slots.begin(), g_slots.end(), [](auto& s) { return !s.empty(); }));
  // Stored while the mutex is still held, so the flag and the slots change together for other
  // holders of the lock.
  g_anyMapped = mapped > 0;
  return mapped;
}

std::optional<std::string> MappedStickSlot(std::string_view slotName) {
  // A quick way out for the common case. Once the flag is set, the slots themselves are checked
  // under the lock, since another thread may have cleared them meanwhile.
  if (!g_anyMapped) return std::nullopt;
  std::lock_guard lock(g_slotMutex);
  for (size_t i = 0; i < g_slots.size(); ++i)
    if (slotName == kStickSlotNames[i] && !g_slots[i].empty()) return g_slots[i];
  return std::nullopt;
}

void ClearStickSlots() {
  std::lock_guard lock(g_slotMutex);
  // Only the mapping is dropped: the probe root stays as set, and the next refresh maps sticks
  // that are still mounted again.
  for (auto& s : g_slots) s.clear();
  g_anyMapped = false;
}

}  // namespace plat

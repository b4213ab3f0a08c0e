#pragma once
// USB sticks that the desktop (udisks) mounts, shown to the programs in the
// stick slots "USB Storage" .. "USB Storage4" of the CE root.
//
// A slot that holds a folder or a link placed there by hand is that folder
// (tests, a machine without udisks). Every other slot is free: a removable
// file system mounted under /media or /run/media is mapped into the first
// free slot, and a CE path that begins with the slot's name then leads to
// the mount point (MapCePath). The mapping lives in memory only, so a crash
// leaves nothing behind in the root; it is brought up to date by
// RefreshStickSlots, which the stick search runs on every pass, so a stick
// appears when it is mounted and disappears when it is unmounted.
//
// A file system counts as a stick when its block device (found through
// /sys/dev/block/MAJOR:MINOR) belongs to a disk whose "removable" flag is 1
// or that sits on the USB bus; the flag belongs to the whole disk (the
// partition's parent), and many USB disks report 0.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr const char* kStickSlotNames[4] = {"USB Storage", "USB Storage2", "USB Storage3", "USB Storage4"};

// The mount points (host paths, below the probe root) of the sticks that
// `mountInfo` (the text of /proc/self/mountinfo) lists, in its order.
// `probeRoot` is prepended to every path that is read: "" on a real system,
// a test's folder holding proc/, sys/ and the mount points otherwise.
std::vector<std::string> FindMountedSticks(std::string_view mountInfo, const std::string& probeRoot);

// The probe root used by RefreshStickSlots: the VANTREL_STICK_PROBE_ROOT
// environment variable, else "" (the real /proc and /sys). Tests set it.
void SetStickProbeRoot(const std::string& root);
std::string StickProbeRoot();

// Reads the mount table below the probe root and maps the sticks into the
// free slots: a stick keeps its slot while it stays mounted; a stick that is
// gone, or whose slot has since been taken by an entry placed by hand, loses
// its slot. Returns how many slots are mapped.
int RefreshStickSlots();

// The mount point a slot is mapped to (slot name without separators), or
// nullopt when the slot is not mapped.
std::optional<std::string> MappedStickSlot(std::string_view slotName);

// A mounted removable file system and the id of its volume: the name of its
// device's link in /dev/disk/by-uuid (below the probe root), which a
// second stick with the same label does not share. The mount point is a
// host path without links.
struct StickVolume {
  std::string id;
  std::string mountPoint;
};
// The removable file systems the mount table below the probe root lists,
// wherever they are mounted; one without a volume id is left out.
std::vector<StickVolume> MountedStickVolumes();

// Forgets every mapping (tests).
void ClearStickSlots();

}  // namespace plat

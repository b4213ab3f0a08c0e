#pragma once
// The controller's file system as the programs see it: one CE root folder on
// the host, holding "硬盘2" / "硬盘" (the flash disk) and "USB Storage".."USB
// Storage4" (sticks, possibly links to mounted devices). Code everywhere
// speaks CE paths ("\硬盘2\Parameter\Default\SysPara.par"); this is the one
// place where a CE path becomes a host path.

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// Chooses the CE root: "--root DIR" on the command line wins, then the
// VANTREL_ROOT environment variable, then $XDG_DATA_HOME/vantrel (or
// ~/.local/share/vantrel). The chosen root is exported as VANTREL_ROOT so a
// program restarted through the launcher (which passes no arguments) keeps
// it. Creates the root folder. Returns the root.
std::string InitCeRootFromArgs(int argc, char** argv);

// Sets the CE root directly (tests). The folder is created when missing.
void SetCeRoot(const std::string& hostDir);
const std::string& CeRoot();

// Maps a CE path to a host path below the root. Backslashes and slashes both
// separate; a leading separator is optional (CE has no current folder, so a
// relative path is relative to the root). Refused (nullopt): a ".."
// component, a host-absolute path (starting with '/'), a drive or device
// name (a ':' in the path), a NUL byte, and on a stick a path that goes
// through a symbolic link below the stick's root (the root itself may be
// one; the last component may be one, and is then the link itself).
std::optional<std::string> MapCePath(std::string_view cePath);

// True for a path below a stick's root ("\USB Storage\x", not the slot
// itself). Below it, an entry that is a link is never read, written or
// walked through, only deleted or renamed as the link.
bool IsBelowStickRoot(std::string_view cePath);

// Host path of a CE path or an empty string when refused.
std::string HostPath(std::string_view cePath);

// Joins CE path pieces with exactly one backslash between them.
std::string CeJoin(std::string_view folder, std::string_view name);

// The flash disk folder of the stand-in machine; created when the programs
// start on a new root so that the data root is found as on the panel.
inline constexpr const char* kFlashDiskName = "硬盘2";
void EnsureFlashDisk();

}  // namespace plat

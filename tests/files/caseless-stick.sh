#!/bin/sh
# caseless-stick.sh PROGRAM [ARGS...]
#
# Runs a test program with a stick whose file system ignores letter case,
# as FAT, exFAT and NTFS sticks do: an exFAT image mounted through FUSE
# (exfat-fuse, which also refuses the no-replace rename and hard links, as
# such a stick does), its folder named in VANTREL_CASELESS_STICK. The mount
# lives in a mount and process namespace of its own, so that nobody else
# sees it and it goes with the program, however the program ends.
#
# Where no such stick can be made (not root, no FUSE device, no loop
# device, the tools missing), the program runs without it and its test
# says that it is skipped; the reason is printed here.
set -u

if [ "${VANTREL_CASELESS_INNER:-}" != 1 ]; then
  why=""
  [ "$(id -u)" = 0 ] || why="not root"
  [ -z "$why" ] && [ ! -c /dev/fuse ] && why="no /dev/fuse"
  [ -z "$why" ] && [ ! -e /dev/loop-control ] && why="no loop devices"
  for tool in unshare losetup mkfs.exfat mount.exfat-fuse fusermount; do
    [ -z "$why" ] && ! command -v "$tool" >/dev/null 2>&1 && why="no $tool"
  done
  if [ -z "$why" ] && unshare --mount --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    VANTREL_CASELESS_INNER=1 exec unshare --mount --propagation private --pid --fork --kill-child --mount-proc "$0" "$@"
  fi
  echo "caseless-stick: no stick that ignores letter case here (${why:-no namespaces})" >&2
  exec "$@"
fi

# Inside the namespaces: the image, its loop device, the mount, all on a
# tmpfs that only these namespaces see (over a folder of the working
# folder, the same for every run), so that nothing stays behind.
dir="$PWD/caseless-stick.mnt"
mkdir -p "$dir" && mount -t tmpfs -o size=64m,mode=0700 vantrel-caseless "$dir" 2>/dev/null || exec "$@"
stick="$dir/stick"
mkdir "$stick"
mounted=""
if truncate -s 32M "$dir/image" && mkfs.exfat "$dir/image" >/dev/null 2>&1; then
  loop=$(losetup -f --show "$dir/image" 2>/dev/null)
  if [ -n "$loop" ]; then
    mount.exfat-fuse "$loop" "$stick" >/dev/null 2>&1 && mounted=1
    # Let go at once: the device goes when the mount closes it.
    losetup -d "$loop" 2>/dev/null
  fi
fi
if [ -n "$mounted" ]; then
  VANTREL_CASELESS_STICK="$stick" "$@"
  rc=$?
  fusermount -u "$stick" 2>/dev/null
else
  echo "caseless-stick: the exFAT image could not be mounted" >&2
  "$@"
  rc=$?
fi
exit "$rc"

#!/bin/sh
# Times bench/gcode_read against another G-code reader, LinuxCNC's rs274
# (Debian package linuxcnc-uspace; not installed by the project's scripts),
# side by side on the same programs: each run alternates the two, whole
# processes timed from outside, and the fastest of several runs of each
# counts, by the clock and by the CPU time the process used (the fairer
# figure on a busy machine). One line for gcode_read's own generated
# program; with --gen-gcode, one for the program of gen_gcode.py from the
# shared tools beside the repository (../shared/tools; GEN_GCODE names
# another place), whose words stand apart by spaces; with --program, one
# for a program of your own.
#
#   bench/gcode_vs_rs274.sh [--gen-gcode LINES] [--program FILE] BUILD_TREE [RS274] [RUNS]
#
# BUILD_TREE is a Release tree holding bench/gcode_read; RS274 defaults to
# the rs274 on the PATH (when it comes from an unpacked package rather than
# an installed one, set LD_LIBRARY_PATH for its libraries).
set -e
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: $0 [--gen-gcode LINES] [--program FILE] BUILD_TREE [RS274] [RUNS]"
genLines='' program=''
while [ $# -gt 0 ]; do
  case $1 in
    --gen-gcode) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; genLines=$2; shift 2 ;;
    --program) [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }; program=$2; shift 2 ;;
    *) break ;;
  esac
done
tree=$1
rs274=${2:-rs274}
runs=${3:-7}
[ -n "$tree" ] && [ -x "$tree/bench/gcode_read" ] || { echo "$usage" >&2; exit 2; }
reader=$(cd "$tree" && pwd)/bench/gcode_read
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$reader" --generate "$work/own.ngc"
programs="own.ngc"
if [ -n "$genLines" ]; then
  gen=${GEN_GCODE:-$here/../../shared/tools/gen_gcode.py}
  [ -f "$gen" ] || { echo "no $gen (set GEN_GCODE to the script)" >&2; exit 2; }
  python3 "$gen" "$genLines" "$work/gen.ngc"
  programs="$programs gen.ngc"
fi
if [ -n "$program" ]; then
  cp "$program" "$work/program.ngc"
  programs="$programs program.ngc"
fi
# rs274 wants a tool table and a parameter file of its own.
printf 'T1 P1 D0.125 Z0 ;\n' > "$work/tool.tbl"
: > "$work/rs274.var"

# The timing loop: each process started and waited for directly, its clock
# time around that and its CPU time (user + system) from the kernel.
cd "$work"
python3 - "$reader" "$rs274" "$runs" $programs <<'EOF'
import os, shutil, subprocess, sys, time

ours, theirs, runs, programs = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
theirs = shutil.which(theirs) or theirs

def run(argv, prog):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, null.fileno(), 1),
                                           (os.POSIX_SPAWN_DUP2, null.fileno(), 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s refused %s or could not run" % (os.path.basename(argv[0]), prog))
    return wall, usage.ru_utime + usage.ru_stime

for prog in programs:
    best = {"ours": [9e9, 9e9], "theirs": [9e9, 9e9]}
    for _ in range(runs):
        for who, argv in (("ours", [ours, prog]),
                          ("theirs", [theirs, "-t", "tool.tbl", "-v", "rs274.var", "-g", prog, os.devnull])):
            wall, cpu = run(argv, prog)
            best[who] = [min(best[who][0], wall), min(best[who][1], cpu)]
    (ow, oc), (tw, tc) = best["ours"], best["theirs"]
    print("%s (%d bytes): gcode_read %.4f s (CPU %.4f s), rs274 %.4f s (CPU %.4f s): "
          "gcode_read is %.1f times faster (CPU %.1f times)"
          % (prog, os.path.getsize(prog), ow, oc, tw, tc, tw / ow, tc / oc))
EOF

#!/bin/sh
# Times bench/gcode_read against another G-code reader, LinuxCNC's rs274
# (Debian package linuxcnc-uspace; not installed by the project's scripts),
# side by side on the same generated program: each run alternates the two,
# whole processes timed from outside, and the fastest of several runs of
# each counts.
#
#   bench/gcode_vs_rs274.sh BUILD_TREE [RS274] [RUNS]
#
# BUILD_TREE is a Release tree holding bench/gcode_read; RS274 defaults to
# the rs274 on the PATH (when it comes from an unpacked package rather than
# an installed one, set LD_LIBRARY_PATH for its libraries).
set -e
tree=$1
rs274=${2:-rs274}
runs=${3:-7}
[ -x "$tree/bench/gcode_read" ] || { echo "usage: $0 BUILD_TREE [RS274] [RUNS]" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tree/bench/gcode_read" --generate "$work/prog.ngc"
# rs274 wants a tool table and a parameter file of its own.
printf 'T1 P1 D0.125 Z0 ;\n' > "$work/tool.tbl"
: > "$work/rs274.var"

now() { date +%s.%N; }
best_ours=999999 best_theirs=999999
i=0
while [ $i -lt "$runs" ]; do
  t0=$(now); "$tree/bench/gcode_read" "$work/prog.ngc" >/dev/null 2>&1; t1=$(now)
  (cd "$work" && "$rs274" -t tool.tbl -v rs274.var -g prog.ngc /dev/null >/dev/null 2>&1) ||
    { echo "rs274 refused the program or could not run" >&2; exit 1; }
  t2=$(now)
  best_ours=$(echo "$t0 $t1 $best_ours" | awk '{d = $2 - $1; print (d < $3 ? d : $3)}')
  best_theirs=$(echo "$t1 $t2 $best_theirs" | awk '{d = $2 - $1; print (d < $3 ? d : $3)}')
  i=$((i + 1))
done
echo "$best_ours $best_theirs" |
  awk '{printf "gcode_read %.4f s, rs274 %.4f s: gcode_read is %.1f times faster\n", $1, $2, $2 / $1}'

#!/usr/bin/env bash
# Runs IMAGE on mipsmon and on QEMU's Malta board at once, each writing its
# instruction trace into a FIFO, and compares the two with tracediff: from
# main on, without the board monitor's handler, which only QEMU runs (its
# console traps are real exceptions).  Nothing is written to disk.
#   trace-compare.sh [--cpu MODEL] MIPSMON TRACEDIFF IMAGE.elf [TRACEDIFF OPTION]...
# --cpu: both machines run this CPU model (say 24Kc, without an FPU: both
# take the image's board monitor for every exception, which tracediff's
# --inside-board-monitor then compares too).
# With tracediff's --count N (or --until), both machines stop when tracediff
# has done: their next write fails.  Prints tracediff's report, then the
# machines' statuses and the time taken; the status is tracediff's.
set -u
usage() { echo "usage: $0 [--cpu MODEL] MIPSMON TRACEDIFF IMAGE.elf [TRACEDIFF OPTION]..." >&2; exit 2; }
cpu=()
if [ "${1:-}" = "--cpu" ]; then
  [ $# -ge 2 ] || usage
  cpu=(--cpu "$2")
  shift 2
fi
[ $# -ge 3 ] || usage
mipsmon=$1 tracediff=$2 image=$3
shift 3
for program in "$mipsmon" "$tracediff"; do
  [ -x "$program" ] && [ -f "$program" ] || { echo "trace-compare: $program: not a program" >&2; exit 2; }
done
[ -f "$image" ] || { echo "trace-compare: $image: not a file" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
mkfifo "$dir/mipsmon.trace" "$dir/qemu.trace" || exit 2
start=$(date +%s)

"$mipsmon" --quiet --no-check "${cpu[@]}" --trace "$dir/mipsmon.trace" "$image" >"$dir/mipsmon.out" 2>"$dir/mipsmon.err" &
mipsmon_pid=$!
"$here/qemu-trace.sh" "${cpu[@]}" "$image" "$dir/qemu.trace" >"$dir/qemu.out" 2>"$dir/qemu.err" &
qemu_pid=$!
"$tracediff" "$@" "$image" "$dir/mipsmon.trace" "$dir/qemu.trace"
status=$?

# A machine still waiting for its reader (tracediff stopped before opening
# the FIFO) gets one that goes at once: its next write fails and it stops.
# Opening a FIFO both ways never blocks.
while kill -0 "$mipsmon_pid" 2>/dev/null || kill -0 "$qemu_pid" 2>/dev/null; do
  for fifo in "$dir/mipsmon.trace" "$dir/qemu.trace"; do
    exec 3<>"$fifo"
    exec 3>&-
  done
  sleep 0.1
done
wait "$mipsmon_pid"
mipsmon_status=$?
wait "$qemu_pid"
qemu_status=$?
echo "trace-compare: mipsmon status $mipsmon_status, QEMU status $qemu_status, $(($(date +%s) - start)) s" >&2
exit "$status"

#!/usr/bin/env bash
# Runs a bare-metal kolu image on QEMU's Malta board as scripts/run-malta.sh
# does, one instruction per translation block, and writes the pc of every
# instruction executed to TRACE, one a line (tracediff's pc-only format).
# The console still comes out on standard output, the error stream on
# standard error.  TRACE may be a FIFO that tracediff reads.
#   qemu-trace.sh [--max-insns N] [--cpu MODEL] IMAGE.elf TRACE
# MODEL: the Malta's CPU (run-malta.sh's CPU; 24Kf by default).
# Exit status: the run's (QEMU's); 5 when --max-insns stopped it; 8 when
# the trace could not be written (its reader went away, say), which also
# stops the run.
#
# QEMU logs each translation block it enters ("-d exec"; with -singlestep
# a block is one instruction, a branch and its delay slot two, and
# "nochain" logs every execution).  Two kinds of entry run nothing, and
# their pc is dropped: with -icount, an instruction that reaches a device
# (the UARTs) in the middle of a block is undone and run again ("rewound
# execution of TB to PC"), and a block entered when the instruction budget
# is spent (every 65536 instructions) is left at once ("Stopped execution
# of TB chain before PTR [PC]").
set -u
usage() { echo "usage: $0 [--max-insns N] [--cpu MODEL] IMAGE.elf TRACE" >&2; exit 2; }
max=0 cpu=24Kf
if [ "${1:-}" = "--max-insns" ]; then
  [[ "${2:-}" =~ ^[0-9]{1,15}$ ]] || usage
  max=$((10#$2))
  shift 2
fi
if [ "${1:-}" = "--cpu" ]; then
  [[ "${2:-}" =~ ^[0-9A-Za-z_.-]{1,32}$ ]] || usage
  cpu=$2
  shift 2
fi
[ $# -eq 2 ] || usage
image=$1 trace=$2
[ -f "$image" ] || { echo "qemu-trace: $image: not a file" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

dir=$(mktemp -d) || exit 2
trap 'rm -rf "$dir"' EXIT
log=$dir/qemu.log
mkfifo "$log" || exit 2

# The converter: a Trace line is written when the next one shows that it
# was not undone, nor the annulled delay slot of a branch-likely: QEMU
# enters the slot's block and skips it there.  The block's flags (third
# field) tell a branch-likely's slot (hflags & 0x3800 == 0x1800); it was
# annulled if the next pc is the one after it (a taken branch to that very
# pc would look the same; compilers do not write one).  Status 5 after max
# lines (0: no limit).
awk -v max="$max" '
  function emit() { print pending; if (max && ++written == max) { done = 1; exit 5 } }
  function value(h, i, v) { for (i = 1; i <= length(h); i++) v = v * 16 + index(hex, substr(h, i, 1)) - 1; return v }
  BEGIN { hex = "0123456789abcdef" }
  /^Trace / {
    split($0, f, "/")
    if (have && !(likely_slot && f[2] == sprintf("%08x", value(pending) + 4))) emit()
    pending = f[2]
    have = 1
    likely_slot = (index(hex, substr(f[3], 5, 1)) - 1) % 4 == 1 && index(hex, substr(f[3], 6, 1)) - 1 >= 8
    next
  }
  /^cpu_io_recompile: rewound execution of TB to / { if (have && pending == $NF) have = 0; next }
  /^Stopped execution of TB chain before / { pc = $8; gsub(/[][]/, "", pc); if (have && pending == pc) have = 0; next }
  END { if (have && !done) emit() }
' <"$log" >"$trace" &
converter=$!
"$here/run-malta.sh" "$image" "$cpu" -singlestep -d exec,nochain -D "$log" &
qemu=$!

wait -n -p first "$converter" "$qemu"
status=$?
if [ "$first" = "$qemu" ]; then
  qemu_status=$status
  # A converter still waiting for a writer (QEMU failed before opening its
  # log) gets one that goes at once, and sees the end.  Opening a FIFO both
  # ways never blocks.
  while kill -0 "$converter" 2>/dev/null; do
    exec 3<>"$log"
    exec 3>&-
    sleep 0.1
  done
  wait "$converter"
  converter_status=$?
else
  converter_status=$status
  # Nobody reads the log any more: the run is over.
  [ "$converter_status" -eq 0 ] || kill "$qemu" 2>/dev/null
  wait "$qemu"
  qemu_status=$?
fi
case $converter_status in
  0) exit "$qemu_status" ;;
  5) exit 5 ;;
  *) echo "qemu-trace: cannot write the trace to $trace" >&2; exit 8 ;;
esac

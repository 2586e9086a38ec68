#!/bin/sh
# Runs a bare-metal kolu image on QEMU's Malta board and leaves with the
# image's status.  The image's resident monitor prints the console on COM1
# (here standard output) and the error stream on COM2 (here standard
# error), and ends the run through UHI semihosting.  -icount shift=0 makes
# Count advance with the instructions executed, so the timing line is the
# same on every run.
#   run-malta.sh IMAGE.elf [CPU] [QEMU OPTION]...
# CPU is a QEMU MIPS model: 24Kf (the default, with an FPU) or 24Kc
# (without one: the monitor emulates the FPU), or any other that QEMU's
# Malta takes; a 64-bit one (5KEf, 20Kc, MIPS64R2-generic, I6400...) runs
# the same 32-bit image on the 64-bit Malta.  The image's byte order (its
# ELF header) picks the little- or big-endian board.  Options after it (they start with '-') go to QEMU as they
# are (scripts/qemu-trace.sh adds its logging).
set -eu
[ $# -ge 1 ] || { echo "usage: $0 IMAGE.elf [CPU] [QEMU OPTION]..." >&2; exit 2; }
image=$1
shift
cpu=24Kf
case "${1:-}" in
  ''|-*) ;;
  *) cpu=$1; shift ;;
esac
# EI_DATA, the ELF header's sixth byte: 1 little-endian, 2 big-endian.
data=$(od -An -tu1 -j5 -N1 "$image" | tr -d ' ')
case "$data" in
  1) endian=el ;;
  2) endian= ;;
  *) echo "run-malta.sh: $image is not an ELF file of a known byte order" >&2; exit 2 ;;
esac
case "$cpu" in
  5K*|20Kc|MIPS64*|I6400|I6500|Loongson*|Octeon*|VR54xx|R4000) bits=64 ;;
  *) bits= ;;
esac
exec "qemu-system-mips$bits$endian" -M malta -cpu "$cpu" -m 64 -nographic -monitor none \
  -icount shift=0 -semihosting \
  -serial stdio -chardev file,id=kolu_err,path=/dev/stderr,append=on -serial chardev:kolu_err \
  -kernel "$image" "$@"

#!/bin/sh
# Runs a bare-metal kolu image on QEMU's Malta board and leaves with the
# image's status.  The image's resident monitor prints the console on COM1
# (here standard output) and the error stream on COM2 (here standard
# error), and ends the run through UHI semihosting.  -icount shift=0 makes
# Count advance with the instructions executed, so the timing line is the
# same on every run.
#   run-malta.sh IMAGE.elf [CPU] [QEMU OPTION]...
# CPU is a QEMU MIPS32 model: 24Kf (the default, with an FPU) or 24Kc
# (without one: the monitor emulates the FPU), or any other that QEMU's
# Malta takes.  Options after it (they start with '-') go to QEMU as they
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
exec qemu-system-mipsel -M malta -cpu "$cpu" -m 64 -nographic -monitor none \
  -icount shift=0 -semihosting \
  -serial stdio -chardev file,id=kolu_err,path=/dev/stderr,append=on -serial chardev:kolu_err \
  -kernel "$image" "$@"

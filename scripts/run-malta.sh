#!/bin/sh
# Runs a bare-metal kolu image on QEMU's Malta board (24Kf CPU) and leaves
# with the image's status.  The image's resident monitor prints the console
# on COM1 (here standard output) and the error stream on COM2 (here standard
# error), and ends the run through UHI semihosting.  -icount shift=0 makes
# Count advance with the instructions executed, so the timing line is the
# same on every run.  Options after the image go to QEMU as they are
# (scripts/qemu-trace.sh adds its logging).
#   run-malta.sh IMAGE.elf [QEMU OPTION]...
set -eu
[ $# -ge 1 ] || { echo "usage: $0 IMAGE.elf [QEMU OPTION]..." >&2; exit 2; }
image=$1
shift
exec qemu-system-mipsel -M malta -cpu 24Kf -m 64 -nographic -monitor none \
  -icount shift=0 -semihosting \
  -serial stdio -chardev file,id=kolu_err,path=/dev/stderr,append=on -serial chardev:kolu_err \
  -kernel "$image" "$@"

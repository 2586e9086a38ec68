#!/bin/sh
# Runs a bare-metal kolu image on QEMU's Malta board and leaves with the
# image's status.  The image's resident monitor prints the console on COM1
# (here standard output) and the error stream on COM2 (here standard
# error), and ends the run through UHI semihosting.  -icount shift=0 makes
# Count advance with the instructions executed, so the timing line is the
# same on every run.
#   run-malta.sh IMAGE.elf [CPU]
# CPU is a QEMU MIPS32 model: 24Kf (the default, with an FPU) or 24Kc
# (without one: the monitor emulates the FPU), or any other that QEMU's
# Malta takes.
set -eu
[ $# -eq 1 ] || [ $# -eq 2 ] || { echo "usage: $0 IMAGE.elf [CPU]" >&2; exit 2; }
exec qemu-system-mipsel -M malta -cpu "${2:-24Kf}" -m 64 -nographic -monitor none \
  -icount shift=0 -semihosting \
  -serial stdio -chardev file,id=kolu_err,path=/dev/stderr,append=on -serial chardev:kolu_err \
  -kernel "$1"

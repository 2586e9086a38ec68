#!/usr/bin/env bash
# Installs the Debian packages kolu needs, when any is missing. Needs root
# (or sudo) on Debian 12.
#
#   install-deps.sh run    what `make run` needs: the compilers, the MIPS
#                          cross compiler and mipsmon's libraries
#   install-deps.sh test   the run set, and what the test suite and the
#                          build matrix need (the default)
#   install-deps.sh qemu   QEMU's MIPS boards (make run-qemu, trace-compare)
#   install-deps.sh python Python (make faults)
set -euo pipefail

run_packages=(
  build-essential cmake pkg-config
  # the bare-metal MIPS image and mipsmon, the machine that runs it
  g++-mipsel-linux-gnu libc6-dev-mipsel-cross libunicorn-dev libcli11-dev
  # its big-endian twin, kolu-be.elf
  g++-mips-linux-gnu libc6-dev-mips-cross
  # disassembly in mipsmon's reports and tracediff
  libcapstone-dev
  # mipsmon's frame (PNG) and its figures as JSON
  libpng-dev nlohmann-json3-dev
  # the integer-only image's cos, exp and pow: the C library's own sources
  glibc-source
  # kolu-figures: the image's SHA-256 (OpenSSL's libcrypto)
  libssl-dev
)

test_packages=(
  googletest libgtest-dev libbenchmark-dev
  # a second machine for the same image: QEMU's Malta board
  qemu-system-mips
  # a third one for the integer-only images: GXemul's Malta board
  gxemul
  # QEMU's user-mode MIPS emulators: the software doubles' sweep, a MIPS
  # Linux program checked against the FPU that QEMU emulates
  qemu-user-static
  # the clang leg of the build matrix, the sanitizers, libFuzzer and the
  # symboliser that turns sanitizer reports into file:line
  clang libclang-rt-14-dev llvm
  # make bench: the host run's instruction count, mipsmon against the
  # least runner (scripts/monitor_speed.sh)
  valgrind bc
  # the lock-step testbench's simulator (tools/kolu-ref/testbench, tests/lockstep)
  verilator
  # make faults and make mutation (scripts/*.py), their shard tests and
  # the docs' command test
  python3
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  qemu) packages=(qemu-system-mips) ;;
  python) packages=(python3) ;;
  *) echo "install-deps: unknown set '$1' (run, test, qemu or python)" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root to install: ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
echo "install-deps: installing ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"

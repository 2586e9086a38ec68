#!/usr/bin/env bash
# make image BOARD=...: the MIPS I image (kolu-mips1*.elf, .bin, .hex) for
# one board, a shipped profile by name (boards/NAME.json) or a profile file
# of the user's own, built with the run preset (build/run).  A profile that
# kolu-board refuses stops here with its one line; nothing is built.
set -euo pipefail
cd "$(dirname "$0")/.."
board="${1:-}"
if [ -z "$board" ]; then
  echo "make image: set BOARD to a shipped board ($(cd boards && ls *.json | sed 's/\.json$//' | tr '\n' ' ')) or a profile file" >&2
  exit 2
fi
own=""
if [ -f "$board" ]; then
  profile="$(cd "$(dirname "$board")" && pwd)/$(basename "$board")"
  own="$profile"
elif [ -f "boards/$board.json" ]; then
  profile="$PWD/boards/$board.json"
else
  echo "make image: no board '$board': neither boards/$board.json nor a file" >&2
  exit 2
fi
cmake --preset run "-DKOLU_BOARD=$own" >/dev/null
cmake --build --preset run --target kolu-board >/dev/null
build/run/tools/kolu-board check "$profile" >/dev/null
cmake --build --preset run --target kolu_mips1 kolu_mips1_be
while read -r order image; do
  dir=build/run/mips1
  [ "$order" = big ] && dir=build/run/mips1-be
  [ -f "$dir/platform/mips/$image.elf" ] || { echo "make image: $image.elf was not built" >&2; exit 1; }
  echo "kolu: $dir/platform/mips/$image.elf (.bin, .hex), $order-endian"
done < <(build/run/tools/kolu-board images "$profile")

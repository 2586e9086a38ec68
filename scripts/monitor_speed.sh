#!/usr/bin/env bash
# mipsmon's wall time against the minimal runner's (bench/minimal_runner.cpp)
# on the same image: runs them alternately and prints the medians and their
# ratio.  Both must print the same console and count the same instructions.
#   scripts/monitor_speed.sh [BUILD_DIR] [RUNS]     (default build/host, 7)
set -euo pipefail
build=${1:-build/host}
runs=${2:-7}
image=$build/mips/platform/mips/kolu.elf
mipsmon=$build/tools/mipsmon
minimal=$build/bench/minimal_runner
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

seconds() {  # wall seconds of one run of "$@", console to $tmp/out
  local start end
  start=$(date +%s.%N)
  "$@" > "$tmp/out" 2> "$tmp/err" || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

"$minimal" "$image" > "$tmp/minimal.out" 2> "$tmp/minimal.err"
"$mipsmon" --quiet --stats "$image" > "$tmp/mipsmon.out" 2> "$tmp/mipsmon.err"
cmp -s "$tmp/minimal.out" "$tmp/mipsmon.out" || { echo "the two consoles differ" >&2; exit 1; }
a=$(grep -o 'executed: [0-9]*' "$tmp/minimal.err")
b=$(grep -o 'executed: [0-9]*' "$tmp/mipsmon.err")
[ "$a" = "$b" ] || { echo "instruction counts differ: minimal $a, mipsmon $b" >&2; exit 1; }

: > "$tmp/t_minimal"; : > "$tmp/t_mipsmon"
for _ in $(seq "$runs"); do
  seconds "$minimal" "$image" >> "$tmp/t_minimal"
  seconds "$mipsmon" --quiet "$image" >> "$tmp/t_mipsmon"
done
m1=$(median < "$tmp/t_minimal")
m2=$(median < "$tmp/t_mipsmon")
printf 'instructions %s\nminimal runner %.3f s, mipsmon %.3f s (medians of %d alternating runs): mipsmon/minimal = %.2f\n' \
  "${a#executed: }" "$m1" "$m2" "$runs" "$(echo "$m2 / $m1" | bc -l)"

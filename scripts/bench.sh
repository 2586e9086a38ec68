#!/usr/bin/env bash
# The figures of kolu's speed: Google Benchmark timings of the sweep and the
# shadow estimate on the host, the host run's instruction count (callgrind),
# the MIPS image's instruction counts and profile on mipsmon, and the
# lock-step reference's checked instructions per second.
#   scripts/bench.sh BUILD_DIR
set -euo pipefail
build=${1:-build/host}
kolu=$build/platform/host/kolu
mipsmon=$build/tools/mipsmon
image=$build/mips/platform/mips/kolu.elf

echo "== host: Google Benchmark"
"$build/bench/kolu_bench" --benchmark_min_time=0.2

echo
echo "== host: instructions of one whole run (callgrind)"
out=$(mktemp -d)
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "$kolu" > /dev/null 2> "$out/valgrind.log"
grep -o 'Collected : [0-9]*' "$out/valgrind.log" | sed 's/Collected : /instructions: /'
callgrind_annotate "$out/callgrind.out" 2>/dev/null | grep -E '^ *[0-9,]+ \(' | sed -n '2,8p'
rm -rf "$out"

echo
echo "== MIPS: kolu.elf on mipsmon"
"$mipsmon" --stats --profile --quiet "$image" > /dev/null

echo
echo "== the lock-step reference: checked instructions per second (9-rays on contest-soc)"
"$build/bench/lockstep_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

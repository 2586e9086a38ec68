#!/usr/bin/env python3
"""The mutation script's shards: their listings split the whole run's choice,
and the merge of their results files prints the whole run's table.

  mutation_shards_test.py SCRIPT WORKDIR"""
import importlib.util
import re
import subprocess
import sys
from pathlib import Path

script, work = sys.argv[1], Path(sys.argv[2])
work.mkdir(parents=True, exist_ok=True)
SEED, COUNT, SHARDS = 5, 11, 4
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(args):
    return subprocess.run([sys.executable, script] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


choice = ["--seed", str(SEED), "--count", str(COUNT)]
whole = run(["--list"] + choice).stdout.splitlines()
header, listing = whole[0], whole[1:]
check(len(listing) == COUNT, f"the whole listing has {len(listing)} mutants")
parts = []
for i in range(SHARDS):
    out = run(["--list", "--shard", f"{i}/{SHARDS}"] + choice).stdout.splitlines()
    check(out[0] == f"{header}, shard {i}/{SHARDS}", f"shard {i}'s header: {out[0]}")
    numbers = [int(line.split()[0]) for line in out[1:]]
    check(all((n - 1) % SHARDS == i for n in numbers), f"shard {i} holds {numbers}")
    parts += out[1:]
check(sorted(parts) == sorted(listing), "the shards' listings are not the whole listing")

# Results for each shard, with an outcome fixed by the mutant's number.
sys.path.insert(0, str(Path(script).parent))  # its own modules
spec = importlib.util.spec_from_file_location("mutate", script)
mutate = importlib.util.module_from_spec(spec)
spec.loader.exec_module(mutate)
args = mutate.argparse.Namespace(paths=[], match=None, all=False, seed=SEED, count=COUNT)
_, chosen = mutate.choose(args)
OUTCOMES = ["caught", "survived", "same code", "build error"]
results = [(n, m, OUTCOMES[n % 4], f"Test{n}" if n % 4 == 0 else "") for n, m in enumerate(chosen, 1)]
files = []
for i in range(SHARDS):
    files.append(str(work / f"shard{i}.json"))
    mutate.write_results(files[-1], header, COUNT, [r for r in results if (r[0] - 1) % SHARDS == i])

merged = run(["--merge"] + files[::-1])
check(merged.returncode == 0, f"the merge failed: {merged.stderr}")
lines = merged.stdout.splitlines() or [""]
check(lines[0] == header, f"merged header: {lines[0]}")
rows = [line for line in lines if re.match(r"\| \d+ \|", line)]
check([int(r.split("|")[1]) for r in rows] == list(range(1, COUNT + 1)), "merged rows out of number order")
for row, line in zip(rows, listing):
    n, where = line.split()[:2]
    cells = [c.strip() for c in row.split("|")[1:-1]]
    check(cells[1] == where and cells[4] == OUTCOMES[int(n) % 4], f"merged row {n}: {row}")
want = {k: sum(1 for n in range(1, COUNT + 1) if OUTCOMES[n % 4] == k) for k in OUTCOMES}
summary = ", ".join(f"{want[k]} {k}" for k in OUTCOMES if want[k])
check(f"{COUNT} mutants: {summary}." in merged.stdout, f"merged summary, want {summary}")

# Incomplete, doubled or foreign shards are refused with one line; so is a
# mutant numbered outside 1..COUNT (mutants count from 1: COUNT is the last).
other = work / "other.json"
mutate.write_results(str(other), header.replace(f"seed {SEED}", "seed 99"), COUNT, results[:1])
past = work / "past.json"
mutate.write_results(str(past), header, COUNT, [(COUNT + 1,) + results[0][1:]])
zero = work / "zero.json"
mutate.write_results(str(zero), header, COUNT, [(0,) + results[0][1:]])
for what, bad in {"a shard missing": files[1:], "a shard twice": files + files[:1],
                  "another run's shard": files + [str(other)], "no such file": [str(work / "none.json")],
                  "a mutant past the last": files + [str(past)], "a mutant 0": files + [str(zero)]}.items():
    r = run(["--merge"] + bad)
    check(r.returncode == 1 and r.stderr.count("\n") == 1 and "Traceback" not in r.stderr,
          f"{what}: status {r.returncode}, {r.stderr!r}")

# Shards count from 0: I/N with I = N (or beyond, or negative) is refused.
for shard in (f"{SHARDS}/{SHARDS}", f"{SHARDS + 1}/{SHARDS}", f"-1/{SHARDS}", "0/0"):
    r = run(["--list", f"--shard={shard}"] + choice)
    check(r.returncode == 2 and "need 0 <= I < N" in r.stderr and r.stdout == "",
          f"--shard {shard}: status {r.returncode}, {r.stderr!r}")

for f in failures:
    print(f"FAIL: {f}")
sys.exit(1 if failures else 0)

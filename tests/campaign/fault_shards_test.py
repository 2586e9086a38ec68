#!/usr/bin/env python3
"""The fault campaign in shards gives the whole run's faults and tables.

  fault_shards_test.py SCRIPT FAKE_MIPSMON WORKDIR"""
import json
import subprocess
import sys
from pathlib import Path

script, fake, work = sys.argv[1], sys.argv[2], Path(sys.argv[3])
work.mkdir(parents=True, exist_ok=True)
image = work / "image.elf"
image.write_bytes(b"not an image: the fake mipsmon does not read it")
COUNT, SEED, SHARDS = 13, 1, 3
base = [sys.executable, script, "--count", str(COUNT), "--seed", str(SEED), "--jobs", "2", "--mipsmon", fake,
        "--image", str(image)]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


whole = run(base + ["--results", str(work / "whole.json")])
check(whole.returncode == 0, f"the whole run failed: {whole.stderr}")
shard_files = [str(work / f"shard{i}.json") for i in range(SHARDS)]
for i, name in enumerate(shard_files):
    r = run(base + ["--shard", f"{i}/{SHARDS}", "--results", name])
    check(r.returncode == 0, f"shard {i} failed: {r.stderr}")

# Each fault once, in the shard its index names, drawn as in the whole run.
whole_rows = {r["index"]: r for r in json.loads((work / "whole.json").read_text())["rows"]}
check(sorted(whole_rows) == list(range(COUNT)), "the whole run lacks faults")
seen = {}
for i, name in enumerate(shard_files):
    for r in json.loads(Path(name).read_text())["rows"]:
        check(r["index"] % SHARDS == i, f"fault {r['index']} in shard {i}")
        check(r["index"] not in seen, f"fault {r['index']} twice")
        seen[r["index"]] = r
check(seen == whole_rows, "the shards' faults are not the whole run's")

merged = run([sys.executable, script, "--merge"] + list(reversed(shard_files)))
check(merged.returncode == 0, f"the merge failed: {merged.stderr}")
check(merged.stdout == whole.stdout, f"merged tables differ:\n{merged.stdout}\nwhole run:\n{whole.stdout}")
# The tables count what the rows hold: all faults, and the redraws.
redraws = sum(r["redraws"] for r in whole_rows.values())
check(f"| all | {COUNT} |" in whole.stdout, "no 'all' row with every fault")
check(redraws > 0 and f"; {redraws} draws hit" in whole.stdout, "no redraw, or the redraws miscounted")

# Incomplete, doubled or foreign shards are refused.
bad_sets = {"a shard missing": shard_files[:-1], "a shard twice": shard_files + shard_files[:1]}
other = work / "other.json"
data = json.loads(Path(shard_files[0]).read_text())
data["seed"] += 1
other.write_text(json.dumps(data))
bad_sets["another campaign's shard"] = [str(other)] + shard_files[1:]
garbled = work / "garbled.json"
garbled.write_text('{"format": "kolu fault campaign 1", "rows": [')
bad_sets["a garbled file"] = [str(garbled)] + shard_files[1:]
# Faults count from 0: index COUNT is past the last.
past = dict(json.loads(Path(shard_files[0]).read_text()))
past["rows"] = past["rows"] + [dict(past["rows"][0], index=COUNT)]
(work / "past.json").write_text(json.dumps(past))
bad_sets["a fault numbered COUNT"] = [str(work / "past.json")] + shard_files[1:]
for name, change in [("rows", 7), ("count", "13"), ("format", "other")]:
    odd = dict(json.loads(Path(shard_files[0]).read_text()), **{name: change})
    path = work / f"odd-{name}.json"
    path.write_text(json.dumps(odd))
    bad_sets[f"a file whose {name} is {change!r}"] = [str(path)] + shard_files[1:]
for what, files in bad_sets.items():
    r = run([sys.executable, script, "--merge"] + files)
    check(r.returncode == 1 and r.stderr.count("\n") == 1 and "Traceback" not in r.stderr,
          f"{what}: status {r.returncode}, {r.stderr!r}")

# Shards count from 0: I/N with I = N (or beyond, or negative) is refused
# before anything runs.
for shard in (f"{SHARDS}/{SHARDS}", f"{SHARDS + 1}/{SHARDS}", f"-1/{SHARDS}", "0/0", "1"):
    r = run(base + [f"--shard={shard}"])
    check(r.returncode == 2 and "--shard" in r.stderr and r.stdout == "",
          f"--shard {shard}: status {r.returncode}, {r.stderr!r}")

for f in failures:
    print(f"FAIL: {f}")
sys.exit(1 if failures else 0)

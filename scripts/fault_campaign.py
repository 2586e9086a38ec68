#!/usr/bin/env python3
"""A campaign of random single-bit faults on kolu.elf under mipsmon.

Each fault flips one bit of the value one executed instruction wrote to its
destination register (mipsmon --inject N:B), with N and B drawn from a seeded
generator, and the run is classified:

  masked          the run ends with success: console and result signature
                  as the reference (the fault changed nothing visible)
  signature only  the console is the reference's, but the image's own check
                  of its result signature fails the run
  picture too     the console differs from the reference as well
  crashed / hung  the run ends another way: a CPU exception (3), a bad memory
                  access (4), the instruction limit (5, twice a clean run)

Fault j (0 <= j < COUNT) is drawn from a generator of its own, seeded by the
seed and j; a draw that hits an instruction with no destination register is
drawn again from the same generator (and counted apart).  The tables group
the faults by destination kind and by the bit's range.  Deterministic for a
seed and a count.

A campaign that outgrows one machine runs in shards: `--shard I/N` runs the
faults whose index j is I modulo N (the same faults the whole run has: no
draw depends on N), `--results FILE` writes them as JSON, and `--merge
FILE...` checks that the files hold each fault of one campaign exactly once
and prints the whole run's tables (docs/validation.md).

  scripts/fault_campaign.py [--count N] [--seed S] [--jobs J] [--shard I/N]
                            [--results FILE] [--mipsmon PATH] [--image PATH]
                            [--cpu NAME]
  scripts/fault_campaign.py --merge FILE...

Exit status: 0 the campaign ran (or merged), 1 a run or a file is unusable,
2 bad usage.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict

from shards import in_shard, shard_spec

OUTCOMES = ["masked", "signature only", "picture too", "crashed / hung"]
BIT_RANGES = [(0, 3), (4, 15), (16, 31), (32, 51), (52, 63)]
KINDS = ["integer", "hi-lo", "fpu-32", "fpu-64", "fpu-condition"]


def run(mipsmon, image, cpu, args):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        cmd = [mipsmon, "--quiet", "--cpu", cpu, "--stats-json", out.name] + args + [image]
        proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
        try:
            with open(out.name) as f:
                return json.load(f)
        except (OSError, ValueError):
            sys.exit(f"fault_campaign: mipsmon wrote no figures ({' '.join(cmd)}): {proc.stderr.strip()}")


def classify(fig):
    status = fig["exit_status"]
    if status == 0:
        return "masked"
    if status in (1, 7):
        return "picture too" if not fig["console"].startswith("matches") else "signature only"
    if status in (3, 4, 5):
        return "crashed / hung"
    sys.exit(f"fault_campaign: unexpected status {status}: {fig.get('exit_reason')}")


def bit_range(bit):
    for lo, hi in BIT_RANGES:
        if lo <= bit <= hi:
            return f"{lo}-{hi}"
    return "?"


def table(rows, key_name, keys, key_of):
    out = [f"| {key_name} | faults | " + " | ".join(OUTCOMES) + " |", "|---|---:|" + "---:|" * len(OUTCOMES)]
    for k in keys:
        group = [r for r in rows if key_of(r) == k]
        if not group:
            continue
        counts = Counter(r["outcome"] for r in group)
        cells = [f"{counts[o]} ({100 * counts[o] / len(group):.0f}%)" for o in OUTCOMES]
        out.append(f"| {k} | {len(group)} | " + " | ".join(cells) + " |")
    counts = Counter(r["outcome"] for r in rows)
    cells = [f"{counts[o]} ({100 * counts[o] / len(rows):.0f}%)" for o in OUTCOMES]
    out.append(f"| all | {len(rows)} | " + " | ".join(cells) + " |")
    return "\n".join(out)


FORMAT = "kolu fault campaign 1"  # the results file's format
CAMPAIGN_KEYS = ("seed", "count", "cpu", "image_sha256", "clean_instructions")


def fault_draws(seed, index, total):
    """Fault `index`'s draws (N, B), endless: its own generator, so that a
    fault is the same in every shard layout."""
    rng = random.Random(f"kolu-fault {seed} {index}")
    while True:
        yield rng.randint(1, total), rng.randint(0, 63)


def inject(a, index, total):
    """Fault `index`: its draws until one flips a bit; its row."""
    redraws = 0
    for n, b in fault_draws(a.seed, index, total):
        fig = run(a.mipsmon, a.image, a.cpu, ["--inject", f"{n}:{b}", "--max-insns", str(2 * total)])
        inj = fig["injection"]
        if inj["flipped"]:
            return {"index": index, "n": n, "bit": inj["bit"], "width": inj["width"], "kind": inj["kind"],
                    "outcome": classify(fig), "status": fig["exit_status"], "redraws": redraws}
        redraws += 1


def campaign(a):
    """Runs this shard's faults; the campaign's description and the rows."""
    clean = run(a.mipsmon, a.image, a.cpu, [])
    if clean["exit_status"] != 0:
        sys.exit(f"fault_campaign: the clean run does not succeed: {clean['exit_reason']}")
    total = clean["instructions"]
    with open(a.image, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    mine = [j for j in range(a.count) if in_shard(j, a.shard)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        rows = list(pool.map(lambda j: inject(a, j, total), mine))
    meta = {"format": FORMAT, "seed": a.seed, "count": a.count, "cpu": a.cpu, "image": a.image,
            "image_sha256": digest, "clean_instructions": total, "shard": "/".join(map(str, a.shard))}
    return meta, rows


def valid_row(r, count):
    ints = ("index", "n", "bit", "width", "status", "redraws")
    return (isinstance(r, dict) and all(isinstance(r.get(k), int) for k in ints) and 0 <= r["index"] < count
            and r.get("kind") in KINDS and r.get("outcome") in OUTCOMES and r["redraws"] >= 0)


def merge(files):
    """The campaign the shard files make up, checked whole."""
    meta, rows = None, {}
    for name in files:
        try:
            with open(name) as f:
                data = json.load(f)
            part = {k: data[k] for k in CAMPAIGN_KEYS}
            part_rows = data["rows"]
            if data["format"] != FORMAT:
                raise ValueError("not a fault campaign's results")
            if not (isinstance(part_rows, list) and isinstance(part["count"], int) and part["count"] >= 1):
                raise ValueError("no list of faults, or no count")
        except (OSError, ValueError, KeyError, TypeError) as e:
            sys.exit(f"fault_campaign: {name}: unusable results file ({e})")
        if meta is None:
            meta = dict(part, image=data.get("image", "?"))
        elif any(part[k] != meta[k] for k in CAMPAIGN_KEYS):
            sys.exit(f"fault_campaign: {name} is a shard of another campaign (seed, count, CPU or image differ)")
        for r in part_rows:
            if not valid_row(r, meta["count"]):
                sys.exit(f"fault_campaign: {name}: a fault without a valid index, bit, kind, outcome or status")
            j = r["index"]
            if j in rows:
                sys.exit(f"fault_campaign: fault {j} is in two shards ({name})")
            rows[j] = r
    missing = [j for j in range(meta["count"]) if j not in rows]
    if missing:
        sys.exit(f"fault_campaign: {len(missing)} of {meta['count']} faults missing (the first: {missing[0]}): "
                 "a shard is not among the files")
    return meta, [rows[j] for j in range(meta["count"])]


def report(meta, rows):
    """The campaign's tables, from its description and all its rows."""
    skipped = sum(r["redraws"] for r in rows)
    crashed = Counter(r["status"] for r in rows if r["outcome"] == "crashed / hung")
    print(f"Fault campaign: {len(rows)} single-bit faults in {meta['image']} on mipsmon --cpu {meta['cpu']}, "
          f"seed {meta['seed']}; {meta['clean_instructions']} instructions in a clean run; {skipped} draws hit an "
          f"instruction without a destination register and were drawn again.\n")
    print("By destination kind:\n")
    print(table(rows, "destination", KINDS, lambda r: r["kind"]))
    print("\nBy bit (from the least significant; 32-bit destinations have bits 0-31 only):\n")
    print(table(rows, "bits", [f"{lo}-{hi}" for lo, hi in BIT_RANGES], lambda r: bit_range(r["bit"])))
    print("\nFPU results (fpu-32 and fpu-64) by bit:\n")
    fpu = [r for r in rows if r["kind"] in ("fpu-32", "fpu-64")]
    if fpu:
        print(table(fpu, "bits", [f"{lo}-{hi}" for lo, hi in BIT_RANGES], lambda r: bit_range(r["bit"])))
    print("\nCrashed or hung, by mipsmon's status: " +
          (", ".join(f"{s}: {c}" for s, c in sorted(crashed.items())) or "none"))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--count", type=int, default=100, help="faults in the whole campaign (default 100)")
    p.add_argument("--seed", type=int, default=1, help="seed of the draw (default 1)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="runs at a time")
    p.add_argument("--shard", type=shard_spec, default=(0, 1), metavar="I/N",
                   help="run only the faults whose index is I modulo N (default 0/1: all)")
    p.add_argument("--results", metavar="FILE", help="write this run's faults as JSON, for --merge")
    p.add_argument("--merge", nargs="+", metavar="FILE", help="print the tables of the shards in these files")
    p.add_argument("--mipsmon", default="build/host/tools/mipsmon")
    p.add_argument("--image", default="build/host/mips/platform/mips/kolu.elf")
    p.add_argument("--cpu", default="74Kf")
    a = p.parse_args()
    if a.merge:
        report(*merge(a.merge))
        return
    if a.count < 1 or a.jobs < 1:
        p.error("--count and --jobs must be at least 1")
    meta, rows = campaign(a)
    if a.results:
        try:
            with open(a.results, "w") as f:
                json.dump(dict(meta, rows=rows), f, indent=1)
        except OSError as e:
            sys.exit(f"fault_campaign: {a.results}: {e.strerror}")
    if a.shard == (0, 1):
        report(meta, rows)
    else:
        print(f"fault_campaign: shard {meta['shard']}: {len(rows)} of {a.count} faults"
              + (f" written to {a.results}" if a.results else " (no --results file: nothing kept)"))


if __name__ == "__main__":
    main()

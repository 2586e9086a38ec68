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

Faults that hit an instruction with no destination register are drawn again
(and counted apart).  The table groups the faults by destination kind and by
the bit's range.  Deterministic for a seed and a count.

  scripts/fault_campaign.py [--count N] [--seed S] [--jobs J]
                            [--mipsmon PATH] [--image PATH] [--cpu NAME]
"""
import argparse
import concurrent.futures
import json
import os
import random
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict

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


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--count", type=int, default=100, help="faults to inject (default 100)")
    p.add_argument("--seed", type=int, default=1, help="seed of the draw (default 1)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="runs at a time")
    p.add_argument("--mipsmon", default="build/host/monitor/mipsmon")
    p.add_argument("--image", default="build/host/mips/platform/mips/kolu.elf")
    p.add_argument("--cpu", default="74Kf")
    a = p.parse_args()
    if a.count < 1 or a.jobs < 1:
        sys.exit("fault_campaign: --count and --jobs must be at least 1")

    clean = run(a.mipsmon, a.image, a.cpu, [])
    if clean["exit_status"] != 0:
        sys.exit(f"fault_campaign: the clean run does not succeed: {clean['exit_reason']}")
    total = clean["instructions"]
    limit = 2 * total
    rng = random.Random(a.seed)
    rows, skipped = [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        while len(rows) < a.count:
            draws = [(rng.randint(1, total), rng.randint(0, 63)) for _ in range(a.count - len(rows))]
            futures = [pool.submit(run, a.mipsmon, a.image, a.cpu, ["--inject", f"{n}:{b}", "--max-insns", str(limit)])
                       for n, b in draws]
            for (n, b), fut in zip(draws, futures):
                fig = fut.result()
                inj = fig["injection"]
                if not inj["flipped"]:
                    skipped += 1
                    continue
                rows.append({"n": n, "bit": inj["bit"], "width": inj["width"], "kind": inj["kind"],
                             "outcome": classify(fig), "status": fig["exit_status"]})
    rows = rows[: a.count]
    crashed = Counter(r["status"] for r in rows if r["outcome"] == "crashed / hung")
    print(f"Fault campaign: {len(rows)} single-bit faults in {a.image} on mipsmon --cpu {a.cpu}, seed {a.seed}; "
          f"{total} instructions in a clean run; {skipped} draws hit an instruction without a destination register "
          f"and were drawn again.\n")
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


if __name__ == "__main__":
    main()

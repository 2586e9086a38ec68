#!/usr/bin/env python3
"""A stand-in for mipsmon in the campaign scripts' tests: answers
--stats-json at once, with an outcome fixed by the fault N:B alone.

A clean run has 1000 instructions. Instruction N has no destination when
N % 4 == 0; otherwise its kind is KINDS[N % 5], and (N + B) % 5 picks the
exit status and console."""
import json
import sys

KINDS = ["integer", "hi-lo", "fpu-32", "fpu-64", "fpu-condition"]
ENDS = [(0, "matches"), (1, "matches"), (1, "differs"), (3, "matches"), (4, "differs")]

args = sys.argv[1:]
out = args[args.index("--stats-json") + 1]
fig = {"exit_status": 0, "exit_reason": "", "instructions": 1000, "console": "matches"}
if "--inject" in args:
    n, b = (int(x) for x in args[args.index("--inject") + 1].split(":"))
    kind = KINDS[n % 5]
    width = 64 if kind in ("hi-lo", "fpu-64") else 32
    flipped = n % 4 != 0
    fig["injection"] = {"flipped": flipped, "bit": b % width, "width": width, "kind": kind}
    if flipped:
        fig["exit_status"], fig["console"] = ENDS[(n + b) % 5]
with open(out, "w") as f:
    json.dump(fig, f)

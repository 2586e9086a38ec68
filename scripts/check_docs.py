#!/usr/bin/env python3
"""Runs the commands that the README and the guides show, where that is
cheap, and checks that they still do and print what the docs say:

  - the sessions shown with a `$ ` prompt (the README's `--stats` run, the
    porting guide's kolu-figures run): their output, line by line; `...`
    in a shown line stands for any text, and the wall time's numbers vary;
  - the porting guide's console check command, on the reference console
    (must pass) and on a copy with one character changed (must fail);
  - machine.md's example error lines, against the probe images' runs;
  - every option that mipsmon, tracediff, kolu-figures and kolu-ref-replay
    list in --help,
    in the page that documents it;
  - every `make` target in the README's table, in the Makefile.

  scripts/check_docs.py SOURCE_DIR BUILD_DIR

BUILD_DIR is a build of the `host` or `run` preset (mipsmon, kolu-figures,
tracediff, kolu.elf and the probes); it stands in for build/run/ in the
shown commands, which run in a scratch directory.

Exit status: 0 the docs hold, 1 a doc is stale (one line each), 2 bad usage.
"""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# The sessions to run: the page and the first command shown.
SESSIONS = [
    ("README.md", "$ build/run/tools/mipsmon --stats build/run/mips/platform/mips/kolu.elf > /dev/null"),
    ("docs/porting.md", "$ cd build/run"),
]
# machine.md's example lines that a probe image shows.
PROBES = ["unmapped", "code_store", "data_fetch"]
# Each tool's options, and the page that documents them.
OPTION_PAGES = [("tools/mipsmon", "docs/machine.md"), ("tools/tracediff", "docs/porting.md"),
                ("tools/kolu-figures", "docs/porting.md"), ("tools/kolu-ref-replay", "docs/porting.md")]
CONSOLE_CHECK = re.compile(r"cmake -DCOMMAND=cat@@(\S+) -DFIXTURES=reference -P tests/check_console\.cmake")

stale = []


def report(page, what):
    stale.append(f"{page}: {what}")


def shown_block(text, first):
    """The lines of the shown block that starts with `first`, indentation
    removed: up to a blank line or a code fence."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.strip() == first:
            indent = line[: len(line) - len(line.lstrip())]
            block = []
            for follow in lines[i:]:
                if not follow.strip() or follow.strip().startswith("```") or not follow.startswith(indent):
                    break
                block.append(follow[len(indent):])
            return block
    return None


def line_pattern(shown):
    pattern = re.escape(shown).replace(re.escape("..."), ".*")
    if "wall time:" in shown:
        pattern = re.sub(r"\d+(?:\\\.\d+)?", r"[0-9.]+", pattern)
    return re.compile(pattern + r"\Z")


def check_session(source, build, page, first):
    block = shown_block((source / page).read_text(), first)
    if block is None:
        return report(page, f"the session starting `{first}` is gone (update scripts/check_docs.py)")
    commands = [line[2:] for line in block if line.startswith("$ ")]
    shown_output = [line for line in block if not line.startswith("$ ")]
    with tempfile.TemporaryDirectory() as scratch:
        (Path(scratch) / "build").mkdir()
        (Path(scratch) / "build" / "run").symlink_to(build.resolve())
        run = subprocess.run(["bash", "-e", "-c", "\n".join(commands)], cwd=scratch, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True, errors="replace")
    output = run.stdout.splitlines()
    if run.returncode != 0:
        return report(page, f"`{commands[-1]}` ended with status {run.returncode}: {output[-1:]}")
    for n, shown in enumerate(shown_output):
        got = output[n] if n < len(output) else "(nothing)"
        if not line_pattern(shown).match(got):
            return report(page, f"after `{first[2:]}`, shown `{shown[:70]}`, printed `{got[:70]}`")
    if len(output) > len(shown_output):
        report(page, f"after `{first[2:]}`, a line printed but not shown: `{output[len(shown_output)][:70]}`")


def check_console_command(source, build):
    page = "docs/porting.md"
    m = CONSOLE_CHECK.search((source / page).read_text())
    if not m:
        return report(page, "the console check command is gone (update scripts/check_docs.py)")
    reference = (source / "reference" / "console.txt").read_text()
    with tempfile.TemporaryDirectory() as scratch:
        for name, text, passes in [("good.txt", reference, True),
                                   ("bad.txt", reference.replace("\n", "\nX", 3).replace("\nX", "\n", 2), False)]:
            capture = Path(scratch) / name
            capture.write_text(text)
            command = m.group(0).replace(m.group(1), str(capture)).split()
            run = subprocess.run(command, cwd=source, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            if (run.returncode == 0) != passes or (passes and "console matches" not in run.stdout):
                report(page, f"the console check on {'the reference' if passes else 'a changed'} console: "
                             f"status {run.returncode}, {run.stdout.strip()[:80]!r}")


def check_probe_lines(source, build):
    page = "docs/machine.md"
    shown = {line.strip() for line in (source / page).read_text().splitlines() if line.startswith("    mipsmon: ")}
    for probe in PROBES:
        image = build / "mips" / "platform" / "mips" / "probes" / f"probe_{probe}.elf"
        run = subprocess.run([str(build / "tools" / "mipsmon"), "-q", "--no-check", str(image)], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True)
        last = (run.stderr.strip().splitlines() or ["(nothing)"])[-1]
        if last not in shown:
            report(page, f"probe {probe} prints `{last}`, which the examples do not show")


def check_options(source, build):
    for tool, page in OPTION_PAGES:
        run = subprocess.run([str(build / tool), "--help"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        text = (source / page).read_text()
        for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", run.stdout)) - {"--help"}):
            if not re.search(f"`{re.escape(option)}(?![a-z0-9-])", text):
                report(page, f"{Path(tool).name} {option} is not documented")


def check_make_targets(source):
    makefile = (source / "Makefile").read_text()
    targets = set(re.findall(r"^([a-z][\w-]*)\s*:(?!=)", makefile, re.M))
    for target in re.findall(r"^\| `make ([\w-]+)`", (source / "README.md").read_text(), re.M):
        if target not in targets:
            report("README.md", f"`make {target}` is not a target of the Makefile")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source, build = Path(sys.argv[1]), Path(sys.argv[2])
    if not (build / "tools" / "mipsmon").is_file():
        print(f"check_docs: {build}: no tools/mipsmon in this build", file=sys.stderr)
        return 2
    for page, first in SESSIONS:
        check_session(source, build, page, first)
    check_console_command(source, build)
    check_probe_lines(source, build)
    check_options(source, build)
    check_make_targets(source)
    for line in stale:
        print(f"check_docs: {line}")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())

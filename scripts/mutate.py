#!/usr/bin/env python3
"""Mutation testing of kolu's benchmark code: does a small fault fail a test?

Lists every one-token change of a few kinds in render/, display/ and runtime/
(an operator, a bound, a constant, two call arguments, two operands, the
grouping of a three-term sum), picks COUNT of them with a seeded generator,
and applies them one at a time to a scratch copy of the tree, where it builds
and runs the fast tests. The working tree is only read.

  scripts/mutate.py [--seed N] [--count N | --all] [--work DIR] [--report FILE]
                    [--tests REGEX] [--timeout S] [--list] [--shard I/N]
                    [--results FILE] [PATH ...]
  scripts/mutate.py --merge FILE...

A run that outgrows one machine runs in shards: `--shard I/N` takes the
chosen mutants whose number, less one, is I modulo N (the choice does not
depend on N), `--results FILE` writes their results as JSON, and `--merge
FILE...` checks that the files hold each mutant of one run exactly once and
prints the whole run's table.

PATH restricts the mutants to files or directories (default: render display
runtime). docs/mutation.md explains the kinds, the test set and the results.

Exit status: 0 the run finished (whatever survived), 1 the unmutated tree does
not build or pass, or a tool failed, 2 bad usage.
"""

import argparse
import fcntl
import hashlib
import json
import random
import re
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

from shards import in_shard, shard_spec

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_PATHS = ["render", "display", "runtime"]
# Unit tests (GoogleTest names start with a capital) and the host's whole
# runs (console, out-of-memory path, frame, drawing calls): the benchmark's
# whole behaviour in well under a minute. The MIPS and QEMU runs repeat the
# whole runs on other machines at minutes per mutant, and the fuzzers look
# for crashes, not wrong answers.
DEFAULT_TESTS = r"^(host\.|[A-Z])"


def fail(message, status=1):
    print(f"mutate: {message}", file=sys.stderr)
    sys.exit(status)


# ---- the mutants -----------------------------------------------------------


@dataclass(frozen=True)
class Mutant:
    path: str  # relative to the tree
    line: int
    column: int
    kind: str
    start: int  # byte range of the original text in the file
    end: int
    old: str
    new: str

    def where(self):
        return f"{self.path}:{self.line}:{self.column}"

    def change(self):
        return f"`{self.old}` -> `{self.new}`"

    def listing(self):
        return f"{self.where():30} {self.kind:9} {self.change()}"


def mask(text):
    """The text with comments, string and character literals and preprocessor
    lines blanked out (newlines kept), so that offsets stay the same."""
    out = list(text)
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and text[i:].lstrip(" \t").startswith("#"):
            j = text.find("\n", i)
            j = n if j < 0 else j
            for k in range(i, j):
                out[k] = " "
            i, at_line_start = j, False
            continue
        at_line_start = c == "\n" or (at_line_start and c in " \t")
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
        else:
            i += 1
            continue
        for k in range(i, j):
            if out[k] != "\n":
                out[k] = " "
        i = j
    return "".join(out)


BINARY = {"+": "-", "-": "+", "*": "/", "/": "*", "%": "/", "<": "<=", "<=": "<", ">": ">=", ">=": ">",
          "==": "!=", "!=": "==", "&&": "||", "||": "&&", "&": "|", "|": "&", "^": "|", "<<": ">>",
          ">>": "<<", "+=": "-=", "-=": "+=", "*=": "/=", "/=": "*="}
# A binary operator stands between spaces in this code base's format; template
# brackets, pointers, references and unary signs do not.
BINARY_RE = re.compile(r"(?<= )(&&|\|\||<<|>>|<=|>=|==|!=|\+=|-=|\*=|/=|[-+*/%<>&|^])(?= )")
INT_RE = re.compile(r"(?<![\w.])(0[xX][0-9a-fA-F]+|\d+)([uUlL]*)(?![\w.])")
FLOAT_RE = re.compile(r"(?<![\w.])(\d+\.\d+)((?:[eE][-+]?\d+)?)(?![\w.])")
SIMPLE = r"(?:[A-Za-z_][\w.]*(?:\[[^\]\[]*\])*|\d+(?:\.\d+)?)"
# An operand pair that nothing binds tighter around: after an opening
# parenthesis, an assignment, a comma or return; before a closing one, a
# semicolon or a comma.
LEFT = r"(?:(?<=\()|(?<== )|(?<=, )|(?<=return ))"
RIGHT = r"(?=[);,])"
SWAP_RE = re.compile(LEFT + rf"({SIMPLE}) ([-/%]) ({SIMPLE})" + RIGHT)
TERM = rf"{SIMPLE}(?: \* {SIMPLE})?"
SUM_RE = re.compile(LEFT + rf"({TERM}) \+ ({TERM}) \+ ({TERM})" + RIGHT)
CALL_RE = re.compile(r"\b([A-Za-z_]\w*)\(")
NOT_CALLS = {"if", "for", "while", "switch", "return", "sizeof", "va_start", "va_arg", "va_end", "alignof",
             "decltype", "static_assert", "defined"}
# A parameter of a declaration, named or not: "int x", "const char* s", "double".
PARAMETER_RE = re.compile(r"^(?:const )?[\w:]+(?:<[^>]*>)?[*&]* [\w\[\]]+$|[*&]$|"
                          r"^(?:const )?(?:unsigned |signed )?(?:int|double|float|char|long|short|bool|void)$")


def line_and_column(text, offset):
    return text.count("\n", 0, offset) + 1, offset - text.rfind("\n", 0, offset)


def split_args(masked, open_paren):
    """Top-level arguments of the call whose '(' is at open_paren, as
    (start, end) ranges stripped of spaces, or None."""
    depth, start, args = 0, open_paren + 1, []
    for i in range(open_paren, len(masked)):
        c = masked[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append((start, i))
                break
        elif c == "," and depth == 1:
            args.append((start, i))
            start = i + 1
        elif c == ";":
            return None
    else:
        return None
    stripped = []
    for s, e in args:
        while s < e and masked[s].isspace():
            s += 1
        while e > s and masked[e - 1].isspace():
            e -= 1
        if s == e:
            return None
        stripped.append((s, e))
    return stripped


def bump_last_digit(digits):
    last = digits[-1]
    return digits[:-1] + ("8" if last == "9" else str(int(last) + 1))


def mutants_of(path, text):
    masked = mask(text)
    found = []

    def add(kind, start, end, new):
        found.append(Mutant(path, *line_and_column(text, start), kind, start, end, text[start:end], new))

    for m in BINARY_RE.finditer(masked):
        op = m.group(1)
        kind = "bound" if op in ("<", "<=", ">", ">=", "==", "!=") else "operator"
        add(kind, m.start(1), m.end(1), BINARY[op])
    for m in INT_RE.finditer(masked):
        digits, suffix = m.group(1), m.group(2)
        value = int(digits, 16) if digits[:2].lower() == "0x" else int(digits)
        spell = (lambda v: hex(v)) if digits[:2].lower() == "0x" else str
        add("constant", m.start(), m.end(), spell(value + 1) + suffix)
        if value > 0:
            add("constant", m.start(), m.end(), spell(value - 1) + suffix)
    for m in FLOAT_RE.finditer(masked):
        add("constant", m.start(), m.end(), bump_last_digit(m.group(1)) + m.group(2))
    for m in SWAP_RE.finditer(masked):
        if m.group(1) != m.group(3):
            add("operands", m.start(), m.end(), f"{m.group(3)} {m.group(2)} {m.group(1)}")
    for m in SUM_RE.finditer(masked):
        if "." not in m.group(0):
            continue  # an int sum: regrouping it changes nothing
        add("fp-sum", m.start(), m.end(), f"{m.group(1)} + ({m.group(2)} + {m.group(3)})")
    for m in CALL_RE.finditer(masked):
        if m.group(1) in NOT_CALLS:
            continue
        args = split_args(masked, m.end() - 1)
        if not args or len(args) < 2:
            continue
        texts = [text[s:e] for s, e in args]
        if any(PARAMETER_RE.match(t) or t.startswith("const ") for t in texts):
            continue  # a declaration, not a call
        for i in range(len(args) - 1):
            (s1, e1), (s2, e2) = args[i], args[i + 1]
            if texts[i] != texts[i + 1]:
                add("arguments", s1, e2, texts[i + 1] + text[e1:s2] + texts[i])
    return found


def source_files(paths):
    files = []
    for p in paths:
        full = (ROOT / p).resolve()
        if not full.exists() or ROOT not in [full, *full.parents]:
            fail(f"{p}: no such file or directory in the tree", 2)
        if full.is_dir():
            files += [f for f in full.rglob("*") if f.suffix in (".cpp", ".h")]
        elif full.suffix in (".cpp", ".h"):
            files.append(full)
        else:
            fail(f"{p}: not a C++ source or header", 2)
    return sorted({f.relative_to(ROOT).as_posix() for f in files})


def all_mutants(paths):
    mutants = []
    for rel in source_files(paths):
        mutants += mutants_of(rel, (ROOT / rel).read_text())
    mutants.sort(key=lambda m: (m.path, m.start, m.kind, m.new))
    return mutants


# ---- the scratch tree and its build ---------------------------------------


def run(cmd, cwd=None, timeout=None):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                           errors="replace", timeout=timeout)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
        return None, out
    except OSError as e:
        fail(f"{cmd[0]}: {e.strerror}")


def tracked_files():
    status, out = run(["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others", "--exclude-standard"])
    if status != 0:
        fail(f"cannot list the tree's files: {out.strip()}")
    return sorted({f for f in out.split("\0") if f and (ROOT / f).is_file()})


def sync(src):
    """Makes src a copy of the working tree's files, writing only what
    differs, so that an earlier build in the scratch directory stays valid."""
    wanted = set(tracked_files())
    for rel in wanted:
        a, b = ROOT / rel, src / rel
        data = a.read_bytes()
        if not b.is_file() or b.read_bytes() != data:
            b.parent.mkdir(parents=True, exist_ok=True)
            b.write_bytes(data)
            shutil.copymode(a, b)
    for f in src.rglob("*"):
        if f.is_file() and f.relative_to(src).as_posix() not in wanted:
            f.unlink()


def configure(src, build):
    cmd = ["cmake", "--preset", "host", "-S", str(src), "-B", str(build), "-DKOLU_MIPS=OFF", "-DKOLU_BENCH=OFF"]
    if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
        cmd += ["-G", "Ninja"]
    status, out = run(cmd, cwd=src)
    if status != 0:
        fail(f"configuring the scratch build failed:\n{out}")


def build(build_dir, jobs, timeout):
    status, out = run(["cmake", "--build", str(build_dir), "-j", str(jobs)], timeout=timeout)
    return status == 0, out


# "  12 - name (Failed)" in the summary, or "Test  #12: name ....***Failed"
# in the progress lines (a run stopped at its first failure has no summary).
FAILED_RE = re.compile(r"^\s*\d+ - (.+) \([^()]*\)\s*$|Test +#\d+: (.+?) \.*\*\*\*")


def test(build_dir, regex, jobs, timeout):
    """The names of the tests that failed (empty: all passed)."""
    status, out = run(["ctest", "--test-dir", str(build_dir), "-R", regex, "-j", str(jobs), "--timeout",
                       str(timeout), "--stop-on-failure", "--no-tests=error"], timeout=timeout * 20)
    if status == 0:
        return []
    failed = []
    for line in out.splitlines():
        m = FAILED_RE.search(line)
        if m and (m.group(1) or m.group(2)) not in failed:
            failed.append(m.group(1) or m.group(2))
    return failed or [f"ctest ({'timed out' if status is None else 'status %d' % status})"]


def object_digest(build_dir):
    h = hashlib.sha256()
    for f in sorted(build_dir.rglob("*.o")):
        h.update(f.relative_to(build_dir).as_posix().encode())
        h.update(f.read_bytes())
    return h.hexdigest()


# ---- the run ----------------------------------------------------------------


def apply(src, m, original):
    (src / m.path).write_text(original[:m.start] + m.new + original[m.end:])


def table(results):
    """results: (number, mutant, result, caught by), in number order."""
    lines = ["| # | where | kind | change | result | caught by |", "|---|---|---|---|---|---|"]
    for number, m, result, by in results:
        cells = [str(number), m.where(), m.kind, m.change(), result, by]
        lines.append("| " + " | ".join(c.replace("|", "&#124;") for c in cells) + " |")
    counts = {}
    for _, _, result, _ in results:
        counts[result] = counts.get(result, 0) + 1
    summary = ", ".join(f"{counts[k]} {k}" for k in ("caught", "survived", "same code", "build error") if k in counts)
    return "\n".join(lines) + f"\n\n{len(results)} mutants: {summary}.\n"


def parse_args():
    ap = argparse.ArgumentParser(description="Mutation testing of render/, display/ and runtime/.")
    ap.add_argument("paths", nargs="*", metavar="PATH", help="files or directories to mutate")
    ap.add_argument("--seed", type=int, default=1, help="chooses the mutants (default 1)")
    ap.add_argument("--count", type=int, default=100, help="how many mutants (default 100)")
    ap.add_argument("--all", action="store_true", help="every mutant, in file order")
    ap.add_argument("--work", default=str(ROOT / "build" / "mutation"),
                    help="scratch directory, kept between runs (default build/mutation)")
    ap.add_argument("--report", help="also write the result table to this file")
    ap.add_argument("--tests", default=DEFAULT_TESTS, help=f"ctest name filter (default {DEFAULT_TESTS})")
    ap.add_argument("--timeout", type=int, default=30, help="seconds per test (default 30)")
    ap.add_argument("--jobs", type=int, default=2, help="build and test jobs (default 2)")
    ap.add_argument("--match", help="only mutants whose listing line matches this regular expression")
    ap.add_argument("--list", action="store_true", help="list the chosen mutants and stop")
    ap.add_argument("--shard", type=shard_spec, default=(0, 1), metavar="I/N",
                    help="only the chosen mutants whose number less one is I modulo N (default 0/1: all)")
    ap.add_argument("--results", help="write this run's results as JSON, for --merge")
    ap.add_argument("--merge", nargs="+", metavar="FILE", help="print the table of the shards in these files")
    args = ap.parse_args()
    if args.count < 1 or args.timeout < 1 or args.jobs < 1:
        ap.error("--count, --timeout and --jobs must be positive")
    for name in ("tests", "match"):
        try:
            re.compile(getattr(args, name) or "")
        except re.error as e:
            ap.error(f"--{name}: {e}")
    return args


RESULTS_FORMAT = "kolu mutation results 1"
MUTANT_FIELDS = ("path", "line", "column", "kind", "start", "end", "old", "new")


def write_results(name, header, total, results):
    rows = [dict({k: getattr(m, k) for k in MUTANT_FIELDS}, number=n, result=r, by=by) for n, m, r, by in results]
    try:
        with open(name, "w") as f:
            json.dump({"format": RESULTS_FORMAT, "header": header, "total": total, "rows": rows}, f, indent=1)
    except OSError as e:
        fail(f"{name}: {e.strerror}")


def read_results(name):
    try:
        with open(name) as f:
            data = json.load(f)
        if data["format"] != RESULTS_FORMAT or not isinstance(data["total"], int):
            raise ValueError("not a mutation run's results")
        rows = [(r["number"], Mutant(*(r[k] for k in MUTANT_FIELDS)), r["result"], r["by"]) for r in data["rows"]]
        if not all(isinstance(n, int) and isinstance(res, str) and isinstance(by, str) for n, _, res, by in rows):
            raise ValueError("a row of the wrong types")
        return data["header"], data["total"], rows
    except (OSError, ValueError, KeyError, TypeError) as e:
        fail(f"{name}: unusable results file ({e})")


def merge(files):
    """The whole run's report from its shards' results files."""
    header, total, rows = None, None, {}
    for name in files:
        h, t, part = read_results(name)
        if header is None:
            header, total = h, t
        elif (h, t) != (header, total):
            fail(f"{name} is a shard of another run ({h})")
        for n, m, result, by in part:
            if not 1 <= n <= total or n in rows:
                fail(f"{name}: mutant {n} is out of range or in two shards")
            rows[n] = (n, m, result, by)
    if len(rows) != total:
        missing = min(set(range(1, total + 1)) - set(rows))
        fail(f"{total - len(rows)} of {total} mutants missing (the first: {missing}): a shard is not among the files")
    return f"{header}\n\n{table([rows[n] for n in sorted(rows)])}"


def choose(args):
    candidates = all_mutants(args.paths or DEFAULT_PATHS)
    if args.match:
        candidates = [m for m in candidates if re.search(args.match, m.listing())]
    if not candidates:
        fail("no mutant in the given paths", 2)
    if args.all:
        return candidates, candidates
    picked = random.Random(args.seed).sample(range(len(candidates)), min(args.count, len(candidates)))
    return candidates, [candidates[i] for i in sorted(picked)]


def main():
    args = parse_args()
    if args.merge:
        print(merge(args.merge))
        return 0
    candidates, chosen = choose(args)
    header = (f"{len(chosen)} of {len(candidates)} mutants"
              + ("" if args.all else f", seed {args.seed}") + f", tests matching `{args.tests}`")
    first, step = args.shard
    mine = [(i, m) for i, m in enumerate(chosen, 1) if in_shard(i - 1, args.shard)]
    if args.list:
        print(header + ("" if step == 1 else f", shard {first}/{step}"))
        for i, m in mine:
            print(f"{i:4} {m.listing()}")
        return 0

    work = Path(args.work).resolve()
    inside = ROOT in work.parents or work == ROOT
    if work in ROOT.parents or (inside and ROOT / "build" not in work.parents):
        fail("--work must lie outside the tree, or under its build/", 2)
    # The scratch copy is kept in step by deleting what the tree lacks: only
    # in a directory that this script made.
    marker = work / ".kolu-mutation"
    if work.exists() and any(work.iterdir()) and not marker.exists():
        fail(f"{work} is not empty and was not made by this script", 2)
    report_file = None
    try:
        work.mkdir(parents=True, exist_ok=True)
        marker.touch()
        if args.report:
            report_file = open(args.report, "w")
    except OSError as e:
        fail(f"{e.filename}: {e.strerror}", 2)
    src, build_dir = work / "src", work / "build"
    src.mkdir(exist_ok=True)
    lock = open(work / "lock", "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        fail(f"{work} is in use by another run")
    sync(src)
    configure(src, build_dir)
    ok, out = build(build_dir, args.jobs, 3600)
    if not ok:
        fail(f"the unmutated tree does not build:\n{out[-3000:]}")
    failed = test(build_dir, args.tests, args.jobs, args.timeout)
    if failed:
        fail(f"the unmutated tree fails: {', '.join(failed)}")
    baseline = object_digest(build_dir)
    print(f"mutate: {header}", file=sys.stderr)

    results = []
    for i, m in mine:
        t0 = time.time()
        original = (src / m.path).read_text()
        try:
            apply(src, m, original)
            ok, _ = build(build_dir, args.jobs, 1800)
            if not ok:
                result, by = "build error", ""
            else:
                failed = test(build_dir, args.tests, args.jobs, args.timeout)
                if failed:
                    result, by = "caught", ", ".join(failed[:2]) + (" ..." if len(failed) > 2 else "")
                elif object_digest(build_dir) == baseline:
                    result, by = "same code", ""
                else:
                    result, by = "survived", ""
        finally:
            (src / m.path).write_text(original)
        results.append((i, m, result, by))
        print(f"mutate: [{i}/{len(chosen)}] {m.where()} {m.kind} {m.change()}: {result} {by}"
              f" ({time.time() - t0:.0f} s)", file=sys.stderr)

    if args.results:
        write_results(args.results, header, len(chosen), results)
    report = f"{header}" + ("" if step == 1 else f", shard {first}/{step}") + f"\n\n{table(results)}"
    print(report)
    if report_file:
        report_file.write(report)
        report_file.close()
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a closed pipe ends the listing quietly
    signal.signal(signal.SIGTERM, signal.default_int_handler)  # stop as on Ctrl-C: the mutant is undone
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        fail("interrupted; the scratch copy is mended on the next run")

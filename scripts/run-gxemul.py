#!/usr/bin/env python3
"""Runs an integer-only kolu image (kolu-int.elf, kolu-int-be.elf) on
GXemul's Malta board with a 4Kc core (MIPS32 release 1, no FPU), and leaves
with the image's status.

  scripts/run-gxemul.py [--timeout SECONDS] IMAGE.elf [GXEMUL OPTION]...

The image's byte order (its ELF header) picks the little- or big-endian
Malta.  The console, COM1, goes to standard output; so does the error
stream, COM2, after a warning of GXemul's own.  GXemul has no
semihosting: it stops at the image's final `sdbbp 1` as an unimplemented
instruction.  Its debugger (-K keeps it open at the end) is then asked, on
its standard input, for $t9, $a0 and the exit port's word (0xa00ffffc),
which holds a sentinel put there before the start.  The run ended with
status S only if it stopped at an `sdbbp` with $t9 = 1 (UHI exit), $a0 = S
and the exit port = S: the image stored its status before the exit.
GXemul options after the image (they start with '-') are passed on, e.g.
`-c 'put w ADDR, WORD'` to plant a fault before the start.

Exit status: the image's, 0 success or 1 failure; 2 bad usage or an image
that is not a MIPS ELF file; 3 the run did not end at the image's exit
(GXemul stopped elsewhere, no end within the time-out, the status could
not be read): one `run-gxemul:` line on standard error.
"""
import os
import re
import selectors
import subprocess
import sys
import time

EXIT_PORT = 0xa00ffffc  # the word the image stores its status to (kseg1)
SENTINEL = 0x5a5a0003   # put in the exit port before the start: no status
SDBBP_1 = "7000007f"    # the exit sequence's `sdbbp 1`
DEFAULT_TIMEOUT = 120   # seconds for the whole run (it takes about 6 to 15)
ANSWER_TIMEOUT = 10     # seconds for the debugger's answers after the end
RAM_MB = 256            # puts the progress port (physical 0x0f010000) in RAM
PROMPT = b"GXemul> "
# What the debugger is asked at the end, and how its answers read.
QUESTIONS = f"print t9\nprint a0\ndump {EXIT_PORT:#x} {EXIT_PORT + 4:#x}\nquit\n"
ANSWERS = {
    "t9": re.compile(r"GXemul> print t9\n(0x[0-9a-f]+)\n"),
    "a0": re.compile(r"GXemul> print a0\n(0x[0-9a-f]+)\n"),
    # dump shows the bytes in address order, four to a group
    "port": re.compile(r"\n0x%08x[ ]+([0-9a-f]{8}) " % (EXIT_PORT & ~0xf)),
}
# What GXemul prints for the sentinel's `put` before the start.
PUT_ECHO = f"{EXIT_PORT:#x}: {SENTINEL:08x}\n".encode()
# GXemul's stop: the pc, a <symbol> line when the pc starts one, the word.
STOP = re.compile(rb"cpu: UNIMPLEMENTED instruction at 0x([0-9a-f]+)\n(?:<[^\n]*>\n)?[0-9a-f]+: ([0-9a-f]{8})\s")


class RunFailed(Exception):
    pass


def byte_order(image):
    """The image's byte order, "little" or "big", from its ELF header."""
    try:
        with open(image, "rb") as f:
            header = f.read(20)
    except OSError as e:
        fail(2, f"cannot read {image}: {e.strerror}")
    if len(header) < 20 or header[:4] != b"\x7fELF":
        fail(2, f"{image} is not an ELF file")
    # EI_DATA: 1 little-endian, 2 big-endian; e_machine 8 is MIPS.
    data, machine = header[5], int.from_bytes(header[18:20], "little" if header[5] == 1 else "big")
    if data not in (1, 2) or machine != 8:
        fail(2, f"{image} is not a MIPS ELF file of a known byte order")
    return "little" if data == 1 else "big"


def read_until(proc, out, err, deadline, done):
    """Collects GXemul's output until done(out) holds, its output ends or
    the deadline passes; returns whether done(out) holds."""
    sel = selectors.DefaultSelector()
    for stream, buf in ((proc.stdout, out), (proc.stderr, err)):
        os.set_blocking(stream.fileno(), False)
        sel.register(stream, selectors.EVENT_READ, buf)
    open_streams = 2
    while not done(out) and open_streams and time.monotonic() < deadline:
        for key, _ in sel.select(timeout=max(0.0, deadline - time.monotonic())):
            chunk = key.fileobj.read()
            if chunk:
                key.data.extend(chunk)
            elif chunk == b"":
                sel.unregister(key.fileobj)
                open_streams -= 1
    sel.close()
    return done(out)


def status(stop, transcript, order):
    """The image's status from the stop and the debugger's answers; order
    is the image's byte order ("little" or "big")."""
    pc, word = stop.group(1).decode(), stop.group(2).decode()
    if word != SDBBP_1:
        raise RunFailed(f"GXemul stopped at an unimplemented instruction {word} at 0x{pc}, not the exit's sdbbp")
    values = {}
    for name, pattern in ANSWERS.items():
        m = pattern.search(transcript)
        if not m:
            raise RunFailed(f"GXemul's debugger gave no {name} at the sdbbp at 0x{pc}")
        text = m.group(1)
        values[name] = int.from_bytes(bytes.fromhex(text), order) if name == "port" else int(text, 16)
    if values["t9"] != 1:
        raise RunFailed(f"sdbbp at 0x{pc} with $t9 = {values['t9']:#x}, not 1 (UHI exit)")
    if values["port"] == SENTINEL:
        raise RunFailed(f"the run reached the sdbbp at 0x{pc} without storing its status to the exit port")
    if values["port"] != values["a0"] or values["a0"] not in (0, 1):
        raise RunFailed(f"sdbbp at 0x{pc} with $a0 = {values['a0']:#x} and the exit port {values['port']:#x}: "
                        "not one status, 0 or 1")
    return values["a0"]


def run(image, timeout, options):
    order = byte_order(image)
    board = "malta" if order == "little" else "maltabe"
    # -q no start-up lines, -A no colours, -K the debugger at the end; -c
    # runs a debugger command before the start.
    cmd = ["gxemul", "-q", "-A", "-K", "-E", "evbmips", "-e", board, "-C", "4Kc", "-M", str(RAM_MB),
           "-c", f"put w {EXIT_PORT:#x}, {SENTINEL:#x}"] + options + [image]
    try:
        # Standard input stays open while GXemul runs: at its end of file
        # (an empty or closed input) GXemul spins and never ends.
        proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as e:
        fail(2, f"cannot run gxemul: {e.strerror} (Debian package gxemul, scripts/install-deps.sh)")
    out, err = bytearray(), bytearray()
    try:
        ended = read_until(proc, out, err, time.monotonic() + timeout, lambda o: o.endswith(PROMPT))
        stop = STOP.search(out)
        console = (out[:stop.start()] if stop else out.removesuffix(PROMPT)).removeprefix(PUT_ECHO)
        sys.stdout.buffer.write(console)
        sys.stdout.flush()
        sys.stderr.buffer.write(err)
        if not ended:
            raise RunFailed(f"no end within {timeout} s" if exit_status(proc) is None
                            else f"GXemul ended with status {proc.returncode} before the image's exit")
        if not stop:
            last = out.removesuffix(PROMPT).decode(errors="replace").strip().splitlines()[-1:]
            raise RunFailed(f"GXemul stopped, but not at an unimplemented instruction: {' '.join(last)}")
        answers = len(out)
        proc.stdin.write(QUESTIONS.encode())
        proc.stdin.flush()
        # The answers end when `quit` ends GXemul.
        read_until(proc, out, err, time.monotonic() + ANSWER_TIMEOUT, lambda o: False)
        return status(stop, out[answers - len(PROMPT):].decode(errors="replace"), order)
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.wait()


def exit_status(proc):
    """GXemul's exit status once it has closed its output, None while it
    runs on."""
    try:
        return proc.wait(timeout=1)
    except subprocess.TimeoutExpired:
        return None


def fail(code, what):
    print(f"run-gxemul: {what}", file=sys.stderr)
    sys.exit(code)


def main(argv):
    timeout = DEFAULT_TIMEOUT
    if argv[:1] == ["--timeout"] and len(argv) > 1 and argv[1].isdigit() and int(argv[1]) > 0:
        timeout, argv = int(argv[1]), argv[2:]
    if not argv or argv[0].startswith("-") or any(not a.startswith("-") for a in argv[1:2]):
        fail(2, "usage: run-gxemul.py [--timeout SECONDS] IMAGE.elf [GXEMUL OPTION]...")
    try:
        sys.exit(run(argv[0], timeout, argv[1:]))
    except RunFailed as e:
        fail(3, str(e))


if __name__ == "__main__":
    main(sys.argv[1:])

#!/usr/bin/env python3
"""Runs a MIPS I image of the malta board profile on QEMU's Malta, one
instruction per translation block, and writes QEMU's commit stream in
mipsmon's commits format (one line per retired instruction):

    pc word register value store-bytes store-address store-data

The word comes from the image's ELF segments (the images do not modify
their code), the register from the word, its value from QEMU's register
dump before the next instruction, and a sb/sh/sw's address and data from
the dump before it.  The run stops after the status word's store to the
exit port.  The console goes to standard output.

    qemu-commits.py [--cpu MODEL] [--max-insns N] [--timeout S]
                    [--plant KIND:N] IMAGE.elf TRACE

--plant changes QEMU's stream at the first fitting instruction from the
N-th on, and names it on standard error ("planted KIND at instruction K
(pc P)", P the pc QEMU ran there): value (bit 0 of a register write),
skip (the line left out), pc (the instruction after a taken branch's
delay slot given the fall-through pc), store (bit 0 of a store's data).

Exit status: 0 the stream was written; 2 bad usage, an image or QEMU log
it cannot take, an exception, or no end store within the bounds.
"""
import argparse
import re
import shutil
import struct
import subprocess
import sys
import threading

EXIT_PORT = 0xa00ffffc  # the status word's store ends the run there

# QEMU's -d cpu dump of the state before each instruction, and the -d exec
# lines around it.
HEADER = re.compile(r'pc=0x([0-9a-f]{8}) HI=0x[0-9a-f]+ LO=0x[0-9a-f]+ ds [0-9a-f]+ [0-9a-f]+ [0-9a-f]+$')
GPRS = re.compile(r'GPR(\d\d):((?: [a-z0-9]{2} [0-9a-f]{8}){4})$')
CP0 = re.compile(r'CP0 Status  0x([0-9a-f]{8}) Cause   0x([0-9a-f]{8}) EPC    0x([0-9a-f]{8})$')
CONFIG = re.compile(r'    Config\d ')
TRACE = re.compile(r'Trace \d+: 0x[0-9a-f]+ \[')
# An entered block that ran nothing (the CPU was asked to leave): QEMU
# enters it again, so its dump is not an instruction's.
STOPPED = re.compile(r'Stopped execution of TB chain before 0x[0-9a-f]+ \[([0-9a-f]{8})\]')


class Refused(Exception):
    pass


def refuse(why):
    print(f'qemu-commits: {why}', file=sys.stderr)
    sys.exit(2)


def elf_code(path):
    """The image's byte order, entry, and its loaded bytes by address."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'\x7fELF' or data[4] != 1 or data[5] not in (1, 2):
        raise Refused(f'{path}: not a 32-bit ELF image')
    e = '<' if data[5] == 1 else '>'
    entry, phoff = struct.unpack_from(e + 'II', data, 24)
    phentsize, phnum = struct.unpack_from(e + 'HH', data, 42)
    segments = []
    for i in range(phnum):
        kind, offset, vaddr, _, filesz = struct.unpack_from(e + 'IIIII', data, phoff + i * phentsize)
        if kind == 1:  # PT_LOAD
            segments.append((vaddr, data[offset:offset + filesz]))

    def word(pc):
        for base, body in segments:
            if base <= pc and pc + 4 <= base + len(body):
                return struct.unpack_from(e + 'I', body, pc - base)[0]
        raise Refused(f'QEMU ran pc {pc:08x}, outside the image\'s segments')
    return e, entry, word


def effect(w):
    """What a MIPS I word writes: (general register or None, store bytes).
    None for a register when the decoder does not know the word."""
    op, rs, rt, rd, funct = w >> 26, (w >> 21) & 31, (w >> 16) & 31, (w >> 11) & 31, w & 63
    if op == 0:
        if funct in (0, 2, 3, 4, 6, 7, 9, 0x10, 0x12) or 0x20 <= funct <= 0x27 or funct in (0x2a, 0x2b):
            return rd, 0  # shifts, jalr, mfhi, mflo, ALU, slt, sltu
        if funct in (8, 0x0c, 0x0d, 0x11, 0x13) or 0x18 <= funct <= 0x1b:
            return 0, 0  # jr, syscall, break, mthi, mtlo, mult, div
    elif op == 1:
        if rt in (0, 1):
            return 0, 0  # bltz, bgez
        if rt in (0x10, 0x11):
            return 31, 0  # bltzal, bgezal
    elif op == 2 or 4 <= op <= 7:
        return 0, 0  # j, beq, bne, blez, bgtz
    elif op == 3:
        return 31, 0  # jal
    elif 8 <= op <= 0x0f or 0x20 <= op <= 0x26:
        return rt, 0  # immediate ALU, lui, loads
    elif op == 0x10 or op == 0x11:
        if rs in (0, 2):
            return rt, 0  # mfc0; mfc1, cfc1
        return 0, 0  # moves to the coprocessor, its operations
    elif op in (0x28, 0x29, 0x2b):
        return 0, {0x28: 1, 0x29: 2, 0x2b: 4}[op]
    elif op in (0x2a, 0x2e, 0x31, 0x39):
        return 0, 0  # swl, swr, lwc1, swc1: stores not described, FPU loads
    return None, 0


def is_branch(w):
    op = w >> 26
    return op in (1, 2, 3, 4, 5, 6, 7) or (op == 0 and (w & 63) in (8, 9))


def qemu_records(proc, deadline_hit):
    """QEMU's dumps of the state before each instruction it ran, from its log."""
    regs, pc, pending = None, None, None
    for number, raw in enumerate(proc.stderr, 1):
        line = raw.decode('ascii', 'replace').rstrip('\n')
        if m := HEADER.match(line):
            if pending is not None:
                yield pending
                pending = None
            pc, regs = int(m.group(1), 16), [None] * 32
        elif (m := GPRS.match(line)) and regs is not None:
            values = m.group(2).split()[1::2]
            first = int(m.group(1))
            for i, v in enumerate(values):
                regs[first + i] = int(v, 16)
        elif (m := CP0.match(line)) and regs is not None:
            if None in regs:
                raise Refused(f'QEMU\'s log line {number}: a state without all 32 registers')
            pending = (pc, regs, int(m.group(1), 16))
            regs = None
        elif m := STOPPED.match(line):
            if pending is not None and pending[0] == int(m.group(1), 16):
                pending = None
        elif not (CONFIG.match(line) or TRACE.match(line)):
            raise Refused(f'QEMU\'s log line {number} is not a CPU state: {line[:120]!r}')
    if deadline_hit.is_set():
        raise Refused('QEMU timed out before the status word\'s store')
    raise Refused('QEMU\'s log ended before the status word\'s store')


def commits(records, entry, word, max_insns):
    """The commit lines from the dumps, from the image's entry to its end store."""
    out, before = [], None
    for state in records:
        if before is None:
            if state[0] == entry:
                before = state
            continue
        pc, regs, status = before
        after_regs, after_status = state[1], state[2]
        n = len(out) + 1
        w = word(pc)
        reg, store = effect(w)
        if reg is None:
            raise Refused(f'instruction {n}, pc {pc:08x}: word {w:08x} is not one this MIPS I decoder knows')
        if after_status & 6 and not status & 6:
            raise Refused(f'instruction {n}, pc {pc:08x} ({w:08x}): QEMU took an exception (Status {after_status:08x})')
        # A register the decoder did not name changed: the decoder is wrong.
        for i in range(1, 32):
            if i != reg and regs[i] != after_regs[i]:
                raise Refused(f'instruction {n}, pc {pc:08x} ({w:08x}) changed ${i}, which its decoding does not name')
        value = after_regs[reg] if reg else 0
        address = data = 0
        if store:
            offset = w & 0xffff
            address = (regs[(w >> 21) & 31] + offset - (offset << 1 & 0x10000)) & 0xffffffff
            data = regs[(w >> 16) & 31] & ((1 << 8 * store) - 1)
        out.append([pc, w, reg, value, store, address, data])
        if store == 4 and address == EXIT_PORT:
            return out
        if len(out) >= max_insns:
            raise Refused(f'no store to the exit port {EXIT_PORT:08x} in {max_insns} instructions')
        before = state


def plant(lines, kind, start, word):
    """Changes the first fitting line from the start-th on; its number and QEMU's pc there."""
    for k in range(start - 1, len(lines)):
        pc = lines[k][0]
        if kind == 'value' and lines[k][2]:
            lines[k][3] ^= 1
        elif kind == 'store' and lines[k][4]:
            lines[k][6] ^= 1
        elif kind == 'skip':
            del lines[k]
        elif kind == 'pc' and k >= 2 and is_branch(lines[k - 2][1]) and pc != lines[k - 2][0] + 8:
            wrong = lines[k - 2][0] + 8
            lines[k][0:2] = [wrong, word(wrong)]
        else:
            continue
        return k + 1, pc
    raise Refused(f'no instruction from the {start}-th on to plant {kind} at')


def main():
    parser = argparse.ArgumentParser(description='QEMU\'s commit stream of a malta MIPS I image, in mipsmon\'s commits format.')
    parser.add_argument('image')
    parser.add_argument('trace')
    parser.add_argument('--cpu', default='4Kc', help='the Malta\'s core (default 4Kc: release 1, no FPU)')
    parser.add_argument('--max-insns', type=int, default=100000)
    parser.add_argument('--timeout', type=float, default=60, help='seconds QEMU may run')
    parser.add_argument('--plant', help='KIND:N, KIND one of value, skip, pc, store')
    args = parser.parse_args()
    plan = None
    if args.plant:
        m = re.fullmatch(r'(value|skip|pc|store):([1-9][0-9]{0,8})', args.plant)
        if not m:
            parser.error('--plant takes KIND:N, KIND one of value, skip, pc, store')
        plan = (m.group(1), int(m.group(2)))
    try:
        order, entry, word = elf_code(args.image)
    except (OSError, Refused, struct.error) as e:
        refuse(e)
    qemu = shutil.which('qemu-system-mipsel' if order == '<' else 'qemu-system-mips')
    if qemu is None:
        refuse('QEMU\'s Malta is not installed (the Debian package qemu-system-mips)')
    # No -icount: no instruction is undone and run again; the reference takes
    # Count's value from the stream anyway.
    proc = subprocess.Popen([qemu, '-M', 'malta', '-cpu', args.cpu, '-m', '64', '-nographic', '-monitor', 'none',
                             '-serial', 'stdio', '-serial', 'null', '-singlestep', '-d', 'cpu,exec,nochain',
                             '-kernel', args.image],
                            stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline_hit = threading.Event()

    def stop():
        deadline_hit.set()
        proc.kill()
    timer = threading.Timer(args.timeout, stop)
    timer.start()
    try:
        lines = commits(qemu_records(proc, deadline_hit), entry, word, args.max_insns)
        if plan:
            k, pc = plant(lines, *plan, word)
            print(f'qemu-commits: planted {plan[0]} at instruction {k} (pc {pc:08x})', file=sys.stderr)
    except Refused as e:
        refuse(e)
    finally:
        timer.cancel()
        proc.kill()
        proc.wait()
    with open(args.trace, 'w') as f:
        f.write('# qemu commits: pc word register value store-bytes store-address store-data\n')
        for pc, w, reg, value, store, address, data in lines:
            f.write(f'{pc:08x} {w:08x} {reg:02x} {value:08x} {store} {address:08x} {data:08x}\n')


if __name__ == '__main__':
    main()

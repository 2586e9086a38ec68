#!/usr/bin/env python3
"""Runs an image on QEMU's Malta, one instruction per translation block,
and writes QEMU's commit stream in mipsmon's commits format (one line per
retired instruction):

    pc word register value store-bytes store-address store-data

The word comes from the image's ELF segments (the images do not modify
their code), the register from the word, its value from QEMU's register
dump before the next instruction, and a sb/sh/sw's address and data from
the dump before it.  An instruction that QEMU did not retire but entered
an exception vector for (the next dump has Status.EXL newly set) is the
line `! <ExcCode> <EPC>` instead, both read from that dump.  The run stops
after the status word's store to the exit port, or after --stop-after N
retired instructions (the run's first part).  The console goes to
standard output.

    qemu-commits.py [--cpu MODEL] [--icount] [--entry-sp ADDR]
                    [--stop-after N | --max-insns N] [--timeout S]
                    [--plant KIND:N] IMAGE.elf TRACE

The malta profile's MIPS I images run on the default 4Kc.  kolu.elf runs
its board path on --cpu 24Kc --icount --entry-sp 0x80000000 (each
floating-point instruction an exception that the image's own handler
serves), with the entry state and Cause the reference's machine has.

--plant changes QEMU's stream at the first fitting line from the N-th
retired instruction on, and names it on standard error ("planted KIND at
instruction K, trace line L (pc P)", P the pc QEMU ran there, or "(epc E)"
for an exception): value (bit 0 of a register write), skip (the line left
out), pc (the instruction after a taken branch's delay slot given the
fall-through pc), store (bit 0 of a store's data), exception (an exception
line left out), code (an exception line's ExcCode changed to 10, reserved
instruction, or from 10 to 11).

Exit status: 0 the stream was written; 2 bad usage, an image or QEMU log
it cannot take, or no end store within the bounds.
"""
import argparse
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

EXIT_PORT = 0xa00ffffc  # the status word's store ends the run there

# QEMU's -d cpu dump of the state before each instruction, and the -d exec
# lines around it.
HEADER = re.compile(r'pc=0x([0-9a-f]{8}) HI=0x[0-9a-f]+ LO=0x[0-9a-f]+ ds [0-9a-f]+ [0-9a-f]+ [0-9a-f]+$')
GPRS = re.compile(r'GPR(\d\d):((?: [a-z0-9]{2} [0-9a-f]{8}){4})$')
CP0 = re.compile(r'CP0 Status  0x([0-9a-f]{8}) Cause   0x([0-9a-f]{8}) EPC    0x([0-9a-f]{8})$')
CONFIG = re.compile(r'    Config\d ')
# With -icount a device access that is not the block's last instruction is
# undone and its block translated again: the dump before it ran nothing.
REWOUND = re.compile(r'cpu_io_recompile: rewound execution of TB to ([0-9a-f]{8})$')
# QEMU's notes on an mtc0 to Status and an eret, which the dumps show too.
NOTE = re.compile(r'Status [0-9a-f]{8} \([0-9a-f]{8}\) => [0-9a-f]{8} \([0-9a-f]{8}\) Cause [0-9a-f]{8}(, [A-Z]+)?$'
                  r'|(ERET:|  => ) PC [0-9a-f]+ EPC [0-9a-f]+( ErrorEPC [0-9a-f]+)?( DEPC [0-9a-f]+)?$')
EXL, BD = 2, 1 << 31
PLANTS = ('value', 'skip', 'pc', 'store', 'exception', 'code')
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
    """What a MIPS32 release 2 word writes: (general register or None,
    store bytes).  None for a register when the decoder does not know the
    word."""
    op, rs, rt, rd, funct = w >> 26, (w >> 21) & 31, (w >> 16) & 31, (w >> 11) & 31, w & 63
    if op == 0:
        if funct in (0, 1, 2, 3, 4, 6, 7, 9, 0x0a, 0x0b, 0x10, 0x12) or 0x20 <= funct <= 0x27 or funct in (0x2a, 0x2b):
            return rd, 0  # shifts, movf/movt, jalr, movz/movn, mfhi, mflo, ALU, slt, sltu
        if funct in (8, 0x0c, 0x0d, 0x0f, 0x11, 0x13) or 0x18 <= funct <= 0x1b or 0x30 <= funct <= 0x36:
            return 0, 0  # jr, syscall, break, sync, mthi, mtlo, mult, div, traps
    elif op == 1:
        if rt in (0, 1, 2, 3) or 8 <= rt <= 0x0e or rt == 0x1f:
            return 0, 0  # bltz, bgez and their likely forms, trap immediates, synci
        if rt in (0x10, 0x11, 0x12, 0x13):
            return 31, 0  # bltzal, bgezal and their likely forms
    elif op == 2 or 4 <= op <= 7 or 0x14 <= op <= 0x17:
        return 0, 0  # j, beq, bne, blez, bgtz and their likely forms
    elif op == 3:
        return 31, 0  # jal
    elif 8 <= op <= 0x0f or 0x20 <= op <= 0x26 or op == 0x30:
        return rt, 0  # immediate ALU, lui, loads, ll
    elif op == 0x10:
        if rs in (0, 0x0b):
            return rt, 0  # mfc0; di, ei
        return 0, 0  # mtc0, eret, wait
    elif op == 0x11:
        if rs in (0, 2, 3):
            return rt, 0  # mfc1, cfc1, mfhc1
        return 0, 0  # moves to the FPU, its operations and branches
    elif op == 0x13:
        return 0, 0  # the FPU's indexed loads and stores
    elif op == 0x1c:
        if funct in (2, 0x20, 0x21):
            return rd, 0  # mul, clz, clo
        if funct in (0, 1, 4, 5, 0x3f):
            return 0, 0  # madd, maddu, msub, msubu, sdbbp
    elif op == 0x1f:
        if funct in (0, 4, 0x3b):
            return rt, 0  # ext, ins, rdhwr
        if funct == 0x20:
            return rd, 0  # seb, seh, wsbh
    elif op in (0x28, 0x29, 0x2b):
        return 0, {0x28: 1, 0x29: 2, 0x2b: 4}[op]
    elif op == 0x38:
        return rt, 0  # sc: its success flag; the store not described
    elif op in (0x2a, 0x2e, 0x2f, 0x31, 0x33, 0x35, 0x39, 0x3d):
        return 0, 0  # swl, swr: stores not described; cache, pref, the FPU's loads and stores
    return None, 0


def is_branch(w):
    op = w >> 26
    return (op == 1 and ((w >> 16) & 31) in (0, 1, 2, 3, 0x10, 0x11, 0x12, 0x13)) or op in (2, 3, 4, 5, 6, 7) or \
        0x14 <= op <= 0x17 or (op == 0 and (w & 63) in (8, 9)) or (op == 0x11 and ((w >> 21) & 31) == 8)


def qemu_records(proc, deadline_hit):
    """QEMU's dumps of the state before each instruction it ran, from its
    log: (pc, registers, Status, Cause, EPC)."""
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
            pending = (pc, regs, *(int(v, 16) for v in m.groups()))
            regs = None
        elif m := STOPPED.match(line) or REWOUND.match(line):
            if pending is not None and pending[0] == int(m.group(1), 16):
                pending = None
        elif not (CONFIG.match(line) or TRACE.match(line) or NOTE.match(line)):
            raise Refused(f'QEMU\'s log line {number} is not a CPU state: {line[:120]!r}')
    if deadline_hit.is_set():
        raise Refused('QEMU timed out before the run\'s end')
    raise Refused('QEMU\'s log ended before the run\'s end')


def commits(records, entry, word, max_insns, stop_after):
    """The commit lines from the dumps, from the image's entry to its end
    store or the stop_after-th retired instruction; an exception line is
    ['!', ExcCode, EPC]."""
    out, retired, before = [], 0, None
    for state in records:
        if before is None:
            if state[0] == entry:
                before = state
            continue
        pc, regs, status = before[:3]
        _, after_regs, after_status, after_cause, after_epc = state
        n = retired + 1
        if after_status & EXL and not status & EXL:
            # The instruction did not retire: QEMU entered a vector instead.
            # EPC is its pc, or the branch's in front of a delay slot.
            if after_epc != (pc - 4 if after_cause & BD else pc) & 0xffffffff or regs[1:] != after_regs[1:]:
                raise Refused(f'instruction {n}, pc {pc:08x}: Status.EXL set, and no exception '
                              f'taken there (EPC {after_epc:08x}, Cause {after_cause:08x})')
            out.append(['!', after_cause >> 2 & 31, after_epc])
            before = state
            continue
        w = word(pc)
        reg, store = effect(w)
        if reg is None:
            raise Refused(f'instruction {n}, pc {pc:08x}: word {w:08x} is not one this decoder knows')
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
        retired = n
        if (store == 4 and address == EXIT_PORT) or retired == stop_after:
            return out
        if retired >= max_insns:
            raise Refused(f'no store to the exit port {EXIT_PORT:08x} in {max_insns} instructions')
        before = state


def plant(lines, kind, start, word):
    """Changes the first fitting line from the start-th retired instruction
    on; the instruction's number there, the trace line's (the header is
    line 1) and what it names: QEMU's pc, or the exception's epc."""
    retired = 0
    for k, line in enumerate(lines):
        if line[0] == '!':
            if retired + 1 < start:
                continue
            if kind == 'exception':
                del lines[k]
            elif kind == 'code':
                line[1] = 11 if line[1] == 10 else 10
            else:
                continue
            return retired + 1, k + 2, f'epc {line[2]:08x}'
        retired += 1
        if retired < start:
            continue
        pc = line[0]
        slot = lines[k - 2:k]
        if kind == 'value' and line[2]:
            line[3] ^= 1
        elif kind == 'store' and line[4]:
            line[6] ^= 1
        elif kind == 'skip':
            del lines[k]
        elif kind == 'pc' and len(slot) == 2 and '!' not in (slot[0][0], slot[1][0]) and is_branch(slot[0][1]) \
                and pc != slot[0][0] + 8:
            wrong = slot[0][0] + 8
            line[0:2] = [wrong, word(wrong)]
        else:
            continue
        return retired, k + 2, f'pc {pc:08x}'
    raise Refused(f'no line from the {start}-th instruction on to plant {kind} at')


def gdb_packet(sock, data):
    """Sends one packet of the gdb remote protocol; the reply's data."""
    sock.sendall(f'${data}#{sum(data.encode()) & 0xff:02x}'.encode())
    reply = b''
    while not (m := re.search(rb'\$([^#]*)#[0-9a-f]{2}', reply)):
        chunk = sock.recv(4096)
        if not chunk:
            raise Refused(f'QEMU\'s gdb stub closed the connection after {data!r}')
        reply += chunk
    sock.sendall(b'+')
    return m.group(1).decode()


def set_entry_sp(path, entry, sp, order):
    """Stops QEMU at the image's entry, sets sp, and lets it go on."""
    sock = socket.socket(socket.AF_UNIX)
    for _ in range(100):
        try:
            sock.connect(path)
            break
        except OSError:
            time.sleep(0.05)
    else:
        raise Refused('QEMU\'s gdb stub did not answer')
    with sock:
        hex32 = lambda v: struct.pack(order + 'I', v).hex()
        # 'g' shows the registers in the stub's order (32 general ones, sr,
        # lo, hi, bad, cause, pc); 'G' writes them all back.
        for data, want in ((f'Z0,{entry:x},4', 'OK'), ('c', 'T05'), ('g', hex32(entry)), ('G', 'OK'),
                           (f'z0,{entry:x},4', 'OK'), ('D', 'OK')):
            if data == 'G':
                data += regs[:29 * 8] + hex32(sp) + regs[30 * 8:]
            reply = gdb_packet(sock, data)
            if data == 'g':
                regs, reply = reply, reply[37 * 8:38 * 8]
            if not reply.startswith(want):
                raise Refused(f'QEMU\'s gdb stub answered {data[:20]!r} with {reply[:40]!r}, not {want!r}')


def main():
    parser = argparse.ArgumentParser(description='QEMU\'s commit stream of an image on its Malta, in mipsmon\'s commits format.')
    parser.add_argument('image')
    parser.add_argument('trace')
    parser.add_argument('--cpu', default='4Kc', help='the Malta\'s core (default 4Kc: release 1, no FPU)')
    parser.add_argument('--icount', action='store_true',
                        help='Count and the board\'s timers follow the instructions run (QEMU\'s -icount shift=0)')
    bounds = parser.add_mutually_exclusive_group()
    bounds.add_argument('--max-insns', type=int, default=100000, help='refuse a run with no end store in N instructions')
    bounds.add_argument('--stop-after', type=int, metavar='N', help='stop after N retired instructions: the run\'s first part')
    parser.add_argument('--entry-sp', type=lambda v: int(v, 0), metavar='ADDR',
                        help='sp at the image\'s entry (set through QEMU\'s gdb stub) instead of what QEMU\'s boot '
                             'loader hands over (0x80001fc0); the reference\'s machine starts with 0x80000000')
    parser.add_argument('--timeout', type=float, default=60, help='seconds QEMU may run')
    parser.add_argument('--plant', help='KIND:N, KIND one of ' + ', '.join(PLANTS))
    args = parser.parse_args()
    if args.stop_after is not None and args.stop_after < 1:
        parser.error('--stop-after takes a count of 1 or more')
    plan = None
    if args.plant:
        m = re.fullmatch(rf'({"|".join(PLANTS)}):([1-9][0-9]{{0,8}})', args.plant)
        if not m:
            parser.error('--plant takes KIND:N, KIND one of ' + ', '.join(PLANTS))
        plan = (m.group(1), int(m.group(2)))
    try:
        order, entry, word = elf_code(args.image)
    except (OSError, Refused, struct.error) as e:
        refuse(e)
    qemu = shutil.which('qemu-system-mipsel' if order == '<' else 'qemu-system-mips')
    if qemu is None:
        refuse('QEMU\'s Malta is not installed (the Debian package qemu-system-mips)')
    # The reference takes Count's value from the stream either way.  Without
    # -icount the Malta's 8254 runs on the host's clock: its interrupt soon
    # shows, masked, in Cause.IP2, which the board path's handler reads.
    icount = ['-icount', 'shift=0'] if args.icount else []
    gdb, where = [], None
    if args.entry_sp is not None:
        where = tempfile.TemporaryDirectory(prefix='qemu-commits-')
        gdb = ['-S', '-gdb', f'unix:{where.name}/gdb,server=on,wait=off']
    proc = subprocess.Popen([qemu, '-M', 'malta', '-cpu', args.cpu, '-m', '64', '-nographic', '-monitor', 'none',
                             *icount, '-serial', 'stdio', '-serial', 'null', '-singlestep', '-d', 'cpu,exec,nochain',
                             *gdb, '-kernel', args.image],
                            stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline_hit = threading.Event()

    def stop():
        deadline_hit.set()
        proc.kill()
    timer = threading.Timer(args.timeout, stop)
    timer.start()
    gdb_failed = []
    if where:
        def entry_sp():
            try:
                set_entry_sp(f'{where.name}/gdb', entry, args.entry_sp, order)
            except (OSError, Refused) as e:
                gdb_failed.append(e)
                proc.kill()
        threading.Thread(target=entry_sp, daemon=True).start()
    try:
        max_insns = args.stop_after or args.max_insns
        lines = commits(qemu_records(proc, deadline_hit), entry, word, max_insns, args.stop_after)
        if plan:
            k, line, where = plant(lines, *plan, word)
            print(f'qemu-commits: planted {plan[0]} at instruction {k}, trace line {line} ({where})', file=sys.stderr)
    except Refused as e:
        refuse(gdb_failed[0] if gdb_failed else e)
    finally:
        timer.cancel()
        proc.kill()
        proc.wait()
    with open(args.trace, 'w') as f:
        f.write('# qemu commits: pc word register value store-bytes store-address store-data\n')
        for line in lines:
            if line[0] == '!':
                f.write(f'! {line[1]:02x} {line[2]:08x}\n')
            else:
                pc, w, reg, value, store, address, data = line
                f.write(f'{pc:08x} {w:08x} {reg:02x} {value:08x} {store} {address:08x} {data:08x}\n')


if __name__ == '__main__':
    main()

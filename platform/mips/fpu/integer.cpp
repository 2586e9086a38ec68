// MIPS32r2 integer instructions in software (see integer.h).
#include "platform/mips/fpu/integer.h"

#include "contract/mips_isa.h"

namespace kolu::fpu {
namespace {

using namespace kolu::isa;

// The zero case is split off because shifting a 32-bit value left by 32 is undefined in C++; for
// example, rotate_right(0x12345678, 8) gives 0x78123456.
uint32_t rotate_right(uint32_t v, uint32_t n) { return n == 0 ? v : (v >> n) | (v << (32 - n)); }

// __builtin_clz is undefined for zero, so zero yields 32 here; clo reuses this on the complement,
// so an all-ones register also counts 32.
uint32_t leading_zeros(uint32_t v) { return v == 0 ? 32 : static_cast<uint32_t>(__builtin_clz(v)); }

// Splits a 64-bit accumulator value, with the low word going to lo and the high word to hi, as
// mult, multu, madd and msub leave them.
void set_hilo(Cpu& c, uint64_t v) {
  *c.lo = static_cast<uint32_t>(v);
  *c.hi = static_cast<uint32_t>(v >> 32);
}
// Joins hi and lo back into the 64-bit accumulator that madd, maddu, msub and msubu add to or
// subtract from.
uint64_t hilo(const Cpu& c) { return (static_cast<uint64_t>(*c.hi) << 32) | *c.lo; }

// Both operands are sign-extended before multiplying, so the 64-bit product is exact: 0xffffffff
// times 2 is -2, or 0xfffffffffffffffe.
int64_t signed_product(uint32_t a, uint32_t b) {
  return static_cast<int64_t>(static_cast<int32_t>(a)) * static_cast<int32_t>(b);
}

// Signed 32-bit addition that reports an overflow instead of wrapping.
Outcome add_checked(Cpu& c, uint32_t dest, uint32_t a, uint32_t b) {
  const uint32_t sum = a + b;
  // Overflow happens only when a and b share a sign and the sum's sign differs; for 0x7fffffff + 1
  // the test gives bit 31 set, so the destination is left unwritten.
  if ((~(a ^ b) & (a ^ sum)) >> 31 != 0) return Outcome::overflow;
  set_gpr(c, dest, sum);
  return Outcome::done;
}

// Serves div and divu; lo gets the quotient and hi the remainder.
void divide(Cpu& c, uint32_t a, uint32_t b, bool is_signed) {
  if (b == 0) return;  // the result is unpredictable; hi and lo stay
  // Dividing 0x80000000 by -1 would overflow int32 in C++, so that case is caught before the
  // signed branch and gets quotient 0x80000000 with remainder 0.
  if (!is_signed) {
    *c.lo = a / b;
    *c.hi = a % b;
  } else if (a == 0x80000000 && b == 0xffffffff) {
    *c.lo = a;
    *c.hi = 0;
  } else {
    const auto x = static_cast<int32_t>(a), y = static_cast<int32_t>(b);
    *c.lo = static_cast<uint32_t>(x / y);
    *c.hi = static_cast<uint32_t>(x % y);
  }
}

// Reads rs and rt before any write, so a destination equal to a source still sees the old value;
// only add, sub and an unknown function return anything other than done.
Outcome special(Cpu& c, uint32_t w) {
  const uint32_t s = c.r[rs(w)], t = c.r[rt(w)], d = rd(w);
  switch (funct(w)) {
    case 0x00: set_gpr(c, d, t << sa(w)); break;  // sll (nop, ehb)
    // The rs field, unused by srl, picks rotr when it is 1; srlv and rotrv below are split the
    // same way by the sa field.
    case 0x02: set_gpr(c, d, rs(w) == 1 ? rotate_right(t, sa(w)) : t >> sa(w)); break;  // srl, rotr
    case 0x03: set_gpr(c, d, static_cast<uint32_t>(static_cast<int32_t>(t) >> sa(w))); break;
    // The variable shifts use only the low five bits of rs, so a shift by 33 moves by 1.
    case 0x04: set_gpr(c, d, t << (s & 31)); break;
    case 0x06: set_gpr(c, d, sa(w) == 1 ? rotate_right(t, s & 31) : t >> (s & 31)); break;  // srlv, rotrv
    case 0x07: set_gpr(c, d, static_cast<uint32_t>(static_cast<int32_t>(t) >> (s & 31))); break;
    case 0x0a: if (t == 0) set_gpr(c, d, s); break;  // movz
    case 0x0b: if (t != 0) set_gpr(c, d, s); break;  // movn
    case 0x0f: break;                                // sync
    case 0x10: set_gpr(c, d, *c.hi); break;
    case 0x11: *c.hi = s; break;
    case 0x12: set_gpr(c, d, *c.lo); break;
    case 0x13: *c.lo = s; break;
    case 0x18: set_hilo(c, static_cast<uint64_t>(signed_product(s, t))); break;
    case 0x19: set_hilo(c, static_cast<uint64_t>(s) * t); break;
    case 0x1a: divide(c, s, t, true); break;
    case 0x1b: divide(c, s, t, false); break;
    case 0x20: return add_checked(c, d, s, t);
    case 0x21: set_gpr(c, d, s + t); break;
    case 0x22:  // sub: overflow when t is the most negative value, or as an add of -t
      // Negating 0x80000000 gives itself, so add_checked cannot be used here: s - 0x80000000
      // overflows exactly when s is non-negative, as for s = 0, while s = -1 yields 0x7fffffff.
      if (t == 0x80000000) {
        if ((s >> 31) == 0) return Outcome::overflow;
        set_gpr(c, d, s - t);
        break;
      }
      return add_checked(c, d, s, 0u - t);
    case 0x23: set_gpr(c, d, s - t); break;
    case 0x24: set_gpr(c, d, s & t); break;
    case 0x25: set_gpr(c, d, s | t); break;
    case 0x26: set_gpr(c, d, s ^ t); break;
    case 0x27: set_gpr(c, d, ~(s | t)); break;
    case 0x2a: set_gpr(c, d, static_cast<int32_t>(s) < static_cast<int32_t>(t) ? 1 : 0); break;
    case 0x2b: set_gpr(c, d, s < t ? 1 : 0); break;
    default: return Outcome::reserved;
  }
  return Outcome::done;
}

Outcome special2(Cpu& c, uint32_t w) {
  const uint32_t s = c.r[rs(w)], t = c.r[rt(w)], d = rd(w);
  switch (funct(w)) {
    // The 64-bit accumulator wraps modulo 2^64; no overflow is reported.
    case 0x00: set_hilo(c, hilo(c) + static_cast<uint64_t>(signed_product(s, t))); break;  // madd
    case 0x01: set_hilo(c, hilo(c) + static_cast<uint64_t>(s) * t); break;                 // maddu
    case 0x02: set_gpr(c, d, s * t); break;                                                // mul
    case 0x04: set_hilo(c, hilo(c) - static_cast<uint64_t>(signed_product(s, t))); break;  // msub
    case 0x05: set_hilo(c, hilo(c) - static_cast<uint64_t>(s) * t); break;                 // msubu
    case 0x20: set_gpr(c, d, leading_zeros(s)); break;                                     // clz
    case 0x21: set_gpr(c, d, leading_zeros(~s)); break;                                    // clo
    default: return Outcome::reserved;
  }
  return Outcome::done;
}

Outcome special3(Cpu& c, uint32_t w) {
  const uint32_t s = c.r[rs(w)], t = c.r[rt(w)], pos = sa(w), top = rd(w);
  switch (funct(w)) {
    case 0x00: {  // ext rt, rs, pos, size (size - 1 in rd)
      // With top = 7 and pos = 4 the mask is 0xff, extracting bits 4 to 11; a top of 31 gets the
      // full mask directly.
      const uint32_t mask = top == 31 ? 0xffffffffu : (2u << top) - 1;
      set_gpr(c, rt(w), (s >> pos) & mask);
      return Outcome::done;
    }
    case 0x04: {  // ins rt, rs, pos, size (pos + size - 1 in rd)
      // A field ending below its start is reserved; with pos = 8 and top = 15 the mask is 0xff00
      // and only those bits of rt change.
      if (top < pos) return Outcome::reserved;
      const uint32_t width = top - pos + 1;
      const uint32_t mask = (width == 32 ? 0xffffffffu : (1u << width) - 1) << pos;
      set_gpr(c, rt(w), (t & ~mask) | ((s << pos) & mask));
      return Outcome::done;
    }
    case 0x20:  // bshfl
      switch (pos) {
        // Swaps the bytes within each halfword: 0x11223344 becomes 0x22114433; the next two
        // sign-extend the low byte and the low halfword.
        case 0x02: set_gpr(c, top, ((t & 0x00ff00ff) << 8) | ((t >> 8) & 0x00ff00ff)); return Outcome::done;
        case 0x10: set_gpr(c, top, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(t)))); return Outcome::done;
        case 0x18: set_gpr(c, top, static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(t)))); return Outcome::done;
        default: return Outcome::reserved;
      }
    default: return Outcome::reserved;
  }
}

Outcome immediate(Cpu& c, uint32_t w) {
  const uint32_t s = c.r[rs(w)], i = simm(w), t = rt(w);
  switch (op(w)) {
    // addi traps on overflow like add, while andi, ori and xori take imm(w) rather than simm(w).
    case kAddi: return add_checked(c, t, s, i);
    case kAddiu: set_gpr(c, t, s + i); break;
    case kSlti: set_gpr(c, t, static_cast<int32_t>(s) < static_cast<int32_t>(i) ? 1 : 0); break;
    case kSltiu: set_gpr(c, t, s < i ? 1 : 0); break;
    case kAndi: set_gpr(c, t, s & imm(w)); break;
    case kOri: set_gpr(c, t, s | imm(w)); break;
    case kXori: set_gpr(c, t, s ^ imm(w)); break;
    // The caller passes only opcodes kAddi through kLui, so this is the one left.
    default: set_gpr(c, t, imm(w) << 16); break;  // lui
  }
  return Outcome::done;
}

// Where the addressed byte lies in its aligned word's value, in bits: what
// lwl, lwr, swl and swr shift by.
uint32_t unaligned_shift(const Cpu& c, uint32_t address) {
  // Little-endian address 0x1001 gives 8, while big-endian gives 8 * (3 - 1) = 16.
  return 8 * (c.mem->big_endian ? 3 - (address & 3) : address & 3);
}

Outcome load(Cpu& c, uint32_t w) {
  const uint32_t address = c.r[rs(w)] + simm(w), o = op(w);
  const uint32_t shift = unaligned_shift(c, address);
  uint32_t v;
  // Reads the whole aligned word and merges it with the register's old bytes, so an unaligned word
  // is assembled from an lwl and lwr pair; at little-endian offset 1, lwl keeps the register's low
  // 16 bits.
  if (o == kLwl || o == kLwr) {
    if (!c.mem->load(address & ~3u, 4, v)) return Outcome::address_error;
    const uint32_t old = c.r[rt(w)];
    // Little-endian: lwl fills the register's top bytes from the bytes up
    // to the address, lwr its bottom bytes from the address on (big-endian
    // the same with the byte's place in the word counted from the top).
    v = o == kLwl ? (v << (24 - shift)) | (old & ((1u << (24 - shift)) - 1))
                  : (v >> shift) | (old & ~(0xffffffffu >> shift));
    set_gpr(c, rt(w), v);
    return Outcome::done;
  }
  // lw, lh and lb must be naturally aligned; lbu and lhu keep the loaded value zero-extended.
  const uint32_t size = o == kLw ? 4 : (o == kLh || o == kLhu) ? 2 : 1;
  if ((address & (size - 1)) != 0 || !c.mem->load(address, size, v)) return Outcome::address_error;
  if (o == kLb) v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
  if (o == kLh) v = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
  set_gpr(c, rt(w), v);
  return Outcome::done;
}

Outcome store(Cpu& c, uint32_t w) {
  const uint32_t address = c.r[rs(w)] + simm(w), o = op(w), t = c.r[rt(w)];
  const uint32_t shift = unaligned_shift(c, address);
  // This is a read-modify-write of the aligned word: only the bytes the instruction covers change,
  // and a failed store after the read leaves memory as it was.
  if (o == kSwl || o == kSwr) {
    uint32_t v;
    if (!c.mem->load(address & ~3u, 4, v)) return Outcome::address_error;
    v = o == kSwl ? (v & ~(0xffffffffu >> (24 - shift))) | (t >> (24 - shift))
                  : (v & ~(0xffffffffu << shift)) | (t << shift);
    return c.mem->store(address & ~3u, 4, v) ? Outcome::done : Outcome::address_error;
  }
  const uint32_t size = o == kSw ? 4 : o == kSh ? 2 : 1;
  if ((address & (size - 1)) != 0 || !c.mem->store(address, size, t)) return Outcome::address_error;
  return Outcome::done;
}

}  // namespace

// Dispatches on the primary opcode; cache and pref do nothing, while jumps, branches and anything
// unknown are reserved.
Outcome execute_integer(Cpu& c, uint32_t w) {
  const uint32_t o = op(w);
  if (o == kSpecial) return special(c, w);
  if (o == kSpecial2) return special2(c, w);
  if (o == kSpecial3) return special3(c, w);
  // This relies on the opcodes kAddi through kLui being numbered consecutively.
  if (o >= kAddi && o <= kLui) return immediate(c, w);
  if (o == kLb || o == kLh || o == kLwl || o == kLw || o == kLbu || o == kLhu || o == kLwr) return load(c, w);
  if (o == kSb || o == kSh || o == kSwl || o == kSw || o == kSwr) return store(c, w);
  if (o == kCache || o == kPref) return Outcome::done;
  return Outcome::reserved;
}

}  // namespace kolu::fpu

// Coprocessor 1 instructions carried out on a State (see cop1.h).
//
// What FCSR sees: an arithmetic, conversion or compare instruction sets the
// cause field to the exceptions it raised (clearing the rest); if one of
// them is enabled the instruction traps and changes nothing else, otherwise
// they are ORed into the flags and the result is written.  Moves, loads,
// stores and abs/neg (bit operations on this unit, as on the emulators'
// FPUs) leave FCSR alone.
#include "platform/mips/fpu/cop1.h"

#include "platform/mips/fpu/softfloat.h"
#include "contract/mips_isa.h"

namespace kolu::fpu {
namespace {

using namespace kolu::isa;

constexpr uint64_t kSign64 = 1ull << 63;
constexpr uint32_t kSign32 = 1u << 31;

// COP1 functions of the S and D formats.
constexpr uint32_t
  kAdd = 0, kSub = 1, kMul = 2, kDiv = 3, kSqrt = 4, kAbs = 5, kMov = 6, kNeg = 7,
  kRoundW = 12, kFloorW = 15, kMovcf = 17, kMovz = 18, kMovn = 19,  // 13 trunc.w, 14 ceil.w
  kCvtS = 32, kCvtD = 33, kCvtW = 36, kCompare = 48;

// COP1X functions.
constexpr uint32_t kLwxc1 = 0, kLdxc1 = 1, kLuxc1 = 5, kSwxc1 = 8, kSdxc1 = 9, kSuxc1 = 13, kPrefx = 15;

uint64_t get_d(const State& s, uint32_t n) { return (static_cast<uint64_t>(s.f[n + 1]) << 32) | s.f[n]; }
void set_d(State& s, uint32_t n, uint64_t v) {
  s.f[n] = static_cast<uint32_t>(v);
  s.f[n + 1] = static_cast<uint32_t>(v >> 32);
}

// An operand or result of format `fmt` (S, W: one register; D: a pair).
bool is_double(uint32_t fmt) { return fmt == kFmtD; }
uint64_t get(const State& s, uint32_t fmt, uint32_t n) { return is_double(fmt) ? get_d(s, n) : s.f[n]; }
void set(State& s, uint32_t fmt, uint32_t n, uint64_t v) {
  if (is_double(fmt)) {
    set_d(s, n, v);
  } else {
    s.f[n] = static_cast<uint32_t>(v);
  }
}

// FR = 0 keeps doubles in even registers only: an odd one is reserved.
bool pair_ok(uint32_t fmt, uint32_t n) { return !is_double(fmt) || (n & 1) == 0; }

Env env_of(const State& s) { return Env{s.fcsr & kFcsrRounding, 0}; }

// Ends an instruction that raised `raised`: the cause field, then either
// the trap or the flags.  True when the result may be written.
bool finish(State& s, uint32_t raised) {
  s.fcsr = (s.fcsr & ~kFcsrCauseMask) | (raised << kFcsrCauseShift);
  if ((raised & (s.fcsr >> kFcsrEnableShift) & 31) != 0) return false;
  s.fcsr |= raised << kFcsrFlagShift;
  return true;
}

// Binary arithmetic of either format, widened to 64 bits.
uint64_t arith2(uint32_t fmt, uint32_t fn, uint64_t a, uint64_t b, Env& env) {
  if (is_double(fmt)) {
    switch (fn) {
      case kAdd: return add64(a, b, env);
      case kSub: return sub64(a, b, env);
      case kMul: return mul64(a, b, env);
      default: return div64(a, b, env);
    }
  }
  const auto x = static_cast<uint32_t>(a), y = static_cast<uint32_t>(b);
  switch (fn) {
    case kAdd: return add32(x, y, env);
    case kSub: return sub32(x, y, env);
    case kMul: return mul32(x, y, env);
    default: return div32(x, y, env);
  }
}

uint32_t to_word(uint32_t fmt, uint64_t v, uint32_t rounding, Env& env) {
  return is_double(fmt) ? f64_to_i32(v, rounding, env) : f32_to_i32(static_cast<uint32_t>(v), rounding, env);
}

// The S and D formats' functions.
Outcome execute_sd(Cpu& c, uint32_t w) {
  State& s = *c.fpu;
  const uint32_t f = fmt(w), fn = funct(w), fs_ = fs(w), ft_ = ft(w), fd_ = fd(w);
  const uint64_t sign = is_double(f) ? kSign64 : kSign32;
  Env env = env_of(s);
  uint64_t result;
  uint32_t dest_fmt = f;
  if (fn <= kDiv || fn >= kCompare || fn == kSqrt) {
    if (!pair_ok(f, fs_) || !pair_ok(f, ft_) || (fn < kCompare && !pair_ok(f, fd_))) return Outcome::reserved;
    const uint64_t a = get(s, f, fs_), b = get(s, f, ft_);
    if (fn >= kCompare) {
      const uint32_t cond = fn & 15;
      const uint32_t found = is_double(f) ? compare64(a, b, (cond & 8) != 0, env)
                                          : compare32(static_cast<uint32_t>(a), static_cast<uint32_t>(b), (cond & 8) != 0, env);
      if (!finish(s, env.raised)) return Outcome::fp_exception;
      const uint32_t bit = fcc_bit(cc_compare(w));
      s.fcsr = (found & cond & 7) != 0 ? s.fcsr | bit : s.fcsr & ~bit;
      return Outcome::done;
    }
    result = fn == kSqrt ? (is_double(f) ? sqrt64(a, env) : sqrt32(static_cast<uint32_t>(a), env))
                         : arith2(f, fn, a, b, env);
  } else if (fn == kAbs || fn == kNeg || fn == kMov || fn == kMovcf || fn == kMovz || fn == kMovn) {
    if (!pair_ok(f, fs_) || !pair_ok(f, fd_)) return Outcome::reserved;
    const uint64_t a = get(s, f, fs_);
    bool move = true;
    if (fn == kMovcf) move = fcc(s.fcsr, ft_ >> 2) == ((ft_ & 1) != 0);
    if (fn == kMovz) move = c.r[ft_] == 0;
    if (fn == kMovn) move = c.r[ft_] != 0;
    if (fn == kMovcf && (ft_ & 2) != 0) return Outcome::reserved;
    if (move) set(s, f, fd_, fn == kAbs ? a & ~sign : fn == kNeg ? a ^ sign : a);
    return Outcome::done;
  } else if ((fn >= kRoundW && fn <= kFloorW) || fn == kCvtW) {
    if (!pair_ok(f, fs_)) return Outcome::reserved;
    // round.w, trunc.w, ceil.w, floor.w: their own direction (FCSR.RM's
    // encoding is the same order); cvt.w: the current one.
    const uint32_t rounding = fn == kCvtW ? env.rounding : fn - kRoundW;
    result = to_word(f, get(s, f, fs_), rounding, env);
    dest_fmt = kFmtW;
  } else if ((fn == kCvtS && f == kFmtD) || (fn == kCvtD && f == kFmtS)) {
    if (!pair_ok(f, fs_) || (f == kFmtS && !pair_ok(kFmtD, fd_))) return Outcome::reserved;
    const uint64_t a = get(s, f, fs_);
    result = f == kFmtD ? f64_to_f32(a, env) : f32_to_f64(static_cast<uint32_t>(a), env);
    dest_fmt = f == kFmtD ? kFmtS : kFmtD;
  } else {
    return Outcome::reserved;
  }
  if (!finish(s, env.raised)) return Outcome::fp_exception;
  set(s, dest_fmt, fd_, result);
  return Outcome::done;
}

// cvt.s.w, cvt.d.w.
Outcome execute_w(Cpu& c, uint32_t w) {
  State& s = *c.fpu;
  const uint32_t fn = funct(w), a = s.f[fs(w)];
  Env env = env_of(s);
  if (fn == kCvtS) {
    const uint32_t r = i32_to_f32(a, env);
    if (!finish(s, env.raised)) return Outcome::fp_exception;
    s.f[fd(w)] = r;
    return Outcome::done;
  }
  if (fn == kCvtD && pair_ok(kFmtD, fd(w))) {
    const uint64_t r = i32_to_f64(a, env);
    if (!finish(s, env.raised)) return Outcome::fp_exception;
    set_d(s, fd(w), r);
    return Outcome::done;
  }
  return Outcome::reserved;
}

uint32_t read_control(const State& s, uint32_t n, bool& ok) {
  ok = true;
  switch (n) {
    case 0: return kFir;
    case 25: return ((s.fcsr >> kFcsrFccHighShift) & 0xfe) | ((s.fcsr >> 23) & 1);     // FCCR: the eight codes
    case 26: return s.fcsr & kFexrFields;                                             // FEXR: cause and flags
    case 28: return (s.fcsr & kFenrFields) | ((s.fcsr >> kFenrFsShift) & 4);          // FENR: enables, FS, RM
    case 31: return s.fcsr;
    default: ok = false; return 0;
  }
}

// ctc1 to FCCR, FEXR or FENR with bits set that the register does not have
// (FCCR above bit 7; bits 22..18 for the other two) changes nothing, as on
// the emulators' FPUs.
Outcome write_control(State& s, uint32_t n, uint32_t v) {
  uint32_t fcsr;
  switch (n) {
    case 25:
      if ((v & 0xffffff00) != 0) return Outcome::done;
      fcsr = (s.fcsr & ~kFcsrFccMask) | ((v & 0xfe) << kFcsrFccHighShift) | ((v & 1) << 23);
      break;
    case 26:
      if ((v & kFexrFenrReserved) != 0) return Outcome::done;
      fcsr = (s.fcsr & ~kFexrFields) | (v & kFexrFields);
      break;
    case 28:
      if ((v & kFexrFenrReserved) != 0) return Outcome::done;
      fcsr = (s.fcsr & ~(kFenrFields | kFcsrFlushToZero)) | (v & kFenrFields) | ((v & 4) << kFenrFsShift);
      break;
    case 31: fcsr = v & kFcsrWritable; break;
    default: return Outcome::reserved;
  }
  // Flushing subnormals is left out on purpose: the unit always computes
  // them in full, so a program that asks for FS is told so.
  if ((fcsr & kFcsrFlushToZero) != 0) return Outcome::flush_to_zero;
  s.fcsr = fcsr;
  // A cause whose exception is enabled (unimplemented operation always is)
  // traps at once.
  const uint32_t enabled = ((fcsr >> kFcsrEnableShift) & 31) | (kFcsrUnimplemented >> kFcsrCauseShift);
  if (((fcsr >> kFcsrCauseShift) & enabled) != 0) return Outcome::fp_exception;
  return Outcome::done;
}

Outcome execute_cop1(Cpu& c, uint32_t w) {
  State& s = *c.fpu;
  switch (fmt(w)) {
    case kMfc1: set_gpr(c, rt(w), s.f[fs(w)]); return Outcome::done;
    case kMtc1: s.f[fs(w)] = c.r[rt(w)]; return Outcome::done;
    // The high word of the double in the pair: the odd register.
    case kMfhc1: set_gpr(c, rt(w), s.f[fs(w) | 1]); return Outcome::done;
    case kMthc1: s.f[fs(w) | 1] = c.r[rt(w)]; return Outcome::done;
    case kCfc1: {
      bool ok;
      const uint32_t v = read_control(s, fs(w), ok);
      if (!ok) return Outcome::reserved;
      set_gpr(c, rt(w), v);
      return Outcome::done;
    }
    case kCtc1: return write_control(s, fs(w), c.r[rt(w)]);
    case kFmtS: case kFmtD: return execute_sd(c, w);
    case kFmtW: return execute_w(c, w);
    default: return Outcome::reserved;  // bc1 (a branch), L and PS formats
  }
}

// One aligned word or doubleword between memory and the register file.
Outcome load(Cpu& c, uint32_t address, uint32_t reg, bool dbl) {
  if (dbl && (reg & 1) != 0) return Outcome::reserved;
  if ((address & (dbl ? 7 : 3)) != 0) return Outcome::address_error;
  if (!dbl) return c.mem->load(address, 4, c.fpu->f[reg]) ? Outcome::done : Outcome::address_error;
  // The doubleword's low word comes first in memory little-endian, second
  // big-endian; it goes to the even register either way.
  const uint32_t low_at = c.mem->big_endian ? address + 4 : address, high_at = low_at ^ 4;
  uint32_t lo, hi;
  if (!c.mem->load(low_at, 4, lo) || !c.mem->load(high_at, 4, hi)) return Outcome::address_error;
  c.fpu->f[reg] = lo;
  c.fpu->f[reg + 1] = hi;
  return Outcome::done;
}

Outcome store(Cpu& c, uint32_t address, uint32_t reg, bool dbl) {
  if (dbl && (reg & 1) != 0) return Outcome::reserved;
  if ((address & (dbl ? 7 : 3)) != 0) return Outcome::address_error;
  const uint32_t low_at = dbl && c.mem->big_endian ? address + 4 : address, high_at = low_at ^ 4;
  if (!c.mem->store(low_at, 4, c.fpu->f[reg]) || (dbl && !c.mem->store(high_at, 4, c.fpu->f[reg + 1]))) {
    return Outcome::address_error;
  }
  return Outcome::done;
}

// madd, msub, nmadd, nmsub: the product rounded, then the sum rounded
// (MIPS32r2's unfused multiply-add); the n forms negate the result.
Outcome multiply_add(Cpu& c, uint32_t w) {
  State& s = *c.fpu;
  const uint32_t f = (w & 7) == 0 ? kFmtS : (w & 7) == 1 ? kFmtD : 0;
  const uint32_t kind = (w >> 3) & 7;  // 4 madd, 5 msub, 6 nmadd, 7 nmsub
  if (f == 0 || !pair_ok(f, fr(w)) || !pair_ok(f, ft(w)) || !pair_ok(f, fs(w)) || !pair_ok(f, fd(w))) {
    return Outcome::reserved;
  }
  Env env = env_of(s);
  const uint64_t product = arith2(f, kMul, get(s, f, fs(w)), get(s, f, ft(w)), env);
  uint64_t r = arith2(f, (kind & 1) != 0 ? kSub : kAdd, product, get(s, f, fr(w)), env);
  if (kind >= 6) r ^= is_double(f) ? kSign64 : kSign32;
  if (!finish(s, env.raised)) return Outcome::fp_exception;
  set(s, f, fd(w), r);
  return Outcome::done;
}

Outcome execute_cop1x(Cpu& c, uint32_t w) {
  const uint32_t address = c.r[rs(w)] + c.r[rt(w)];
  switch (funct(w)) {
    case kLwxc1: return load(c, address, fd(w), false);
    case kLdxc1: return load(c, address, fd(w), true);
    case kLuxc1: return load(c, address & ~7u, fd(w), true);
    case kSwxc1: return store(c, address, fs(w), false);
    case kSdxc1: return store(c, address, fs(w), true);
    case kSuxc1: return store(c, address & ~7u, fs(w), true);
    case kPrefx: return Outcome::done;
    default: return funct(w) >= 0x20 ? multiply_add(c, w) : Outcome::reserved;
  }
}

}  // namespace

Outcome execute_fp(Cpu& c, uint32_t w) {
  const uint32_t address = c.r[rs(w)] + simm(w);
  switch (op(w)) {
    case kCop1: return execute_cop1(c, w);
    case kCop1x: return execute_cop1x(c, w);
    case kLwc1: return load(c, address, ft(w), false);
    case kLdc1: return load(c, address, ft(w), true);
    case kSwc1: return store(c, address, ft(w), false);
    case kSdc1: return store(c, address, ft(w), true);
    case kSpecial:
      if (funct(w) == kFnMovci && (w & kMovciZeroBits) == 0) {  // movf, movt rd, rs, cc
        if (fcc(c.fpu->fcsr, cc_branch(w)) == cc_true(w)) set_gpr(c, rd(w), c.r[rs(w)]);
        return Outcome::done;
      }
      return Outcome::reserved;
    default: return Outcome::reserved;
  }
}

}  // namespace kolu::fpu

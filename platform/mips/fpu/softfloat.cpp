// IEEE 754 arithmetic on bit patterns (see softfloat.h for the rules).
//
// Both formats share one code path: an operand is unpacked to a sign, a
// biased exponent and a 64-bit significand with its leading one at bit 62.
// The bits below the format's last fraction bit (10 for binary64, 39 for
// binary32) carry the guard bits and, in bit 0, a sticky bit that stands for
// everything shifted out; bit 63 takes the carry of an addition.  Rounding
// happens once, in round_pack.
#include "platform/mips/fpu/softfloat.h"

#include "platform/mips/fpu/significand.h"

namespace kolu::fpu {
namespace {

struct Format {
  int frac_bits;    // stored fraction bits
  int sign_bit;     // position of the sign
  int32_t exp_max;  // biased exponent of infinities and NaNs
  int32_t bias;
  uint64_t default_nan;
  uint64_t signalling_bit;  // the fraction's top bit: set in a signalling NaN (legacy encoding)
};
constexpr Format kF32{23, 31, 255, 127, kDefaultNan32, 1ull << 22};
constexpr Format kF64{52, 63, 2047, 1023, kDefaultNan64, 1ull << 51};

constexpr int kLead = 62;  // position of the significand's leading one

enum class Kind : uint8_t { zero, finite, inf, nan };

struct Unpacked {
  Kind kind;
  bool sign;
  int32_t exp;   // biased exponent of the leading one; below 1 for subnormals
  uint64_t sig;  // leading one at kLead (finite only)
  uint64_t bits;
};

int leading_zeros(uint64_t x) { return __builtin_clzll(x); }

// x >> n with every bit shifted out ORed into bit 0.
uint64_t shift_right_jam(uint64_t x, int32_t n) {
  if (n <= 0) return x;
  if (n >= 64) return x != 0 ? 1 : 0;
  return (x >> n) | ((x << (64 - n)) != 0 ? 1 : 0);
}

uint64_t frac_mask(const Format& f) { return (1ull << f.frac_bits) - 1; }
uint64_t sign_mask(const Format& f) { return 1ull << f.sign_bit; }
uint64_t pack_sign(const Format& f, bool sign) { return sign ? sign_mask(f) : 0; }
uint64_t pack_inf(const Format& f, bool sign) {
  return pack_sign(f, sign) | (static_cast<uint64_t>(f.exp_max) << f.frac_bits);
}

Unpacked unpack(const Format& f, uint64_t bits) {
  Unpacked u{Kind::finite, ((bits >> f.sign_bit) & 1) != 0, 0, 0, bits};
  const uint64_t frac = bits & frac_mask(f);
  const auto e = static_cast<int32_t>((bits >> f.frac_bits) & static_cast<uint64_t>(f.exp_max));
  if (e == f.exp_max) {
    u.kind = frac != 0 ? Kind::nan : Kind::inf;
  } else if (e == 0) {
    if (frac == 0) {
      u.kind = Kind::zero;
    } else {  // subnormal: normalise, the exponent going below 1
      const int shift = leading_zeros(frac) - (63 - kLead);
      u.sig = frac << shift;
      u.exp = 1 - (shift - (kLead - f.frac_bits));
    }
  } else {
    u.sig = (frac | (1ull << f.frac_bits)) << (kLead - f.frac_bits);
    u.exp = e;
  }
  return u;
}

bool is_snan(const Format& f, const Unpacked& u) { return u.kind == Kind::nan && (u.bits & f.signalling_bit) != 0; }

uint64_t invalid(const Format& f, Env& env) {
  env.raised |= kInvalid;
  return f.default_nan;
}

// The result of an operation with a NaN operand.
uint64_t propagate(const Format& f, const Unpacked& a, const Unpacked& b, Env& env) {
  if (is_snan(f, a) || is_snan(f, b)) return invalid(f, env);
  return a.kind == Kind::nan ? a.bits : b.bits;
}

// Whether rounding the dropped bits `rem` (of `extra` bits, the last kept
// bit being `odd`) moves the magnitude up.
bool rounds_up(uint32_t rounding, bool sign, uint64_t rem, int extra, bool odd) {
  if (rem == 0) return false;
  const uint64_t half = 1ull << (extra - 1);
  switch (rounding) {
    case kToNearest: return rem > half || (rem == half && odd);
    case kUpward: return !sign;
    case kDownward: return sign;
    default: return false;
  }
}

// Rounds sign * sig * 2^(exp - bias - kLead) to the format and packs it.
// sig must be non-zero with its leading one at kLead or kLead + 1.
//
// Tininess is detected after rounding (as by an FPU rounding to the
// format's precision with an unbounded exponent), and Underflow is raised
// for a tiny result only when it is also inexact.
uint64_t round_pack(const Format& f, bool sign, int32_t exp, uint64_t sig, Env& env) {
  if ((sig >> (kLead + 1)) != 0) {
    sig = shift_right_jam(sig, 1);
    exp += 1;
  }
  const int extra = kLead - f.frac_bits;
  const uint64_t mask = (1ull << extra) - 1;
  bool tiny = false;
  if (exp < 1) {
    // Tiny unless rounding at full precision carries it up to 2^emin,
    // which only an all-ones significand one binade below can do.
    const bool carries = exp == 0 && (sig >> extra) == (1ull << (f.frac_bits + 1)) - 1 &&
                         rounds_up(env.rounding, sign, sig & mask, extra, true);
    tiny = !carries;
    sig = shift_right_jam(sig, 1 - exp);
    exp = 1;  // packed as the subnormal exponent 0 (plus a carry into bit 62)
  }
  const uint64_t rem = sig & mask;
  if (rem != 0) {
    env.raised |= kInexact;
    if (tiny) env.raised |= kUnderflow;
  }
  sig &= ~mask;
  if (rounds_up(env.rounding, sign, rem, extra, ((sig >> extra) & 1) != 0)) sig += 1ull << extra;
  if ((sig >> (kLead + 1)) != 0) {
    sig >>= 1;
    exp += 1;
  }
  if (exp >= f.exp_max) {
    env.raised |= kOverflow | kInexact;
    const bool to_inf = env.rounding == kToNearest || (env.rounding == kUpward && !sign) ||
                        (env.rounding == kDownward && sign);
    if (to_inf) return pack_inf(f, sign);
    return pack_sign(f, sign) | (static_cast<uint64_t>(f.exp_max - 1) << f.frac_bits) | frac_mask(f);
  }
  // The leading one (at kLead, or absent for a subnormal) adds itself to
  // the exponent field.
  return pack_sign(f, sign) + (static_cast<uint64_t>(exp - 1) << f.frac_bits) + (sig >> extra);
}

// Normalises a non-zero significand below kLead, then rounds.
uint64_t normalize_round_pack(const Format& f, bool sign, int32_t exp, uint64_t sig, Env& env) {
  const int shift = leading_zeros(sig) - (63 - kLead);
  if (shift > 0) {
    sig <<= shift;
    exp -= shift;
  }
  return round_pack(f, sign, exp, sig, env);
}

uint64_t add(const Format& f, uint64_t a_bits, uint64_t b_bits, bool subtract, Env& env) {
  Unpacked a = unpack(f, a_bits), b = unpack(f, b_bits);
  if (a.kind == Kind::nan || b.kind == Kind::nan) return propagate(f, a, b, env);
  if (subtract) {
    b.sign = !b.sign;
    b.bits ^= sign_mask(f);
  }
  if (a.kind == Kind::inf) {
    if (b.kind == Kind::inf && a.sign != b.sign) return invalid(f, env);
    return a.bits;
  }
  if (b.kind == Kind::inf) return b.bits;
  if (a.kind == Kind::zero && b.kind == Kind::zero) {
    // Exact zero sums are +0, except -0 + -0, and x - x when rounding down.
    return pack_sign(f, a.sign == b.sign ? a.sign : env.rounding == kDownward);
  }
  if (a.kind == Kind::zero) return b.bits;
  if (b.kind == Kind::zero) return a.bits;
  if (a.exp < b.exp || (a.exp == b.exp && a.sig < b.sig)) {
    const Unpacked t = a;
    a = b;
    b = t;
  }
  const uint64_t b_sig = shift_right_jam(b.sig, a.exp - b.exp);
  if (a.sign == b.sign) return round_pack(f, a.sign, a.exp, a.sig + b_sig, env);
  const uint64_t diff = a.sig - b_sig;
  if (diff == 0) return pack_sign(f, env.rounding == kDownward);
  return normalize_round_pack(f, a.sign, a.exp, diff, env);
}

// The 128-bit product of a and b, as its high and low 64 bits.
void multiply(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo) {
  const uint64_t a0 = a & 0xffffffff, a1 = a >> 32, b0 = b & 0xffffffff, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
  lo = (mid << 32) | (p00 & 0xffffffff);
  hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

uint64_t mul(const Format& f, uint64_t a_bits, uint64_t b_bits, Env& env) {
  const Unpacked a = unpack(f, a_bits), b = unpack(f, b_bits);
  if (a.kind == Kind::nan || b.kind == Kind::nan) return propagate(f, a, b, env);
  const bool sign = a.sign != b.sign;
  if (a.kind == Kind::inf || b.kind == Kind::inf) {
    if (a.kind == Kind::zero || b.kind == Kind::zero) return invalid(f, env);
    return pack_inf(f, sign);
  }
  if (a.kind == Kind::zero || b.kind == Kind::zero) return pack_sign(f, sign);
  // Both significands are m * 2^62 with m in [1, 2): the product is
  // ma * mb * 2^124, so the product shifted right by 62 has its leading one
  // at bit 62 or 63, at the exponent ea + eb - bias.
  uint64_t hi, lo;
  multiply(a.sig, b.sig, hi, lo);
  const uint64_t sig = (hi << 2) | (lo >> 62) | ((lo & ((1ull << 62) - 1)) != 0 ? 1 : 0);
  return round_pack(f, sign, a.exp + b.exp - f.bias, sig, env);
}

uint64_t div(const Format& f, uint64_t a_bits, uint64_t b_bits, Env& env) {
  const Unpacked a = unpack(f, a_bits), b = unpack(f, b_bits);
  if (a.kind == Kind::nan || b.kind == Kind::nan) return propagate(f, a, b, env);
  const bool sign = a.sign != b.sign;
  if (a.kind == Kind::inf) return b.kind == Kind::inf ? invalid(f, env) : pack_inf(f, sign);
  if (b.kind == Kind::inf) return pack_sign(f, sign);
  if (b.kind == Kind::zero) {
    if (a.kind == Kind::zero) return invalid(f, env);
    env.raised |= kDivByZero;
    return pack_inf(f, sign);
  }
  if (a.kind == Kind::zero) return pack_sign(f, sign);
  // Significands of either format fit the kernel's 53 bits (the low 10 of
  // `sig` are zero): a quotient in [1, 2) with its sticky bit.
  int32_t exp = a.exp - b.exp + f.bias;
  uint64_t a_sig = a.sig >> 10;
  const uint64_t b_sig = b.sig >> 10;
  if (a_sig < b_sig) {
    a_sig <<= 1;
    exp -= 1;
  }
  return round_pack(f, sign, exp, kernel::quotient(a_sig, b_sig), env);
}

uint64_t sqrt(const Format& f, uint64_t a_bits, Env& env) {
  const Unpacked a = unpack(f, a_bits);
  if (a.kind == Kind::nan) return propagate(f, a, a, env);
  if (a.kind == Kind::zero) return a.bits;  // sqrt(-0) is -0
  if (a.sign) return invalid(f, env);
  if (a.kind == Kind::inf) return a.bits;
  // a = m * 2^e with m = sig / 2^62 in [1, 2) and e = exp - bias.  With e
  // odd, use 2m and e - 1, so that the root is sqrt(m') * 2^(e'/2), m' in
  // [1, 4); the kernel takes m' as a 53- or 54-bit integer.
  const int32_t e = a.exp - f.bias;
  const bool odd = (e & 1) != 0;
  const uint64_t m = odd ? a.sig >> 9 : a.sig >> 10;
  return round_pack(f, false, ((e - (odd ? 1 : 0)) >> 1) + f.bias, kernel::root(m), env);
}

uint32_t compare(const Format& f, uint64_t a_bits, uint64_t b_bits, bool signaling, Env& env) {
  const Unpacked a = unpack(f, a_bits), b = unpack(f, b_bits);
  if (a.kind == Kind::nan || b.kind == Kind::nan) {
    if (signaling || is_snan(f, a) || is_snan(f, b)) env.raised |= kInvalid;
    return kUnordered;
  }
  if (a.kind == Kind::zero && b.kind == Kind::zero) return kEqual;
  if (a_bits == b_bits) return kEqual;
  if (a.sign != b.sign) return a.sign ? kLess : 0;
  // Same sign: the magnitudes order as their bit patterns do.
  const bool a_smaller = (a_bits & ~sign_mask(f)) < (b_bits & ~sign_mask(f));
  return a_smaller != a.sign ? kLess : 0;
}

// A value rounded to a 32-bit integer; 2^31 - 1 and Invalid alone when it
// does not fit.
uint32_t to_int(const Format& f, uint64_t bits, uint32_t rounding, Env& env) {
  const Unpacked a = unpack(f, bits);
  if (a.kind == Kind::nan || a.kind == Kind::inf) {
    env.raised |= kInvalid;
    return kInvalidInt;
  }
  if (a.kind == Kind::zero) return 0;
  // magnitude = sig * 2^(e - 62): the integer part and the dropped bits as
  // a fraction of 2^64 (above 2^63: more than a half).
  const int32_t e = a.exp - f.bias;
  if (e > 31) {
    env.raised |= kInvalid;
    return kInvalidInt;
  }
  const int32_t shift = kLead - e;  // at least 31
  uint64_t whole = 0, rem;
  if (shift < 64) {
    whole = a.sig >> shift;
    rem = a.sig << (64 - shift);
  } else {
    rem = shift == 64 ? a.sig : 1;  // below a half, and not zero
  }
  bool inexact = rem != 0;
  // rounds_up wants the dropped bits below a half of 2^63: rem / 2, its
  // lost last bit kept as a sticky bit so that "exactly a half" stays exact.
  if (rounds_up(rounding, a.sign, rem >> 1 | (rem & 1), 63, (whole & 1) != 0)) whole += 1;
  if (whole > (a.sign ? 0x80000000ull : 0x7fffffffull)) {
    env.raised |= kInvalid;
    return kInvalidInt;
  }
  if (inexact) env.raised |= kInexact;
  const auto w = static_cast<uint32_t>(whole);
  return a.sign ? 0u - w : w;
}

uint64_t from_int(const Format& f, uint32_t v, Env& env) {
  if (v == 0) return 0;
  const bool sign = (v >> 31) != 0;
  const uint64_t mag = sign ? 0u - v : v;
  // mag * 2^0 with its leading one at bit 62 has the exponent 62.
  return normalize_round_pack(f, sign, kLead + f.bias, mag, env);
}

// A NaN carried from one format to the other: the top of the fraction and
// the sign kept, a signalling one replaced by the default NaN.
uint64_t convert_nan(const Format& from, const Format& to, const Unpacked& a, Env& env) {
  if (is_snan(from, a)) return invalid(to, env);
  const uint64_t frac = a.bits & frac_mask(from);
  const uint64_t moved = to.frac_bits >= from.frac_bits ? frac << (to.frac_bits - from.frac_bits)
                                                        : frac >> (from.frac_bits - to.frac_bits);
  // A quiet NaN whose kept fraction bits are all zero would read as an
  // infinity: it becomes the default NaN.
  if (moved == 0) return to.default_nan;
  return pack_inf(to, a.sign) | moved;
}

uint64_t convert(const Format& from, const Format& to, uint64_t bits, Env& env) {
  const Unpacked a = unpack(from, bits);
  switch (a.kind) {
    case Kind::nan: return convert_nan(from, to, a, env);
    case Kind::inf: return pack_inf(to, a.sign);
    case Kind::zero: return pack_sign(to, a.sign);
    default: return round_pack(to, a.sign, a.exp - from.bias + to.bias, a.sig, env);
  }
}

uint32_t narrow(uint64_t v) { return static_cast<uint32_t>(v); }

}  // namespace

uint32_t add32(uint32_t a, uint32_t b, Env& env) { return narrow(add(kF32, a, b, false, env)); }
uint32_t sub32(uint32_t a, uint32_t b, Env& env) { return narrow(add(kF32, a, b, true, env)); }
uint32_t mul32(uint32_t a, uint32_t b, Env& env) { return narrow(mul(kF32, a, b, env)); }
uint32_t div32(uint32_t a, uint32_t b, Env& env) { return narrow(div(kF32, a, b, env)); }
uint32_t sqrt32(uint32_t a, Env& env) { return narrow(sqrt(kF32, a, env)); }

uint64_t add64(uint64_t a, uint64_t b, Env& env) { return add(kF64, a, b, false, env); }
uint64_t sub64(uint64_t a, uint64_t b, Env& env) { return add(kF64, a, b, true, env); }
uint64_t mul64(uint64_t a, uint64_t b, Env& env) { return mul(kF64, a, b, env); }
uint64_t div64(uint64_t a, uint64_t b, Env& env) { return div(kF64, a, b, env); }
uint64_t sqrt64(uint64_t a, Env& env) { return sqrt(kF64, a, env); }

uint32_t compare32(uint32_t a, uint32_t b, bool signaling, Env& env) { return compare(kF32, a, b, signaling, env); }
uint32_t compare64(uint64_t a, uint64_t b, bool signaling, Env& env) { return compare(kF64, a, b, signaling, env); }

uint64_t f32_to_f64(uint32_t a, Env& env) { return convert(kF32, kF64, a, env); }
uint32_t f64_to_f32(uint64_t a, Env& env) { return narrow(convert(kF64, kF32, a, env)); }
uint32_t i32_to_f32(uint32_t a, Env& env) { return narrow(from_int(kF32, a, env)); }
uint64_t i32_to_f64(uint32_t a, Env& env) { return from_int(kF64, a, env); }
uint32_t f32_to_i32(uint32_t a, uint32_t rounding, Env& env) { return to_int(kF32, a, rounding, env); }
uint32_t f64_to_i32(uint64_t a, uint32_t rounding, Env& env) { return to_int(kF64, a, rounding, env); }

}  // namespace kolu::fpu

// Binary64 arithmetic rounded to nearest (see softdouble.h).
//
// The common case (normal operands, a normal result) runs straight through
// inline code on 32-bit halves: a 53-bit significand h:l and a guard word g
// (bit 0 sticky), rounded by pack_round.  Zeros, subnormals, infinities,
// NaNs and results out of the normal range leave it for out-of-line code on
// 64-bit values, where a significand being rounded has its leading one at
// bit 62: bits 9..0 are the dropped bits, bit 0 the sticky bit that stands
// for everything shifted out further (round_pack).
#include "platform/mips/fpu/significand.h"
#include "platform/mips/fpu/softdouble.h"

#if defined(__mips__) && defined(__mips_soft_float)
// The routines take and give 64-bit integers: no floating-point value
// passes through their interfaces, so the objects link with hard-float
// code too (the probe that checks them against the FPU).
asm(".gnu_attribute 4, 0");
#endif

namespace kolu::fpu::soft {
namespace {

constexpr uint64_t kSign = 1ull << 63;
constexpr uint64_t kInf = 0x7ff0000000000000;  // +infinity
constexpr uint64_t kFrac = (1ull << 52) - 1;   // the stored fraction
constexpr uint64_t kHidden = 1ull << 52;       // the implicit leading one of a normal value
constexpr uint64_t kDefaultNan = 0x7ff7ffffffffffff;  // of the legacy encoding
// The fraction's top bit, set in a signalling NaN (legacy encoding).
constexpr uint64_t kSignalling = 1ull << 51;
constexpr int32_t kBias = 1023;
constexpr uint32_t kExpMax = 0x7ff;  // biased exponent of infinities and NaNs

// Out of line and laid out away from the fast paths (special operands).
#define KOLU_COLD __attribute__((noinline, cold))
// Inline even where gcc would call: each entry point holds its fast path.
#define KOLU_INLINE inline __attribute__((always_inline))

inline uint32_t high(uint64_t x) { return static_cast<uint32_t>(x >> 32); }
inline uint32_t low(uint64_t x) { return static_cast<uint32_t>(x); }
inline uint32_t exp_of(uint64_t x) { return (high(x) >> 20) & kExpMax; }
inline bool is_nan(uint64_t x) { return (x & ~kSign) > kInf; }
inline bool is_snan(uint64_t x) { return is_nan(x) && (x & kSignalling) != 0; }
inline bool is_inf(uint64_t x) { return (x & ~kSign) == kInf; }
inline bool is_zero(uint64_t x) { return (x & ~kSign) == 0; }
// A biased exponent outside the normal range 1..0x7fe.
inline bool not_normal(uint32_t e) { return e - 1 >= kExpMax - 1; }

// Leading zeros of a non-zero value, from the 32-bit clz (release 1): the
// 64-bit builtin would call a libgcc helper.
inline int clz64(uint64_t x) {
  return high(x) != 0 ? __builtin_clz(high(x)) : 32 + __builtin_clz(low(x));
}

inline uint64_t join(uint32_t hi, uint32_t lo) { return (static_cast<uint64_t>(hi) << 32) | lo; }

// The product of x = x1:x0 and y = y1:y0, x1 and y1 below 2^21 (53-bit
// significands): w0 and w1 its low words, t the rest (below 2^42).  On MIPS
// the middle sums run on the HI/LO accumulator with maddu, which gcc does
// not find by itself here; the C below is the same arithmetic.
struct Product {
  uint32_t w0, w1;
  uint64_t t;
};
inline Product multiply(uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
#if defined(__mips__) && defined(__mips_isa_rev)  // MIPS32: maddu; MIPS I has none
  uint32_t w0, w1, t0, t1, c;
  asm("multu %5, %7\n\tmflo %0\n\tmfhi %4\n\t"
      "mtlo %4\n\tmthi $0\n\tmaddu %5, %8\n\tmaddu %6, %7\n\tmflo %1\n\tmfhi %4\n\t"
      "mtlo %4\n\tmthi $0\n\tmaddu %6, %8\n\tmflo %2\n\tmfhi %3"
      : "=&r"(w0), "=&r"(w1), "=&r"(t0), "=&r"(t1), "=&r"(c)
      : "r"(x0), "r"(x1), "r"(y0), "r"(y1)
      : "hi", "lo");
  return {w0, w1, join(t1, t0)};
#else
  const uint64_t p00 = static_cast<uint64_t>(x0) * y0;
  const uint64_t mid = (p00 >> 32) + static_cast<uint64_t>(x0) * y1 + static_cast<uint64_t>(x1) * y0;  // < 2^55
  return {low(p00), low(mid), (mid >> 32) + static_cast<uint64_t>(x1) * y1};
#endif
}

// 64-bit shifts by 0..63 on the halves: gcc would call __ashldi3 and
// __lshrdi3 for them on MIPS32.
inline uint64_t shl(uint64_t x, uint32_t n) {
  if (n >= 32) return join(low(x) << (n - 32), 0);
  if (n == 0) return x;
  return join((high(x) << n) | (low(x) >> (32 - n)), low(x) << n);
}
inline uint64_t shr(uint64_t x, uint32_t n) {
  if (n >= 32) return high(x) >> (n - 32);
  if (n == 0) return x;
  return join(high(x) >> n, (low(x) >> n) | (high(x) << (32 - n)));
}

// x >> n with every bit shifted out ORed into bit 0.
inline uint64_t shift_right_jam(uint64_t x, uint32_t n) {
  if (n == 0) return x;
  if (n >= 63) return x != 0 ? 1 : 0;
  return shr(x, n) | (shl(x, 64 - n) != 0 ? 1 : 0);
}

// The result of an operation with a NaN operand.
KOLU_COLD uint64_t propagate(uint64_t a, uint64_t b) {
  if (is_snan(a) || is_snan(b)) return kDefaultNan;
  return is_nan(a) ? a : b;
}

// A subnormal result: s shifted to the subnormal exponent, then rounded
// like a normal one with the exponent field 0.
KOLU_COLD uint64_t denormalize(uint32_t e_below, uint64_t s) { return shift_right_jam(s, e_below); }

// Rounds sign | s * 2^(e - kBias - 62) to nearest even and packs it; s has
// its leading one at bit 62 (a subnormal result may have less).
inline uint64_t round_pack(uint64_t sign, int32_t e, uint64_t s) {
  if (not_normal(static_cast<uint32_t>(e))) {
    if (e > 0) return sign | kInf;
    s = denormalize(static_cast<uint32_t>(1 - e), s);
    e = 1;
  }
  const uint32_t dropped = low(s) & 0x3ff;
  s = (s + 0x200) >> 10;
  if (dropped == 0x200) s &= ~1ull;  // a tie: back to even
  // The leading one adds itself to the exponent field, and a carry out of
  // the rounding moves it up (to infinity from the largest binade).
  return sign + (static_cast<uint64_t>(e - 1) << 52) + s;
}

// A finite non-zero operand's significand in [2^52, 2^53) and its biased
// exponent (below 1 for a subnormal).
struct Normal {
  uint64_t sig;
  int32_t exp;
};
KOLU_COLD Normal normalize(uint64_t x) {
  const uint32_t e = exp_of(x);
  if (e != 0) return {(x & kFrac) | kHidden, static_cast<int32_t>(e)};
  const int shift = clz64(x & kFrac) - 11;
  return {shl(x & kFrac, shift), 1 - shift};
}

// --- add and subtract ------------------------------------------------------

// An operand with the largest exponent: y is b with the sign that b has in
// the sum (flipped for a subtraction); NaNs pass on as the operands were.
KOLU_COLD uint64_t add_special(uint64_t a, uint64_t b, uint64_t y) {
  if (is_nan(a) || is_nan(b)) return propagate(a, b);
  if (is_inf(a)) return is_inf(y) && ((a ^ y) & kSign) != 0 ? kDefaultNan : a;
  return y;
}

// Both exponents 0: the sum of two subnormals (or zeros) is exact, and the
// bit patterns add as integers (a carry makes the smallest normal).
KOLU_COLD uint64_t add_subnormals(uint64_t x, uint64_t y) {
  if (((x ^ y) & kSign) == 0) return x + (y & ~kSign);
  const uint64_t m = (x & ~kSign) - (y & ~kSign);
  return m == 0 ? 0 : (x & kSign) | m;
}

// a + (b ^ flip) for any operands: the fast path's fallback (infinities,
// NaNs, two zeros, subnormals).
// (A template on the flip, so that a fast path reaches it with four
// register arguments and no stack frame.)
template <uint64_t flip>
KOLU_COLD uint64_t add_general(uint64_t a, uint64_t b) {
  uint64_t x = a, y = b ^ flip;  // x: the operand of larger magnitude
  if ((x & ~kSign) < (y & ~kSign)) {
    x = y;
    y = a;
  }
  const uint32_t ex = exp_of(x), ey = exp_of(y);
  if (ex == kExpMax) return add_special(a, b, b ^ flip);
  if (ex == 0) return add_subnormals(x, y);
  const uint64_t sign = x & kSign;
  const uint64_t sx = ((x & kFrac) | kHidden) << 10;
  uint64_t sy = (y & kFrac) << 10;
  uint32_t d = ex - ey;
  if (ey != 0) {
    sy |= kHidden << 10;
  } else {
    d -= 1;  // a subnormal's exponent is 1
  }
  sy = shift_right_jam(sy, d);
  if (((x ^ y) & kSign) == 0) {
    const uint64_t s = sx + sy;
    if ((s >> 63) != 0) return round_pack(sign, static_cast<int32_t>(ex) + 1, (s >> 1) | (s & 1));
    return round_pack(sign, static_cast<int32_t>(ex), s);
  }
  const uint64_t s = sx - sy;
  if (s == 0) return 0;  // x - x is +0 when rounding to nearest
  const int shift = clz64(s) - 1;
  return round_pack(sign, static_cast<int32_t>(ex) - shift, shl(s, shift));
}

// Rounds sign | (h:l + g / 2^32) * 2^(e - kBias - 52) to nearest even and
// packs it: h:l in [2^52, 2^53), g the next 32 bits with the sticky bit in
// bit 0.  Out of the normal range it goes the general way.
// Four register arguments, so that the fast paths jump here without a
// stack frame: the sign with the exponent plus kExpOffset below it.  h:l
// may also be below 2^52 after a cancellation (exact: then g holds at most
// its top bit): it is normalised first, and zero is +0.
constexpr int32_t kExpOffset = 1 << 16;
KOLU_COLD uint64_t pack_round_general(uint32_t sign_exp, uint32_t h, uint32_t l, uint32_t g) {
  const uint64_t s = (join(h, l) << 10) | (g >> 22) | ((g & 0x3fffff) != 0 ? 1 : 0);
  if (s == 0) return 0;
  const int shift = clz64(s) - 1;
  const int32_t e = static_cast<int32_t>(sign_exp & 0x7fffffff) - kExpOffset - shift;
  return round_pack(join(sign_exp & 0x80000000u, 0), e, shl(s, static_cast<uint32_t>(shift)));
}
inline uint64_t pack_round(uint32_t sign, int32_t e, uint32_t h, uint32_t l, uint32_t g) {
  if (not_normal(static_cast<uint32_t>(e))) {
    return pack_round_general(sign | static_cast<uint32_t>(e + kExpOffset), h, l, g);
  }
  // Up when g is above a half, or a half and l odd.
  if (static_cast<int32_t>(g) < 0 && ((g << 1) | (l & 1)) != 0) {
    l += 1;
    h += l == 0 ? 1 : 0;
  }
  // The leading one adds itself to the exponent field; a carry out of the
  // rounding moves it up (to infinity from the largest binade).
  return join(h + sign + (static_cast<uint32_t>(e - 1) << 20), l);
}

// h:l >> d, the bits shifted out in g, those below g as its
// sticky bit 0.
struct Aligned {
  uint32_t h, l, g;
};
KOLU_INLINE Aligned align(uint32_t h, uint32_t l, uint32_t d) {
  if (d == 0) return {h, l, 0};
  if (d < 32) return {h >> d, (l >> d) | (h << (32 - d)), l << (32 - d)};
  if (d >= 64) return {0, 0, 1};
  const uint32_t s = d - 32;
  if (s == 0) return {0, h, l};
  return {0, h >> s, (h << (32 - s)) | (l >> s) | ((l << (32 - s)) != 0 ? 1 : 0)};
}

// a + (b ^ flip) on 32-bit halves, where x = xh:xl is the operand of larger
// magnitude and y = yh:yl the other (with the sign it has in the sum); a
// and b as they came, for the slow path.  The fast path: both operands
// normal (or one of them zero), and no cancellation of more than one bit
// into a subnormal.
template <uint64_t flip>
KOLU_INLINE uint64_t add_ordered(uint32_t xh, uint32_t xl, uint32_t yh, uint32_t yl, uint64_t a, uint64_t b) {
  const uint32_t ex = (xh >> 20) & kExpMax, ey = (yh >> 20) & kExpMax, d = ex - ey;
  if (ex == kExpMax || ey == 0) {
    // x + 0 is x (for x not zero), as common as any sum in the benchmark.
    if (ex != kExpMax && ((yh << 1) | yl) == 0 && ((xh << 1) | xl) != 0) return join(xh, xl);
    return add_general<flip>(a, b);
  }
  const uint32_t sign = xh & 0x80000000u;
  const uint32_t mh = (xh & 0xfffff) | 0x100000;
  const Aligned y = align((yh & 0xfffff) | 0x100000, yl, d);
  const uint32_t nh = y.h, nl = y.l;
  uint32_t g = y.g;
  if (static_cast<int32_t>(xh ^ yh) >= 0) {
    uint32_t l = xl + nl;
    uint32_t h = mh + nh + (l < xl ? 1 : 0);
    if (h < 0x200000) return pack_round(sign, static_cast<int32_t>(ex), h, l, g);
    g = (g >> 1) | (g & 1) | (l << 31);
    l = (l >> 1) | (h << 31);
    return pack_round(sign, static_cast<int32_t>(ex) + 1, h >> 1, l, g);
  }
  // x - y - g / 2^32: borrow out of g when it is not zero.
  const uint64_t m = join(mh, xl) - join(nh, nl) - (g != 0 ? 1 : 0);
  g = 0 - g;
  uint32_t h = high(m), l = low(m);
  if (h >= 0x100000) return pack_round(sign, static_cast<int32_t>(ex), h, l, g);
  if (h < 0x80000) {
    // More than one bit cancelled, only with d <= 1: the difference is
    // exact, g at most its top bit.  Normalised here when the leading one
    // is still in h and the result normal.
    const auto n = static_cast<uint32_t>(__builtin_clz(h | 1) - 11);  // 2..20 when h != 0
    const auto e = static_cast<int32_t>(ex - n);
    if (h == 0 || e < 1) {
      return pack_round_general(sign | static_cast<uint32_t>(static_cast<int32_t>(ex) + kExpOffset), h, l, g);
    }
    h = (h << n) | (l >> (32 - n));
    l = (l << n) | (g >> (32 - n));
    return join(h + sign + (static_cast<uint32_t>(e - 1) << 20), l);
  }
  h = (h << 1) | (l >> 31);
  l = (l << 1) | (g >> 31);
  return pack_round(sign, static_cast<int32_t>(ex) - 1, h, l, g << 1);
}

// a + (b ^ flip).
template <uint64_t flip>
KOLU_INLINE uint64_t add_signed(uint64_t a, uint64_t b) {
  const uint32_t ah = high(a), al = low(a), bh = high(b) ^ high(flip), bl = low(b);
  // Magnitudes compared with the sign bit shifted out; a copy of the code
  // for each order costs no moves.
  if ((ah << 1) < (bh << 1) || ((ah << 1) == (bh << 1) && al < bl)) return add_ordered<flip>(bh, bl, ah, al, a, b);
  return add_ordered<flip>(ah, al, bh, bl, a, b);
}

// --- multiply --------------------------------------------------------------

// sign | sa * sb * 2^(e - kBias - 104), sa and sb in [2^52, 2^53).
inline uint64_t mul_core(uint32_t sign, int32_t e, uint64_t sa, uint64_t sb) {
  // The 106-bit product from 32x32 multu: w0 and w1 its low words, t the
  // rest (below 2^42; its leading one at bit 40 or 41).
  const Product p = multiply(low(sa), high(sa), low(sb), high(sb));
  const uint32_t w0 = p.w0, w1 = p.w1, t1 = high(p.t), t0 = low(p.t);
  // Keep 53 bits from the leading one: shift the words left by k (12, or
  // 11 when the product reached 2^105).
  const uint32_t over = t1 >> 9;  // 1 when the leading one is at bit 41 of t
  const uint32_t k = 12 - over;
  const uint32_t h = (t1 << k) | (t0 >> (32 - k));
  const uint32_t l = (t0 << k) | (w1 >> (32 - k));
  // Below g's top 11 bits only "any bit set" matters: all of w0 goes into
  // the sticky bit.
  const uint32_t g = (w1 << k) | (w0 != 0 ? 1 : 0);
  return pack_round(sign, e + static_cast<int32_t>(over), h, l, g);
}

KOLU_COLD uint64_t mul_special(uint64_t a, uint64_t b) {
  if (is_nan(a) || is_nan(b)) return propagate(a, b);
  const uint64_t sign = (a ^ b) & kSign;
  if (is_inf(a) || is_inf(b)) return is_zero(a) || is_zero(b) ? kDefaultNan : sign | kInf;
  if (is_zero(a) || is_zero(b)) return sign;
  const Normal x = normalize(a), y = normalize(b);
  return mul_core(high(sign), x.exp + y.exp - kBias, x.sig, y.sig);
}

// --- divide ----------------------------------------------------------------

KOLU_INLINE uint64_t div_core(uint64_t sign, int32_t e, uint64_t sa, uint64_t sb) {
  if (sa < sb) {
    sa <<= 1;
    e -= 1;
  }
  return round_pack(sign, e, kernel::quotient(sa, sb));
}

KOLU_COLD uint64_t div_special(uint64_t a, uint64_t b) {
  if (is_nan(a) || is_nan(b)) return propagate(a, b);
  const uint64_t sign = (a ^ b) & kSign;
  if (is_inf(a)) return is_inf(b) ? kDefaultNan : sign | kInf;
  if (is_inf(b)) return sign;
  if (is_zero(b)) return is_zero(a) ? kDefaultNan : sign | kInf;
  if (is_zero(a)) return sign;
  const Normal x = normalize(a), y = normalize(b);
  return div_core(sign, x.exp - y.exp + kBias, x.sig, y.sig);
}

// --- square root -----------------------------------------------------------

// sqrt(sig * 2^(e - kBias - 52)), sig in [2^52, 2^53).
KOLU_INLINE uint64_t sqrt_core(int32_t e, uint64_t sig) {
  int32_t k = e - kBias;
  if ((k & 1) != 0) {  // an even exponent halves exactly
    sig <<= 1;
    k -= 1;
  }
  return round_pack(0, (k >> 1) + kBias, kernel::root(sig));
}

KOLU_COLD uint64_t sqrt_special(uint64_t a) {
  if (is_nan(a)) return propagate(a, a);
  if (is_zero(a)) return a;  // sqrt(-0) is -0
  if ((a & kSign) != 0) return kDefaultNan;
  if (is_inf(a)) return a;
  const Normal x = normalize(a);
  return sqrt_core(x.exp, x.sig);
}

// --- conversions -----------------------------------------------------------

// sign | m as a double, m non-zero.
inline uint64_t from_magnitude32(uint64_t sign, uint32_t m) {
  const int z = __builtin_clz(m);
  // The leading one moves to bit 52 and adds itself to the exponent field.
  return sign + (static_cast<uint64_t>(kBias + 30 - z) << 52) + shl(m, 21 + z);
}

inline uint64_t from_magnitude64(uint64_t sign, uint64_t m) {
  if (high(m) == 0) return low(m) == 0 ? 0 : from_magnitude32(sign, low(m));
  const int z = clz64(m);
  const uint64_t s = z >= 1 ? shl(m, z - 1) : (m >> 1) | (m & 1);
  return round_pack(sign, kBias + 63 - z, s);
}

// The integer part of |a| when it is below 2^64, with `too_big` for the
// rest (NaN and infinity included).
inline uint64_t magnitude64(uint64_t a, bool& too_big) {
  const uint32_t e = exp_of(a);
  too_big = e >= static_cast<uint32_t>(kBias) + 64;
  if (e < static_cast<uint32_t>(kBias) || too_big) return 0;
  const uint64_t sig = (a & kFrac) | kHidden;
  const int32_t p = static_cast<int32_t>(e) - kBias;  // 0..63
  return p >= 52 ? shl(sig, p - 52) : shr(sig, 52 - p);
}


// Whether either operand is a NaN; the first test, on the exponents only,
// settles the common case.
KOLU_INLINE bool either_nan(uint64_t a, uint64_t b) {
  if ((high(a) << 1) < 0xffe00000u && (high(b) << 1) < 0xffe00000u) return false;
  return is_nan(a) || is_nan(b);
}

// a < b, neither a NaN.
KOLU_INLINE bool less(uint64_t a, uint64_t b) {
  const uint32_t ah = high(a), al = low(a), bh = high(b), bl = low(b);
  if (static_cast<int32_t>(ah ^ bh) < 0) {  // signs differ: a negative, unless both are zeros
    return static_cast<int32_t>(ah) < 0 && (((ah | bh) << 1) | al | bl) != 0;
  }
  // Same sign: the magnitudes order as the bit patterns do, the other way
  // round when negative.
  const bool negative = static_cast<int32_t>(ah) < 0;
  if (ah != bh) return (ah < bh) != negative;
  return al != bl && (al < bl) != negative;
}

// a == b, neither a NaN (+0 equals -0).
KOLU_INLINE bool equal(uint64_t a, uint64_t b) { return a == b || ((a | b) << 1) == 0; }

}  // namespace

#if defined(KOLU_SOFTDOUBLE_FAST_ASM)
// The MIPS build's entry points for these are in softdouble_fast.S, which
// jumps here for all but its common cases.
uint64_t add_slow(uint64_t a, uint64_t b) asm("kolu_softdouble_add_slow");
uint64_t sub_slow(uint64_t a, uint64_t b) asm("kolu_softdouble_sub_slow");
uint64_t mul_slow(uint64_t a, uint64_t b) asm("kolu_softdouble_mul_slow");
int eq_slow(uint64_t a, uint64_t b) asm("kolu_softdouble_eq_slow");
int lt_slow(uint64_t a, uint64_t b) asm("kolu_softdouble_lt_slow");
int le_slow(uint64_t a, uint64_t b) asm("kolu_softdouble_le_slow");
int gt_slow(uint64_t a, uint64_t b) asm("kolu_softdouble_gt_slow");
int ge_slow(uint64_t a, uint64_t b) asm("kolu_softdouble_ge_slow");
#define KOLU_FAST_ASM_ENTRY(name) name##_slow
#else
#define KOLU_FAST_ASM_ENTRY(name) name
#endif

#if defined(KOLU_SOFTDOUBLE_DIVSQRT_ASM)
// Division's and the square root's: softdouble_divsqrt.S (MIPS32 only).
uint64_t div_slow(uint64_t a, uint64_t b) asm("kolu_softdouble_div_slow");
uint64_t sqrt_slow(uint64_t a) asm("kolu_softdouble_sqrt_slow");

// The square root's first Newton step from each seed y0 of kRsqrtSeed
// (units of 2^-15), for softdouble_divsqrt.S: y1 = 1.5 y0 - 0.5 m y0^3 =
// a - hi(m 2^30 * b) in units of 2^-31, with a = 1.5 y0 2^31 and
// b = y0^3 2^32 (rounded down).
struct RsqrtStepTable {
  uint32_t v[192][2];  // a, b
  constexpr RsqrtStepTable() : v() {
    for (int i = 0; i < 192; ++i) {
      const uint64_t y0 = kernel::kRsqrtSeed.v[i];
      v[i][0] = static_cast<uint32_t>((3 * y0) << 15);
      v[i][1] = static_cast<uint32_t>((y0 * y0 * y0) >> 13);
    }
  }
};
extern const RsqrtStepTable rsqrt_step asm("kolu_softdouble_rsqrt_step");
constexpr RsqrtStepTable rsqrt_step;
#define KOLU_DIVSQRT_ASM_ENTRY(name) name##_slow
#else
#define KOLU_DIVSQRT_ASM_ENTRY(name) name
#endif

uint64_t KOLU_FAST_ASM_ENTRY(add)(uint64_t a, uint64_t b) { return add_signed<0>(a, b); }
uint64_t KOLU_FAST_ASM_ENTRY(sub)(uint64_t a, uint64_t b) { return add_signed<kSign>(a, b); }

uint64_t KOLU_FAST_ASM_ENTRY(mul)(uint64_t a, uint64_t b) {
  // The exponent fields in place: normal when neither 0 nor all ones.
  const uint32_t fa = high(a) & 0x7ff00000u, fb = high(b) & 0x7ff00000u;
  const uint32_t ea = fa >> 20, eb = fb >> 20;
  if (fa == 0 || fb == 0 || fa == 0x7ff00000u || fb == 0x7ff00000u) {
    // A zero times a finite value, as common as any product in the benchmark.
    if (ea != kExpMax && eb != kExpMax && (((high(a) << 1) | low(a)) == 0 || ((high(b) << 1) | low(b)) == 0)) {
      return (a ^ b) & kSign;
    }
    return mul_special(a, b);
  }
  return mul_core((high(a) ^ high(b)) & 0x80000000u, static_cast<int32_t>((fa + fb) >> 20) - kBias,
                  (a & kFrac) | kHidden, (b & kFrac) | kHidden);
}

uint64_t KOLU_DIVSQRT_ASM_ENTRY(div)(uint64_t a, uint64_t b) {
  const uint32_t ea = exp_of(a), eb = exp_of(b);
  if (not_normal(ea) || not_normal(eb)) {
    // Zero over a finite value that is not zero.
    if (ea != kExpMax && eb != kExpMax && ((high(a) << 1) | low(a)) == 0 && ((high(b) << 1) | low(b)) != 0) {
      return (a ^ b) & kSign;
    }
    return div_special(a, b);
  }
  return div_core((a ^ b) & kSign, static_cast<int32_t>(ea - eb) + kBias, (a & kFrac) | kHidden, (b & kFrac) | kHidden);
}

uint64_t KOLU_DIVSQRT_ASM_ENTRY(sqrt)(uint64_t a) {
  const uint32_t e = exp_of(a);
  if (not_normal(e) || (a & kSign) != 0) return sqrt_special(a);
  return sqrt_core(static_cast<int32_t>(e), (a & kFrac) | kHidden);
}

uint32_t to_i32(uint64_t a) {
  const uint32_t e = exp_of(a);
  if (e < static_cast<uint32_t>(kBias)) return 0;
  const bool negative = (high(a) >> 31) != 0;
  if (e >= static_cast<uint32_t>(kBias) + 31) {
    // Only (-2^31 - 1, -2^31] fits: the fraction's top 31 bits clear.
    if (negative && e == static_cast<uint32_t>(kBias) + 31 && (a & 0x000fffffffe00000) == 0) return 0x80000000u;
    return 0x7fffffffu;
  }
  // 1.f * 2^31, shifted down to 2^(e - kBias).
  const auto top = static_cast<uint32_t>(((a & kFrac) | kHidden) >> 21);
  const uint32_t v = top >> (static_cast<uint32_t>(kBias) + 31 - e);
  return negative ? 0u - v : v;
}

uint32_t to_u32(uint64_t a) {
  constexpr uint64_t k2p31 = 0x41e0000000000000, k2p32 = 0x41f0000000000000;
  if (is_nan(a) || static_cast<int64_t>(a) < 0 || a < k2p31) return to_i32(a);
  // a - 2^31 is exact below 2^32; above, trunc.w.d finds it out of range.
  if (a >= k2p32) return 0xffffffffu;
  return static_cast<uint32_t>(((a & kFrac) | kHidden) >> 21);
}

int64_t to_i64(uint64_t a) {
  bool too_big;
  const uint64_t m = magnitude64(a, too_big);
  const bool negative = static_cast<int64_t>(a) < 0;
  if (too_big || m >= (1ull << 63)) {
    return negative && !is_nan(a) ? static_cast<int64_t>(kSign) : static_cast<int64_t>(~kSign);
  }
  return negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
}

uint64_t to_u64(uint64_t a) {
  if (static_cast<int64_t>(a) < 0 && !is_nan(a)) return 0;
  bool too_big;
  const uint64_t m = magnitude64(a, too_big);
  return too_big ? ~0ull : m;
}

uint64_t from_i32(int32_t v) {
  if (v == 0) return 0;
  return v < 0 ? from_magnitude32(kSign, 0u - static_cast<uint32_t>(v)) : from_magnitude32(0, static_cast<uint32_t>(v));
}
uint64_t from_u32(uint32_t v) { return v == 0 ? 0 : from_magnitude32(0, v); }
uint64_t from_i64(int64_t v) {
  return v < 0 ? from_magnitude64(kSign, 0 - static_cast<uint64_t>(v)) : from_magnitude64(0, static_cast<uint64_t>(v));
}
uint64_t from_u64(uint64_t v) { return from_magnitude64(0, v); }


uint64_t neg(uint64_t a) { return a ^ kSign; }  // a bit operation, as neg.d is on the image's FPUs

// libgcc's comparisons; for unordered operands each returns the value that
// makes its own test false.
int KOLU_FAST_ASM_ENTRY(eq)(uint64_t a, uint64_t b) { return either_nan(a, b) || !equal(a, b) ? 1 : 0; }
#if !defined(KOLU_SOFTDOUBLE_FAST_ASM)
int ne(uint64_t a, uint64_t b) { return eq(a, b); }  // the assembly's __nedf2 is its __eqdf2
#endif
int KOLU_FAST_ASM_ENTRY(lt)(uint64_t a, uint64_t b) { return either_nan(a, b) ? 2 : less(a, b) ? -1 : 0; }
int KOLU_FAST_ASM_ENTRY(le)(uint64_t a, uint64_t b) { return either_nan(a, b) ? 2 : less(b, a) ? 1 : 0; }
int KOLU_FAST_ASM_ENTRY(gt)(uint64_t a, uint64_t b) { return either_nan(a, b) ? -2 : less(b, a) ? 1 : 0; }
int KOLU_FAST_ASM_ENTRY(ge)(uint64_t a, uint64_t b) { return either_nan(a, b) ? -2 : less(a, b) ? -1 : 0; }
int unordered(uint64_t a, uint64_t b) { return either_nan(a, b) ? 1 : 0; }
#if !defined(KOLU_SOFTDOUBLE_DIVSQRT_ASM)
uint64_t ieee754_sqrt(uint64_t a) { return sqrt(a); }  // the assembly's is its sqrt
#endif

}  // namespace kolu::fpu::soft

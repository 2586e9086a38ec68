// Binary64 arithmetic rounded to nearest (see softdouble.h).
//
// The common case (normal operands, a normal result) runs straight through
// inline code; zeros, subnormals, infinities and NaNs leave it for the
// out-of-line *_special functions.  A significand being rounded has its
// leading one at bit 62: bits 9..0 are the dropped bits, bit 0 the sticky
// bit that stands for everything shifted out further.
#include "platform/mips/fpu/softdouble.h"

#include "platform/mips/fpu/significand.h"
#include "platform/mips/fpu/softdouble_abi.h"

namespace kolu::fpu::sd {
namespace {

constexpr uint64_t kSign = 1ull << 63;
constexpr uint64_t kInf = 0x7ff0000000000000;
constexpr uint64_t kFrac = (1ull << 52) - 1;
constexpr uint64_t kHidden = 1ull << 52;
constexpr uint64_t kDefaultNan = 0x7ff7ffffffffffff;
// The fraction's top bit, set in a signalling NaN (legacy encoding).
constexpr uint64_t kSignalling = 1ull << 51;
constexpr int32_t kBias = 1023;
constexpr uint32_t kExpMax = 0x7ff;  // biased exponent of infinities and NaNs

#define KOLU_COLD __attribute__((noinline, cold))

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

// a + (b ^ flip).
inline uint64_t add_signed(uint64_t a, uint64_t b, uint64_t flip) {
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

// --- multiply --------------------------------------------------------------

// sign | sa * sb * 2^(e - kBias - 104), sa and sb in [2^52, 2^53).
inline uint64_t mul_core(uint64_t sign, int32_t e, uint64_t sa, uint64_t sb) {
  // The 128-bit product of sa << 11 and sb << 11 from four 32x32 multu;
  // its high half has the leading one at bit 62 or 63.
  const uint64_t x = sa << 11, y = sb << 11;
  const uint32_t x0 = low(x), x1 = high(x), y0 = low(y), y1 = high(y);
  const uint64_t p00 = static_cast<uint64_t>(x0) * y0, p01 = static_cast<uint64_t>(x0) * y1;
  const uint64_t p10 = static_cast<uint64_t>(x1) * y0, p11 = static_cast<uint64_t>(x1) * y1;
  const uint64_t mid = (p00 >> 32) + low(p01) + low(p10);
  uint64_t s = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  if ((low(mid) | low(p00)) != 0) s |= 1;
  if ((s >> 63) != 0) {
    s = (s >> 1) | (s & 1);
    e += 1;
  }
  return round_pack(sign, e, s);
}

KOLU_COLD uint64_t mul_special(uint64_t a, uint64_t b) {
  if (is_nan(a) || is_nan(b)) return propagate(a, b);
  const uint64_t sign = (a ^ b) & kSign;
  if (is_inf(a) || is_inf(b)) return is_zero(a) || is_zero(b) ? kDefaultNan : sign | kInf;
  if (is_zero(a) || is_zero(b)) return sign;
  const Normal x = normalize(a), y = normalize(b);
  return mul_core(sign, x.exp + y.exp - kBias, x.sig, y.sig);
}

// --- divide ----------------------------------------------------------------

inline uint64_t div_core(uint64_t sign, int32_t e, uint64_t sa, uint64_t sb) {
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
inline uint64_t sqrt_core(int32_t e, uint64_t sig) {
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

}  // namespace

uint64_t add(uint64_t a, uint64_t b) { return add_signed(a, b, 0); }
uint64_t sub(uint64_t a, uint64_t b) { return add_signed(a, b, kSign); }

uint64_t mul(uint64_t a, uint64_t b) {
  const uint32_t ea = exp_of(a), eb = exp_of(b);
  if (not_normal(ea) || not_normal(eb)) return mul_special(a, b);
  return mul_core((a ^ b) & kSign, static_cast<int32_t>(ea + eb) - kBias, (a & kFrac) | kHidden, (b & kFrac) | kHidden);
}

uint64_t div(uint64_t a, uint64_t b) {
  const uint32_t ea = exp_of(a), eb = exp_of(b);
  if (not_normal(ea) || not_normal(eb)) return div_special(a, b);
  return div_core((a ^ b) & kSign, static_cast<int32_t>(ea - eb) + kBias, (a & kFrac) | kHidden, (b & kFrac) | kHidden);
}

uint64_t sqrt(uint64_t a) {
  const uint32_t e = exp_of(a);
  if (not_normal(e) || (a & kSign) != 0) return sqrt_special(a);
  return sqrt_core(static_cast<int32_t>(e), (a & kFrac) | kHidden);
}

int compare(uint64_t a, uint64_t b, int unordered) {
  if (is_nan(a) || is_nan(b)) return unordered;
  if (a == b || ((a | b) << 1) == 0) return 0;  // +0 equals -0
  const bool a_negative = static_cast<int64_t>(a) < 0;
  if (static_cast<int64_t>(a ^ b) < 0) return a_negative ? -1 : 1;
  // Same sign: magnitudes order as the bit patterns do.
  return (a < b) != a_negative ? -1 : 1;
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

}  // namespace kolu::fpu::sd

// --- the libgcc entry points ----------------------------------------------
// In this file so that each is the routine itself, not a call to it.

namespace {

uint64_t bits(double x) { return __builtin_bit_cast(uint64_t, x); }
double value(uint64_t u) { return __builtin_bit_cast(double, u); }

// libgcc's contract for unordered operands: each comparison returns the
// value that makes its own test false.
constexpr int kUnorderedForEq = 1;       // __eqdf2, __nedf2: non-zero, "not equal"
constexpr int kUnorderedForLess = 2;     // __ltdf2, __ledf2: above 0
constexpr int kUnorderedForGreater = -2;  // __gtdf2, __gedf2: below 0

}  // namespace

extern "C" {

double KOLU_SOFTDOUBLE_ABI(__adddf3)(double a, double b) { return value(kolu::fpu::sd::add(bits(a), bits(b))); }
double KOLU_SOFTDOUBLE_ABI(__subdf3)(double a, double b) { return value(kolu::fpu::sd::sub(bits(a), bits(b))); }
double KOLU_SOFTDOUBLE_ABI(__muldf3)(double a, double b) { return value(kolu::fpu::sd::mul(bits(a), bits(b))); }
double KOLU_SOFTDOUBLE_ABI(__divdf3)(double a, double b) { return value(kolu::fpu::sd::div(bits(a), bits(b))); }
// A bit operation, as neg.d is on the FPUs the image meets.
double KOLU_SOFTDOUBLE_ABI(__negdf2)(double a) { return value(bits(a) ^ (1ull << 63)); }

int KOLU_SOFTDOUBLE_ABI(__eqdf2)(double a, double b) { return kolu::fpu::sd::compare(bits(a), bits(b), kUnorderedForEq); }
int KOLU_SOFTDOUBLE_ABI(__nedf2)(double a, double b) { return kolu::fpu::sd::compare(bits(a), bits(b), kUnorderedForEq); }
int KOLU_SOFTDOUBLE_ABI(__ltdf2)(double a, double b) { return kolu::fpu::sd::compare(bits(a), bits(b), kUnorderedForLess); }
int KOLU_SOFTDOUBLE_ABI(__ledf2)(double a, double b) { return kolu::fpu::sd::compare(bits(a), bits(b), kUnorderedForLess); }
int KOLU_SOFTDOUBLE_ABI(__gtdf2)(double a, double b) { return kolu::fpu::sd::compare(bits(a), bits(b), kUnorderedForGreater); }
int KOLU_SOFTDOUBLE_ABI(__gedf2)(double a, double b) { return kolu::fpu::sd::compare(bits(a), bits(b), kUnorderedForGreater); }
int KOLU_SOFTDOUBLE_ABI(__unorddf2)(double a, double b) { return kolu::fpu::sd::compare(bits(a), bits(b), 2) == 2 ? 1 : 0; }  // an ordered compare is never 2

int KOLU_SOFTDOUBLE_ABI(__fixdfsi)(double a) { return static_cast<int>(kolu::fpu::sd::to_i32(bits(a))); }
unsigned KOLU_SOFTDOUBLE_ABI(__fixunsdfsi)(double a) { return kolu::fpu::sd::to_u32(bits(a)); }
long long KOLU_SOFTDOUBLE_ABI(__fixdfdi)(double a) { return kolu::fpu::sd::to_i64(bits(a)); }
unsigned long long KOLU_SOFTDOUBLE_ABI(__fixunsdfdi)(double a) { return kolu::fpu::sd::to_u64(bits(a)); }
double KOLU_SOFTDOUBLE_ABI(__floatsidf)(int v) { return value(kolu::fpu::sd::from_i32(v)); }
double KOLU_SOFTDOUBLE_ABI(__floatunsidf)(unsigned v) { return value(kolu::fpu::sd::from_u32(v)); }
double KOLU_SOFTDOUBLE_ABI(__floatdidf)(long long v) { return value(kolu::fpu::sd::from_i64(v)); }
double KOLU_SOFTDOUBLE_ABI(__floatundidf)(unsigned long long v) { return value(kolu::fpu::sd::from_u64(v)); }

double KOLU_SOFTDOUBLE_ABI(sqrt)(double a) { return value(kolu::fpu::sd::sqrt(bits(a))); }
// The name the C library's own sources use for it.
double KOLU_SOFTDOUBLE_ABI(__ieee754_sqrt)(double a) { return value(kolu::fpu::sd::sqrt(bits(a))); }

}  // extern "C"

// The software doubles (platform/mips/fpu/softdouble.h), as built for MIPS,
// against the machine's FPU: a seeded sweep of operand pairs through
// add.d, sub.d, mul.d, div.d, sqrt.d, the compiler's six comparisons,
// trunc.w.d and cvt.d.w, results compared bit for bit.  Operands lean to the common case (normal
// values with nearby exponents), to the edges (zeros, subnormals, the
// largest values, infinities) and to the hard cases of rounding (ties,
// carries into the exponent, cancellations), for division and square root
// half of them directed (see directed_div); NaN operands only for the
// comparisons: the passing-on of NaNs differs between emulated FPUs (see
// fpu.cpp).
//
// Prints the first few differing cases and "softdouble: N cases, M
// differences"; exits 1 when any differed.
#include <stdint.h>

#include "platform/mips/fpu/softdouble.h"
#include "platform/mips/probes/fpu_instructions.h"
#include "probe.h"

namespace {

using namespace kolu::fpu;
using namespace kolu::fpu_instructions;

// Operand pairs per operation: more for the ones with assembly paths of
// many branches (a few seconds on mipsmon in all).
constexpr int kCases = 20000;
constexpr int kAsmCases = 100000;   // add, sub, mul
constexpr int kRoundCases = 200000;  // div, sqrt: half of them near a midpoint

uint64_t state = 0x2545f4914f6cdd1dull;
uint32_t next32() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<uint32_t>(state >> 32);
}
uint64_t next64() { return (static_cast<uint64_t>(next32()) << 32) | next32(); }

// An operand; `near` steers the exponent toward another one's.
uint64_t operand(uint64_t near) {
  const uint64_t sign = static_cast<uint64_t>(next32() & 0x80000000u) << 32;
  const uint64_t frac = next64() & 0x000fffffffffffffull;
  const uint64_t e_field = (near >> 52) & 0x7ff;
  const uint64_t e_near = e_field == 0x7ff ? 1023 : e_field;  // finite
  switch (next32() % 13) {
    case 0: return sign;                                        // zero
    case 1: return sign | 0x7ff0000000000000ull;                // infinity
    case 2: return sign | (frac >> (next32() % 52));            // subnormal
    case 3: return sign | (0x7fe0000000000000ull - (static_cast<uint64_t>(next32() % 4) << 52)) | frac;  // near overflow
    case 4: return sign | (static_cast<uint64_t>(next32() % 120) << 52) | frac;  // near underflow
    case 5: return next64() % 0x7ff0000000000000ull | sign;     // any finite value
    case 10:  // few significant bits: exact results and rounding ties
      return sign | (e_near << 52) | (frac & ~((1ull << (next32() % 53)) - 1));
    case 11:  // the other operand give or take a few units: cancellations
    {
      const uint64_t m = (near & 0x7fffffffffffffffull) + next32() % 5 - 2;
      return m >= 0x7ff0000000000000ull ? sign : m | sign;  // no NaN from zero or infinity
    }
    case 12:  // fraction all ones, or nearly: carries into the exponent
      return sign | (e_near << 52) | (0x000fffffffffffffull - next32() % 3);
    default: {                                                  // nearby exponents
      const uint64_t e = e_near - 30 + next32() % 61;
      return sign | ((e < 1 || e > 0x7fe ? 1023 : e) << 52) | frac;
    }
  }
}

// Directed operands for the quotient's and the root's fast paths: results
// within a few units of a midpoint between two doubles (where the exact
// remainder decides), exact results, exponents at the edges of the
// quotient's window and just outside it, fractions all ones or zeros.
constexpr uint64_t kFrac = 0x000fffffffffffffull;
constexpr uint64_t kOne = 1ull << 52;  // the hidden bit

// (x y) >> k for x, y below 2^54 and 64 <= k + 64 < 128 (k >= 40).
uint64_t mul_shift(uint64_t x, uint64_t y, int k) {
  const uint64_t xl = x & 0xffffffffu, xh = x >> 32, yl = y & 0xffffffffu, yh = y >> 32;
  const uint64_t mid = ((xl * yl) >> 32) + (xl * yh & 0xffffffffu) + (xh * yl & 0xffffffffu);
  const uint64_t top = xh * yh + ((xl * yh) >> 32) + ((xh * yl) >> 32) + (mid >> 32);  // bits 64 and up
  return (top << (64 - k)) | ((mid & 0xffffffffu) >> (k - 32));
}

// A significand in [2^52, 2^53): random, all ones or all zeros below the hidden bit.
uint64_t significand() {
  switch (next32() % 8) {
    case 0: return kOne;
    case 1: return kOne | kFrac;
    default: return kOne | (next64() & kFrac);
  }
}

// a / b with a result near a midpoint, exact, or at the window's edges.
void directed_div(uint64_t& a, uint64_t& b) {
  const uint64_t sign = static_cast<uint64_t>(next32() & 0x80000000u) << 32;
  uint64_t ea = 0x300 + next32() % 0x200, eb = 0x300 + next32() % 0x200;
  uint64_t fb = significand(), fa;
  switch (next32() % 4) {
    case 0: {  // A B^-1 near (2S + 1) / 2 units, Q >= 1 or below
      const uint64_t t = 2 * significand() + 1;
      fa = mul_shift(t, fb, 53);
      if (fa >= 2 * kOne) fa = mul_shift(t, fb, 54);
      fa += next32() % 5 - 2;
      if (fa < kOne || fa >= 2 * kOne) fa = significand();
      break;
    }
    case 1: {  // an exact quotient: B times a small odd integer, scaled
      fb &= ~((1ull << 30) - 1);
      const uint64_t m = (next32() % 0x3fff) | 1, p = (fb >> 30) * m;  // below 2^37
      const int z = __builtin_clzll(p) - 11;
      fa = p << z;
      break;
    }
    case 2: {  // exponents at the window's edges, or one outside it
      const uint64_t edges[] = {0x2ff, 0x300, 0x4ff, 0x500};
      ea = edges[next32() % 4];
      eb = edges[next32() % 4];
      fa = significand();
      break;
    }
    default: fa = significand(); break;
  }
  a = sign | (ea << 52) | (fa & kFrac);
  b = (eb << 52) | (fb & kFrac);
}

// sqrt(a) near a midpoint (t = 2S + 1, M ~ t^2 / 2^54), exact, or of a
// significand all ones (the largest roots below 2^53).
uint64_t directed_sqrt() {
  const uint64_t e = 0x200 + next32() % 0x400;
  switch (next32() % 3) {
    case 0: {
      const uint64_t t = 2 * significand() + 1;
      uint64_t m = mul_shift(t, t, 54) + next32() % 5 - 2;  // in [2^52, 2^54)
      if (m >= 2 * kOne) return ((e | 1) - 1) << 52 | ((m >> 1) & kFrac);  // an even exponent doubles
      return (e | 1) << 52 | (m & kFrac);
    }
    case 1: {  // an exact root of a 26-bit integer
      const uint64_t r = (next32() & 0x3ffffff) | 0x2000000, m = r * r;
      const int z = __builtin_clzll(m) - 11;
      return e << 52 | ((m << z) & kFrac);
    }
    default: return e << 52 | (significand() & kFrac);
  }
}

// The FPU's other results, one instruction each (the arithmetic in
// fpu_instructions.h).
uint64_t fpu_lt(uint64_t a, uint64_t b) {
  double x = value(a), y = value(b);
  return x < y ? 1 : 0;
}
uint64_t fpu_eq(uint64_t a, uint64_t b) {
  double x = value(a), y = value(b);
  return x == y ? 1 : 0;
}
uint64_t fpu_ne(uint64_t a, uint64_t b) {
  double x = value(a), y = value(b);
  return x != y ? 1 : 0;
}
uint64_t fpu_le(uint64_t a, uint64_t b) {
  double x = value(a), y = value(b);
  return x <= y ? 1 : 0;
}
uint64_t fpu_gt(uint64_t a, uint64_t b) {
  double x = value(a), y = value(b);
  return x > y ? 1 : 0;
}
uint64_t fpu_ge(uint64_t a, uint64_t b) {
  double x = value(a), y = value(b);
  return x >= y ? 1 : 0;
}
uint64_t fpu_trunc(uint64_t a, uint64_t) {
  float r;
  asm volatile("trunc.w.d %0, %1" : "=f"(r) : "f"(value(a)));
  return __builtin_bit_cast(uint32_t, r);
}
uint64_t fpu_from_int(uint64_t a, uint64_t) {
  double r;
  asm volatile("mtc1 %1, %0\n\tcvt.d.w %0, %0" : "=f"(r) : "r"(static_cast<uint32_t>(a)));
  return bits(r);
}

// The software side, with the FPU's answers for the comparisons.
uint64_t soft_add(uint64_t a, uint64_t b) { return soft::add(a, b); }
uint64_t soft_sub(uint64_t a, uint64_t b) { return soft::sub(a, b); }
uint64_t soft_mul(uint64_t a, uint64_t b) { return soft::mul(a, b); }
uint64_t soft_div(uint64_t a, uint64_t b) { return soft::div(a, b); }
uint64_t soft_sqrt(uint64_t a, uint64_t) { return soft::sqrt(a); }
uint64_t soft_lt(uint64_t a, uint64_t b) { return soft::lt(a, b) < 0 ? 1 : 0; }
uint64_t soft_eq(uint64_t a, uint64_t b) { return soft::eq(a, b) == 0 ? 1 : 0; }
uint64_t soft_ne(uint64_t a, uint64_t b) { return soft::ne(a, b) != 0 ? 1 : 0; }
uint64_t soft_le(uint64_t a, uint64_t b) { return soft::le(a, b) <= 0 ? 1 : 0; }
uint64_t soft_gt(uint64_t a, uint64_t b) { return soft::gt(a, b) > 0 ? 1 : 0; }
uint64_t soft_ge(uint64_t a, uint64_t b) { return soft::ge(a, b) >= 0 ? 1 : 0; }
uint64_t soft_trunc(uint64_t a, uint64_t) { return soft::to_i32(a); }
uint64_t soft_from_int(uint64_t a, uint64_t) { return soft::from_i32(static_cast<int32_t>(a)); }

struct Op {
  const char* name;
  uint64_t (*fpu)(uint64_t, uint64_t);
  uint64_t (*soft)(uint64_t, uint64_t);
  bool nan;   // NaN operands too
  int cases;  // operand pairs
};
const Op kOps[] = {{"add", fpu_add, soft_add, false, kAsmCases},
                   {"sub", fpu_sub, soft_sub, false, kAsmCases},
                   {"mul", fpu_mul, soft_mul, false, kAsmCases},
                   {"div", fpu_div, soft_div, false, kRoundCases},
                   {"sqrt", fpu_sqrt, soft_sqrt, false, kRoundCases},
                   {"lt", fpu_lt, soft_lt, true, kCases},
                   {"le", fpu_le, soft_le, true, kCases},
                   {"gt", fpu_gt, soft_gt, true, kCases},
                   {"ge", fpu_ge, soft_ge, true, kCases},
                   {"eq", fpu_eq, soft_eq, true, kCases},
                   {"ne", fpu_ne, soft_ne, true, kCases},
                   {"trunc", fpu_trunc, soft_trunc, false, kCases},
                   {"cvt", fpu_from_int, soft_from_int, false, kCases}};

// A quiet or signalling NaN of either sign.
uint64_t nan_operand() {
  const uint64_t sign = static_cast<uint64_t>(next32() & 0x80000000u) << 32;
  return sign | (next32() % 2 == 0 ? 0x7ff8000000000000ull : 0x7ff0000000000001ull);
}

}  // namespace

int main(int, char**, char**) {
  int cases = 0, differences = 0;
  for (const Op& op : kOps) {
    for (int i = 0; i < op.cases; ++i) {
      uint64_t a = operand(0x3ff0000000000000ull), b = i % 8 == 0 ? a : operand(a);
      if (i % 2 == 1 && op.soft == soft_div) directed_div(a, b);
      if (i % 2 == 1 && op.soft == soft_sqrt) a = directed_sqrt();
      if (op.nan && i % 16 == 3) a = nan_operand();
      if (op.nan && i % 16 == 5) b = nan_operand();
      const uint64_t want = op.fpu(a, b), got = op.soft(a, b);
      ++cases;
      if (got == want) continue;
      if (++differences <= 8) {
        probe::out(op.name);
        probe::out(" ");
        probe::out_hex(a);
        probe::out(" ");
        probe::out_hex(b);
        probe::out(": ");
        probe::out_hex(got);
        probe::out(", FPU ");
        probe::out_hex(want);
        probe::out("\n");
      }
    }
  }
  probe::out("softdouble: ");
  probe::out_dec(cases);
  probe::out(" cases, ");
  probe::out_dec(differences);
  probe::out(" differences\n");
  return differences == 0 ? 0 : 1;
}

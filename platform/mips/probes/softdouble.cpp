// The software doubles (platform/mips/fpu/softdouble.h), as built for MIPS,
// against the machine's FPU: a seeded sweep of operand pairs through
// add.d, sub.d, mul.d, div.d, sqrt.d, the compiler's six comparisons,
// trunc.w.d and cvt.d.w, results compared bit for bit.  Operands lean to the common case (normal
// values with nearby exponents), to the edges (zeros, subnormals, the
// largest values, infinities) and to the hard cases of rounding (ties,
// carries into the exponent, cancellations); NaN operands only for the
// comparisons: the passing-on of NaNs differs between emulated FPUs (see
// fpu.cpp).
//
// Prints the first few differing cases and "softdouble: N cases, M
// differences"; exits 1 when any differed.
#include <stdint.h>

#include "platform/mips/fpu/softdouble.h"
#include "probe.h"

namespace {

using namespace kolu::fpu;

constexpr int kCases = 20000;  // operand pairs per operation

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

double value(uint64_t u) { return __builtin_bit_cast(double, u); }
uint64_t bits(double d) { return __builtin_bit_cast(uint64_t, d); }

// The FPU's results, one instruction each.
#define FPU_BINARY(name, insn)                                   \
  uint64_t name(uint64_t a, uint64_t b) {                        \
    double r;                                                    \
    asm volatile(insn " %0, %1, %2" : "=f"(r) : "f"(value(a)), "f"(value(b))); \
    return bits(r);                                              \
  }
FPU_BINARY(fpu_add, "add.d")
FPU_BINARY(fpu_sub, "sub.d")
FPU_BINARY(fpu_mul, "mul.d")
FPU_BINARY(fpu_div, "div.d")
uint64_t fpu_sqrt(uint64_t a, uint64_t) {
  double r;
  asm volatile("sqrt.d %0, %1" : "=f"(r) : "f"(value(a)));
  return bits(r);
}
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
  bool nan;  // NaN operands too
};
const Op kOps[] = {{"add", fpu_add, soft_add, false},       {"sub", fpu_sub, soft_sub, false},
                   {"mul", fpu_mul, soft_mul, false},       {"div", fpu_div, soft_div, false},
                   {"sqrt", fpu_sqrt, soft_sqrt, false},    {"lt", fpu_lt, soft_lt, true},
                   {"le", fpu_le, soft_le, true},           {"gt", fpu_gt, soft_gt, true},
                   {"ge", fpu_ge, soft_ge, true},           {"eq", fpu_eq, soft_eq, true},
                   {"ne", fpu_ne, soft_ne, true},           {"trunc", fpu_trunc, soft_trunc, false},
                   {"cvt", fpu_from_int, soft_from_int, false}};

// A quiet or signalling NaN of either sign.
uint64_t nan_operand() {
  const uint64_t sign = static_cast<uint64_t>(next32() & 0x80000000u) << 32;
  return sign | (next32() % 2 == 0 ? 0x7ff8000000000000ull : 0x7ff0000000000001ull);
}

}  // namespace

int main(int, char**, char**) {
  int cases = 0, differences = 0;
  for (const Op& op : kOps) {
    for (int i = 0; i < kCases; ++i) {
      uint64_t a = operand(0x3ff0000000000000ull), b = i % 8 == 0 ? a : operand(a);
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

// The integer-only image's software doubles at scale: a static MIPS Linux
// program, run under QEMU's user-mode emulator, that links the very objects
// of the image (libkolu_softdouble.a with its assembly, int64_divide.cpp's
// object) and checks them bit for bit against the FPU instructions QEMU
// emulates, in hard-float code of the same program.  The mipsmon probe
// (platform/mips/probes/softdouble.cpp) runs a few hundred thousand cases;
// here each operation gets tens of millions, half of them built to lie on
// or next to a rounding boundary (tests/fpu/hard_cases.h), where the rare
// paths are.
//
//   softdouble_sweep OP CASES [SEED]
//
// OP: add, sub, mul, div, sqrt (the arithmetic), cmp (the six comparisons
// and __unorddf2), toint (__fixdfsi, __fixunsdfsi, __fixdfdi, __fixunsdfdi,
// each operand a case), fromint (__floatsidf, __floatunsidf, __floatdidf,
// __floatundidf), divdi (__divdi3).  Prints the first few differences and
// "OP: N cases, M differences"; exit status 0 when none differed, 1 when
// some did, 2 for a bad command line.
//
// The program calls none of libgcc's soft-float routines on its own: they
// would resolve to the ones under test (linked first, as in the image),
// and 64-bit conversions are such calls on MIPS32, so the FPU references
// below are built from 32-bit conversions.  NaN operands of the arithmetic
// are checked by the legacy-NaN rule of softdouble.h (emulated FPUs differ
// in which NaN passes on).
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/mips/fpu/softdouble.h"
#include "platform/mips/probes/fpu_instructions.h"
#include "tests/fpu/hard_cases.h"

extern "C" int64_t __divdi3(int64_t a, int64_t b);  // int64_divide.cpp, as the image has it

namespace {

using namespace kolu::fpu;
using namespace kolu::fpu_instructions;
using test::HardRng;
using test::kFraction;
using test::kHidden;

constexpr uint64_t kSign = 1ull << 63;
constexpr uint64_t kInf = 0x7ff0000000000000ull;
constexpr uint64_t kDefaultNan = 0x7ff7ffffffffffffull;  // legacy encoding
constexpr int kShown = 8;                                 // differences printed

bool is_nan(uint64_t x) { return (x & ~kSign) > kInf; }

// --- the FPU, one instruction each (the arithmetic in fpu_instructions.h) ----

// trunc.w.d: 2^31 - 1 for NaN and out of range.
uint32_t fpu_trunc_w(double x) {
  float r;
  asm volatile("trunc.w.d %0, %1" : "=f"(r) : "f"(x));
  return __builtin_bit_cast(uint32_t, r);
}
// The compiler's own inline sequences for 32-bit conversions (no call).
uint32_t fpu_trunc_uw(double x) { return static_cast<uint32_t>(x); }
double fpu_from_w(int32_t v) { return static_cast<double>(v); }
double fpu_from_uw(uint32_t v) { return static_cast<double>(v); }

// --- operands ---------------------------------------------------------------

// Edge-leaning binary64 operands, exponents steered toward `near`'s.
uint64_t operand(HardRng& g, uint64_t near) {
  const uint64_t sign = g.next() & kSign, frac = g.next() & kFraction;
  const uint64_t e_field = (near >> 52) & 0x7ff;
  const uint64_t e_near = e_field == 0 || e_field == 0x7ff ? 1023 : e_field;
  switch (g.below(12)) {
    case 0: return sign;                                      // zero
    case 1: return sign | kInf;                               // infinity
    case 2: return sign | (frac >> g.below(52));              // subnormal
    case 3: return sign | (static_cast<uint64_t>(0x7fe - g.below(4)) << 52) | frac;  // near overflow
    case 4: return sign | (static_cast<uint64_t>(g.below(120)) << 52) | frac;        // near underflow
    case 5: return sign | (g.next() % kInf);                  // any finite value
    case 6: return sign | (e_near << 52) | (frac & ~((1ull << g.below(53)) - 1));   // few bits
    case 7: {                                                 // the other one give or take a few units
      const uint64_t m = (near & ~kSign) + g.below(5) - 2;
      return m >= kInf ? sign : m | sign;
    }
    case 8: return sign | (e_near << 52) | (kFraction - g.below(3));  // carries into the exponent
    default: {                                                // nearby exponents
      const uint64_t e = e_near - 30 + g.below(61);
      return sign | ((e < 1 || e > 0x7fe ? 1023 : e) << 52) | frac;
    }
  }
}

// A quiet or signalling NaN of either sign (legacy encoding).
uint64_t nan_operand(HardRng& g) {
  const uint64_t payload = (g.next() & ((1ull << 51) - 1)) | 1;
  return (g.next() & kSign) | kInf | (g.below(2) == 0 ? payload : (1ull << 51) | payload);
}

// An exponent field for a directed case: mostly where the fast paths take
// both operands (0x300..0x4ff), else anywhere (subnormal and overflowing
// results, the slow paths).
uint64_t exponent(HardRng& g) {
  return g.below(8) != 0 ? 0x300 + g.below(0x200) : 1 + g.below(0x7fe);
}

// A sum or difference (random signs) whose dropped bits are a half give or
// take an offset: b's exponent d below a's, its low d bits near 2^(d-1)
// (d = 0: one binade, cancellations; 53 and more: b below a's last place).
void directed_sum(HardRng& g, uint64_t& a, uint64_t& b) {
  const uint64_t ea = exponent(g), d = g.below(56);
  a = (g.next() & kSign) | (ea << 52) | (g.next() & kFraction);
  uint64_t fb = g.significand();
  if (d > 0) {
    const uint64_t mask = (1ull << d) - 1, low = ((1ull << (d - 1)) + static_cast<uint64_t>(g.offset())) & mask;
    fb = (fb & ~mask) | low | (d > 52 ? 0 : kHidden);
  }
  const uint64_t eb = ea > d ? ea - d : 0;
  b = (g.next() & kSign) | (eb << 52) | (fb & kFraction);
}

void directed(const char* op, HardRng& g, uint64_t& a, uint64_t& b) {
  if (strcmp(op, "mul") == 0) {
    uint64_t x, y;
    test::near_tie_product(g, x, y);
    a = (g.next() & kSign) | (exponent(g) << 52) | (x & kFraction);
    b = (g.next() & kSign) | (exponent(g) << 52) | (y & kFraction);
  } else if (strcmp(op, "div") == 0) {
    uint64_t x, y;
    if (g.below(8) == 0) {
      test::exact_quotient(g, x, y);
    } else {
      test::near_midpoint_quotient(g, x, y);
    }
    a = (g.next() & kSign) | (exponent(g) << 52) | (x & kFraction);
    b = (g.next() & kSign) | (exponent(g) << 52) | (y & kFraction);
  } else if (strcmp(op, "sqrt") == 0) {
    const uint32_t kind = g.below(8);  // 2/8 m (m + 1), 1/8 exact, the rest near a boundary
    const uint64_t m = kind < 2 ? test::root_of_m_m1(g) : kind == 2 ? test::exact_root(g) : test::near_boundary_root(g);
    a = b = test::double_of_root_significand(m, 2 + g.below(0x7fc));
  } else {
    directed_sum(g, a, b);
  }
}

// --- the checks -------------------------------------------------------------

struct Tally {
  const char* op;
  uint64_t cases = 0, differences = 0;
  // Counts a case; prints it when it differs and is among the first few.
  void check(const char* what, uint64_t a, uint64_t b, uint64_t got, uint64_t want) {
    ++cases;
    if (got == want) return;
    if (++differences <= kShown) {
      printf("%s %016" PRIx64 " %016" PRIx64 ": got %016" PRIx64 ", want %016" PRIx64 "\n", what, a, b, got, want);
    }
  }
};

// The result of an operation with a NaN operand, by the legacy-NaN rule.
uint64_t nan_rule(uint64_t a, uint64_t b) {
  const auto signalling = [](uint64_t x) { return is_nan(x) && (x & (1ull << 51)) != 0; };
  if (signalling(a) || signalling(b)) return kDefaultNan;
  return is_nan(a) ? a : b;
}

struct Arith {
  const char* name;
  uint64_t (*fpu)(uint64_t, uint64_t);
  uint64_t (*soft)(uint64_t, uint64_t);
};
uint64_t soft_sqrt(uint64_t a, uint64_t) { return soft::sqrt(a); }
const Arith kArith[] = {{"add", fpu_add, soft::add}, {"sub", fpu_sub, soft::sub}, {"mul", fpu_mul, soft::mul},
                        {"div", fpu_div, soft::div}, {"sqrt", fpu_sqrt, soft_sqrt}};

void sweep_arith(const Arith& op, Tally& t, HardRng& g, uint64_t cases) {
  for (uint64_t i = 0; i < cases; ++i) {
    uint64_t a = operand(g, 0x3ff0000000000000ull), b = i % 8 == 0 ? a : operand(g, a);
    if (i % 2 == 1) directed(op.name, g, a, b);
    if (i % 64 == 3) a = nan_operand(g);
    if (i % 64 == 5) b = nan_operand(g);
    const bool sqrt = op.soft == soft_sqrt;
    const bool nan = is_nan(a) || (!sqrt && is_nan(b));
    t.check(op.name, a, b, op.soft(a, b), nan ? nan_rule(a, sqrt ? a : b) : op.fpu(a, b));
  }
}

// The six comparisons by their libgcc contracts, and __unorddf2, as bits of
// one value against the C operators' results.
void sweep_compare(Tally& t, HardRng& g, uint64_t cases) {
  for (uint64_t i = 0; i < cases; ++i) {
    uint64_t a = operand(g, 0x3ff0000000000000ull), b = i % 4 == 0 ? a ^ (g.below(2) == 0 ? 0 : kSign) : operand(g, a);
    if (i % 16 == 3) a = nan_operand(g);
    if (i % 16 == 5) b = nan_operand(g);
    const double x = value(a), y = value(b);
    const uint64_t want = (x == y) | (x != y) << 1 | (x < y) << 2 | (x <= y) << 3 | (x > y) << 4 | (x >= y) << 5 |
                          (x != x || y != y) << 6;
    const uint64_t got = (soft::eq(a, b) == 0) | (soft::ne(a, b) != 0) << 1 | (soft::lt(a, b) < 0) << 2 |
                         (soft::le(a, b) <= 0) << 3 | (soft::gt(a, b) > 0) << 4 | (soft::ge(a, b) >= 0) << 5 |
                         (soft::unordered(a, b) != 0) << 6;
    t.check("cmp", a, b, got, want);
  }
}

// x toward zero as a 64-bit integer from trunc.w.d and the compiler's
// unsigned sequence: the high word from x 2^-32, then the rest (exact:
// below 2^32, on x's grid).  x in (-2^63, 2^63), or [0, 2^64) unsigned.
uint64_t fpu_trunc_64(double x, bool is_unsigned) {
  const double high = x * 0x1p-32;
  const uint64_t h = is_unsigned ? fpu_trunc_uw(high) : static_cast<uint64_t>(static_cast<int32_t>(fpu_trunc_w(high)));
  const double rest = x - (is_unsigned ? fpu_from_uw(static_cast<uint32_t>(h)) : fpu_from_w(static_cast<int32_t>(h))) * 0x1p32;
  const uint64_t l = rest >= 0 ? fpu_trunc_uw(rest) : 0 - static_cast<uint64_t>(fpu_trunc_uw(-rest));
  return (h << 32) + l;
}
// What softdouble.h promises out of range: the 64-bit ones saturate (NaN
// high), the unsigned one gives 0 for any negative value.
uint64_t want_to_i64(double x) {
  if (x != x || x >= 0x1p63) return ~kSign;
  if (x <= -0x1p63) return kSign;
  return fpu_trunc_64(x, false);
}
uint64_t want_to_u64(double x) {
  if (x != x || x >= 0x1p64) return ~0ull;
  if (__builtin_signbit(x)) return 0;
  return fpu_trunc_64(x, true);
}

// A conversion operand: the bounds of every integer format (+-2^31, 2^32,
// 2^63, 2^64) and of exactness (2^52, 2^53, 1/2, 1) give or take a few
// units, NaNs, infinities, zeros, subnormals; or values from 1/16 to 2^68.
uint64_t conversion_operand(HardRng& g) {
  static const uint64_t kBounds[] = {0x41e0000000000000, 0x41f0000000000000, 0x43e0000000000000, 0x43f0000000000000,
                                     0x4330000000000000, 0x4340000000000000, 0x3fe0000000000000, 0x3ff0000000000000,
                                     0x41dfffffffc00000, 0x41e0000000200000, 0x7ff0000000000000, 0};
  const uint64_t sign = g.next() & kSign;
  switch (g.below(4)) {
    case 0: return sign | (kBounds[g.below(12)] + g.below(9) - 4);
    case 1: return g.below(2) == 0 ? nan_operand(g) : sign | (g.next() & kFraction) >> g.below(52);
    default: return sign | (static_cast<uint64_t>(1019 + g.below(50 + g.below(20))) << 52) | (g.next() & kFraction);
  }
}

void sweep_to_int(Tally& t, HardRng& g, uint64_t cases) {
  for (uint64_t i = 0; i < cases; i += 4) {
    const uint64_t a = conversion_operand(g);
    const double x = value(a);
    // (uint32_t) in hard-float code: below 2^31 as trunc.w.d, else
    // trunc.w.d(x - 2^31) with the top bit set.
    t.check("__fixdfsi", a, 0, soft::to_i32(a), fpu_trunc_w(x));
    t.check("__fixunsdfsi", a, 0, soft::to_u32(a), fpu_trunc_uw(x));
    t.check("__fixdfdi", a, 0, static_cast<uint64_t>(soft::to_i64(a)), want_to_i64(x));
    t.check("__fixunsdfdi", a, 0, soft::to_u64(a), want_to_u64(x));
  }
}

// A 64-bit integer: every width, the bounds of each format give or take a
// few, and ties at the 53-bit rounding (a half of the last place, or next
// to it).
uint64_t integer_operand(HardRng& g) {
  switch (g.below(4)) {
    case 0: return (1ull << g.below(64)) + g.below(9) - 4;
    case 1: {
      const uint32_t width = 54 + g.below(11);  // 54..64 bits: 1..11 dropped
      const uint64_t drop = width - 53, top = (g.next() >> (64 - width)) | (1ull << (width - 1));
      return (top & ~((1ull << drop) - 1)) | (((1ull << (drop - 1)) + g.below(3) - 1) & ((1ull << drop) - 1));
    }
    default: return g.next() >> g.below(64);
  }
}

void sweep_from_int(Tally& t, HardRng& g, uint64_t cases) {
  for (uint64_t i = 0; i < cases; i += 4) {
    const uint64_t r = integer_operand(g), v = g.below(2) == 0 ? r : 0 - r;
    const auto w = static_cast<uint32_t>(g.below(2) == 0 ? v : v >> 32);
    // hi 2^32 + lo: exact terms, one rounding in add.d.
    const auto high = static_cast<uint32_t>(v >> 32), low = static_cast<uint32_t>(v);
    const double low_d = fpu_from_uw(low);
    t.check("__floatsidf", w, 0, soft::from_i32(static_cast<int32_t>(w)), bits(fpu_from_w(static_cast<int32_t>(w))));
    t.check("__floatunsidf", w, 0, soft::from_u32(w), bits(fpu_from_uw(w)));
    t.check("__floatdidf", v, 0, soft::from_i64(static_cast<int64_t>(v)),
            fpu_add(bits(fpu_from_w(static_cast<int32_t>(high)) * 0x1p32), bits(low_d)));
    t.check("__floatundidf", v, 0, soft::from_u64(v), fpu_add(bits(fpu_from_uw(high) * 0x1p32), bits(low_d)));
  }
}

// __divdi3 against libgcc's unsigned division of the magnitudes: toward
// zero, INT64_MIN / -1 wrapping to INT64_MIN, 0 for a zero divisor.
void sweep_divdi(Tally& t, HardRng& g, uint64_t cases) {
  static const uint64_t kEdges[] = {0, 1, 2, 3, 0x7fffffff, 0x80000000, 0xffffffff, 1ull << 32, (1ull << 32) + 1,
                                    kSign - 1, kSign};
  const auto pick = [&g]() {
    const uint64_t m = g.below(2) == 0 ? kEdges[g.below(11)] : g.next() >> g.below(64);
    return g.below(2) == 0 ? m : 0 - m;
  };
  for (uint64_t i = 0; i < cases; ++i) {
    const uint64_t a = pick(), b = pick();
    const bool na = static_cast<int64_t>(a) < 0, nb = static_cast<int64_t>(b) < 0;
    const uint64_t ma = na ? 0 - a : a, mb = nb ? 0 - b : b;
    const uint64_t q = b == 0 ? 0 : ma / mb;
    t.check("__divdi3", a, b, static_cast<uint64_t>(__divdi3(static_cast<int64_t>(a), static_cast<int64_t>(b))),
            na != nb ? 0 - q : q);
  }
}

// A decimal number, all of the argument.
bool number(const char* text, uint64_t& n) {
  char* end;
  n = strtoull(text, &end, 10);
  return *text >= '0' && *text <= '9' && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  const char* const usage = "usage: softdouble_sweep OP CASES [SEED] (OP: add sub mul div sqrt cmp toint fromint divdi)";
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "%s\n", usage);
    return 2;
  }
  uint64_t cases, seed = 20261218;
  if (!number(argv[2], cases) || (argc == 4 && !number(argv[3], seed))) {
    fprintf(stderr, "%s\n", usage);
    return 2;
  }
  Tally t{argv[1]};
  HardRng g(seed);
  bool known = true;
  if (strcmp(t.op, "cmp") == 0) {
    sweep_compare(t, g, cases);
  } else if (strcmp(t.op, "toint") == 0) {
    sweep_to_int(t, g, cases);
  } else if (strcmp(t.op, "fromint") == 0) {
    sweep_from_int(t, g, cases);
  } else if (strcmp(t.op, "divdi") == 0) {
    sweep_divdi(t, g, cases);
  } else {
    known = false;
    for (const Arith& op : kArith) {
      if (strcmp(t.op, op.name) != 0) continue;
      sweep_arith(op, t, g, cases);
      known = true;
    }
  }
  if (!known || cases == 0) {
    fprintf(stderr, "%s\n", usage);
    return 2;
  }
  printf("%s: %" PRIu64 " cases, %" PRIu64 " differences\n", t.op, t.cases, t.differences);
  return t.differences == 0 ? 0 : 1;
}

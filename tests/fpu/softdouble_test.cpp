// The software doubles (softdouble.h), through their libgcc entry points,
// against the host's FPU (x86-64 SSE2 doubles rounding to nearest): edge
// operands, a table of rounding cases, a seeded sweep of millions of
// operand pairs, the comparisons' return values, and the conversions.
//
// NaNs are compared by rule, as in softfloat_test.cpp: the host encodes
// quiet and signalling NaNs the other way round.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "platform/mips/fpu/softdouble.h"
#include "tests/fpu/edge.h"
#include "tests/fpu/hard_cases.h"
#include "tests/fpu/host_reference.h"

namespace kolu::fpu {
namespace {

using test::D;

constexpr int kSweep = 4000000;  // random operand pairs per operation (about 3 s in all)

uint64_t bits(double x) { return test::bits_of(x); }
double value(uint64_t u) { return test::as_double(u); }

enum class Op { add, sub, mul, div, sqrt };
constexpr Op kOps[] = {Op::add, Op::sub, Op::mul, Op::div, Op::sqrt};
const char* name(Op op) {
  static const char* const names[] = {"add", "sub", "mul", "div", "sqrt"};
  return names[static_cast<int>(op)];
}

uint64_t run(Op op, uint64_t a, uint64_t b) {
  switch (op) {
    case Op::add: return soft::add(a, b);
    case Op::sub: return soft::sub(a, b);
    case Op::mul: return soft::mul(a, b);
    case Op::div: return soft::div(a, b);
    default: return soft::sqrt(a);
  }
}

// The host's result, or the legacy-NaN rule's where an operand is a NaN.
uint64_t expected(Op op, uint64_t a, uint64_t b) {
  test::Expected want;
  if (test::nan_operands<D>(a, op == Op::sqrt ? a : b, want)) return want.result;
  volatile double x = value(a), y = value(b), r;
  switch (op) {
    case Op::add: r = x + y; break;
    case Op::sub: r = x - y; break;
    case Op::mul: r = x * y; break;
    case Op::div: r = x / y; break;
    default: r = ::sqrt(x); break;
  }
  return test::legacy_result<D>(bits(r));
}

// Reports the first few differences only, so a broken operation stays
// readable.
class Checker {
 public:
  void check(Op op, uint64_t a, uint64_t b) {
    const uint64_t got = run(op, a, b), want = expected(op, a, b);
    if (got == want || ++failures_ > 8) return;
    ADD_FAILURE() << std::hex << name(op) << "(0x" << a << ", 0x" << b << "): got 0x" << got << ", want 0x" << want;
  }

 private:
  int failures_ = 0;
};

// The shared edge values and a few more: the largest subnormal's
// neighbours, halves and twos, the smallest subnormal negated.
std::vector<uint64_t> edge_list() {
  std::vector<uint64_t> v = test::edge_list64(17, 89);
  for (const uint64_t x : {0x001fffffffffffffull, 0x7fe0000000000000ull, 0xfff4000000000000ull, 0x4000000000000000ull,
                           0x3ca0000000000000ull, 0xbff0000000000000ull, 0x8000000000000001ull}) {
    v.push_back(x);
  }
  return v;
}

TEST(SoftDouble, EdgeOperandsMatchTheHost) {
  Checker c;
  const auto edges = edge_list();
  for (const Op op : kOps)
    for (const uint64_t a : edges)
      for (const uint64_t b : edges) c.check(op, a, b);
}

// Operands whose exact result lies on or next to a rounding boundary.
TEST(SoftDouble, RoundingCasesMatchTheHost) {
  struct Case {
    Op op;
    uint64_t a, b;
    const char* what;
  };
  const Case cases[] = {
      {Op::add, 0x3ff0000000000000, 0x3ca0000000000000, "1 + 2^-53: a tie, to even (down)"},
      {Op::add, 0x3ff0000000000001, 0x3ca0000000000000, "a tie, to even (up)"},
      {Op::add, 0x3ff0000000000000, 0x3ca0000000000001, "just above a tie"},
      {Op::sub, 0x3ff0000000000000, 0x3c90000000000001, "1 - just above half an ulp below"},
      {Op::add, 0x3fffffffffffffff, 0x3cb0000000000000, "carry into the exponent"},
      {Op::add, 0x7fefffffffffffff, 0x7c9fffffffffffff, "max + just under half an ulp: stays"},
      {Op::add, 0x7fefffffffffffff, 0x7ca0000000000000, "max + half an ulp: overflow to inf"},
      {Op::sub, 0x0010000000000001, 0x0010000000000000, "difference of normals is subnormal"},
      {Op::sub, 0x4000000000000000, 0x3fffffffffffffff, "cancellation"},
      {Op::mul, 0x3ff0000000000001, 0x3ff0000000000001, "(1 + u)^2 just above 1 + 2u"},
      {Op::mul, 0x3ff8000000000000, 0x3ff0000000000001, "1.5 (1 + u): a tie"},
      {Op::mul, 0x3fffffffffffffff, 0x3ff0000000000001, "carry into the exponent"},
      {Op::mul, 0x7fe0000000000000, 0x4000000000000000, "overflow to inf"},
      {Op::mul, 0x0010000000000000, 0x3fe0000000000000, "smallest normal / 2: exact subnormal"},
      {Op::mul, 0x0000000000000001, 0x3fe0000000000000, "smallest subnormal / 2: a tie, to 0"},
      {Op::mul, 0x0000000000000001, 0x3fe8000000000000, "0.75 of the smallest subnormal: up"},
      {Op::mul, 0x0000000000000003, 0x3fe0000000000000, "1.5 subnormal units: a tie, to even 2"},
      {Op::mul, 0x000fffffffffffff, 0x3ff0000000000001, "subnormal rounding up to the smallest normal"},
      {Op::mul, 0x2000000000000000, 0x1ff0000000000000, "underflow to zero"},
      {Op::div, 0x3ff0000000000000, 0x4008000000000000, "1 / 3"},
      {Op::div, 0x4000000000000000, 0x3ff0000000000001, "2 / (1 + u)"},
      {Op::div, 0x3ff0000000000000, 0x3fefffffffffffff, "1 / (1 - u/2)"},
      {Op::div, 0x0010000000000000, 0x4000000000000000, "smallest normal / 2"},
      {Op::div, 0x0000000000000001, 0x4000000000000000, "a tie at the bottom, to 0"},
      {Op::div, 0x7fefffffffffffff, 0x3fe0000000000000, "overflow to inf"},
      {Op::div, 0x000fffffffffffff, 0x7fefffffffffffff, "underflow to zero"},
      {Op::sqrt, 0x4000000000000000, 0, "sqrt 2"},
      {Op::sqrt, 0x4010000000000000, 0, "an exact root"},
      {Op::sqrt, 0x3ff0000000000001, 0, "just above 1"},
      {Op::sqrt, 0x3fefffffffffffff, 0, "just below 1"},
      {Op::sqrt, 0x7fefffffffffffff, 0, "the largest value"},
      {Op::sqrt, 0x0000000000000001, 0, "the smallest subnormal"},
      {Op::sqrt, 0x000fffffffffffff, 0, "the largest subnormal"},
      {Op::sqrt, 0x43300000000000a9, 0, "2^52 + 169: a root just above 2^26"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(run(k.op, k.a, k.b), expected(k.op, k.a, k.b)) << name(k.op) << ": " << k.what;
  }
}

// Squares and products of 27-bit integers: exact results, where a root or a
// quotient must come out with no sticky bit.
TEST(SoftDouble, ExactRootsAndQuotients) {
  Checker c;
  test::Edges g(4242);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t n = (g.any() >> 37) | 1, m = (g.any() >> 38) | 1;
    const uint64_t square = bits(static_cast<double>(n * n)), product = bits(static_cast<double>(n * m));
    c.check(Op::sqrt, square, 0);
    c.check(Op::div, product, bits(static_cast<double>(m)));
  }
}

// Results on or next to a rounding boundary (tests/fpu/hard_cases.h), far
// closer than random operands come: products a tie or exact give or take a
// little, quotients and roots next to a midpoint or a double, with any
// exponents (the slow paths' subnormal and overflowing results too); and
// roots of m (m + 1), whose first digits leave the largest remainder.
TEST(SoftDouble, HardRoundingCasesMatchTheHost) {
  Checker c;
  test::HardRng g(20261218);
  const auto field = [&g]() { return static_cast<uint64_t>(1 + g.below(0x7fe)) << 52; };
  for (int i = 0; i < 200000; ++i) {
    uint64_t x, y;
    test::near_tie_product(g, x, y);
    c.check(Op::mul, field() | (x & test::kFraction), (g.next() & (1ull << 63)) | field() | (y & test::kFraction));
    test::near_midpoint_quotient(g, x, y);
    c.check(Op::div, field() | (x & test::kFraction), (g.next() & (1ull << 63)) | field() | (y & test::kFraction));
    c.check(Op::sqrt, test::double_of_root_significand(test::near_boundary_root(g), 2 + g.below(0x7fc)), 0);
  }
  // A few: an off-by-one there sends the estimate so far off that settling
  // it takes seconds a root.
  for (int i = 0; i < 4; ++i) c.check(Op::sqrt, test::double_of_root_significand(test::root_of_m_m1(g), 1023), 0);
}

TEST(SoftDouble, RandomOperandsMatchTheHost) {
  Checker c;
  test::Edges g(20261216);
  for (int i = 0; i < kSweep; ++i) {
    // Half the pairs from the edge-leaning generator, half plain random
    // values with nearby exponents (the common case of arithmetic).
    uint64_t a, b;
    if ((i & 1) != 0) {
      a = g.f64();
      b = g.f64(a);
    } else {
      a = (g.any() & ~(0x3ffull << 52)) | (0x200ull << 52);
      b = ((a & (0x7ffull << 52)) + ((g.any() % 121) << 52) - (60ull << 52)) | (g.any() & ~(0x7ffull << 52));
      a |= g.any() & (1ull << 63);
    }
    for (const Op op : kOps) c.check(op, a, b);
  }
}

// libgcc's contract: each comparison returns a value whose relation to 0 is
// the C relation it stands for, and makes that relation false when an
// operand is a NaN.
TEST(SoftDouble, ComparisonsKeepLibgccsContract) {
  const auto edges = edge_list();
  int failures = 0;
  for (const uint64_t a : edges) {
    for (const uint64_t b : edges) {
      const double x = value(a), y = value(b);
      const bool ok = (soft::eq(a, b) == 0) == (x == y) && (soft::ne(a, b) != 0) == (x != y) &&
                      (soft::lt(a, b) < 0) == (x < y) && (soft::le(a, b) <= 0) == (x <= y) &&
                      (soft::gt(a, b) > 0) == (x > y) && (soft::ge(a, b) >= 0) == (x >= y) &&
                      (soft::unordered(a, b) != 0) == (isnan(x) || isnan(y));
      if (!ok && ++failures <= 8) ADD_FAILURE() << std::hex << "compare 0x" << a << ", 0x" << b;
    }
  }
}

// To integers: trunc.w.d's result (2^31 - 1 when out of range), the FPU
// image's unsigned sequence, the host's 64-bit truncation in range; from
// integers: the host's conversions.
TEST(SoftDouble, ConversionsMatchTheHost) {
  test::Edges g(777);
  auto edges = edge_list();
  for (int i = 0; i < 200000; ++i) edges.push_back(i % 2 != 0 ? g.f64() : bits(static_cast<double>(static_cast<int64_t>(g.any()) >> (g.any() % 64)) * 0.75));
  int failures = 0;
  auto fail = [&](const char* what, uint64_t in, uint64_t got, uint64_t want) {
    if (++failures <= 8) ADD_FAILURE() << std::hex << what << "(0x" << in << "): got 0x" << got << ", want 0x" << want;
  };
  for (const uint64_t a : edges) {
    const double x = value(a);
    const auto want_si = static_cast<uint32_t>(test::to_int(x, kTowardZero).result);
    const uint32_t got_si = soft::to_i32(a);
    if (got_si != want_si) fail("__fixdfsi", a, got_si, want_si);
    // x >= 2^31 ? trunc.w.d(x - 2^31) | 2^31 : trunc.w.d(x)
    const uint32_t want_usi = x >= 2147483648.0
                                  ? static_cast<uint32_t>(test::to_int(x - 2147483648.0, kTowardZero).result) | 0x80000000u
                                  : want_si;
    if (soft::to_u32(a) != want_usi) fail("__fixunsdfsi", a, soft::to_u32(a), want_usi);
    if (fabs(x) < 9.2e18 && soft::to_i64(a) != static_cast<int64_t>(x)) {
      fail("__fixdfdi", a, static_cast<uint64_t>(soft::to_i64(a)), static_cast<uint64_t>(static_cast<int64_t>(x)));
    }
    if (x >= 0 && x < 1.8e19 && soft::to_u64(a) != static_cast<uint64_t>(x)) {
      fail("__fixunsdfdi", a, soft::to_u64(a), static_cast<uint64_t>(x));
    }
  }
  for (int i = 0; i < 1000000; ++i) {
    const uint64_t r = g.any() >> (g.any() % 64);
    const auto i32 = static_cast<int32_t>(i % 3 == 0 ? g.i32() : r);
    const auto i64 = static_cast<int64_t>(i % 2 != 0 ? r : 0 - r);
    const auto u32 = static_cast<uint32_t>(i32);
    const auto check = [&](const char* what, uint64_t in, uint64_t got, double want) {
      if (got != bits(want)) fail(what, in, got, bits(want));
    };
    check("__floatsidf", u32, soft::from_i32(i32), static_cast<double>(i32));
    check("__floatunsidf", u32, soft::from_u32(u32), static_cast<double>(u32));
    check("__floatdidf", static_cast<uint64_t>(i64), soft::from_i64(i64), static_cast<double>(i64));
    check("__floatundidf", r, soft::from_u64(r), static_cast<double>(r));
  }
}

// Out of range and at every bound, what softdouble.h promises: trunc.w.d's
// 2^31 - 1 for 32 bits (the unsigned one through gcc's sequence), the
// 64-bit ones saturating (NaN high, any negative value 0 unsigned).
TEST(SoftDouble, ConversionsAtTheBounds) {
  struct Case {
    uint64_t a;
    uint32_t i32, u32;
    uint64_t i64, u64;
  };
  constexpr uint64_t kMax = 0x7fffffffffffffff, kMin = 0x8000000000000000, kAll = ~0ull;
  const Case cases[] = {
      {0xc1e0000000000000, 0x80000000, 0x80000000, 0xffffffff80000000, 0},     // -2^31
      {0xc1e0000000100000, 0x80000000, 0x80000000, 0xffffffff80000000, 0},     // -2^31 - 1/2
      {0xc1e0000000200000, 0x7fffffff, 0x7fffffff, 0xffffffff7fffffff, 0},     // -2^31 - 1
      {0xc1f0000000000000, 0x7fffffff, 0x7fffffff, 0xffffffff00000000, 0},     // -2^32
      {0x41dfffffffc00000, 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff},   // 2^31 - 1
      {0x41e0000000000000, 0x7fffffff, 0x80000000, 0x80000000, 0x80000000},   // 2^31
      {0x41efffffffe00000, 0x7fffffff, 0xffffffff, 0xffffffff, 0xffffffff},   // 2^32 - 1
      {0x41f0000000000000, 0x7fffffff, 0xffffffff, 0x100000000, 0x100000000}, // 2^32
      {0x43dfffffffffffff, 0x7fffffff, 0xffffffff, 0x7ffffffffffffc00, 0x7ffffffffffffc00},  // 2^63 - 2^10
      {0x43e0000000000000, 0x7fffffff, 0xffffffff, kMax, kMin},                // 2^63
      {0xc3dfffffffffffff, 0x7fffffff, 0x7fffffff, 0x8000000000000400, 0},     // -(2^63 - 2^10)
      {0xc3e0000000000000, 0x7fffffff, 0x7fffffff, kMin, 0},                   // -2^63
      {0xc3e0000000000001, 0x7fffffff, 0x7fffffff, kMin, 0},                   // just below -2^63
      {0x43efffffffffffff, 0x7fffffff, 0xffffffff, kMax, 0xfffffffffffff800},  // 2^64 - 2^11
      {0x43f0000000000000, 0x7fffffff, 0xffffffff, kMax, kAll},                // 2^64
      {0xc3f0000000000000, 0x7fffffff, 0x7fffffff, kMin, 0},                   // -2^64
      {0x7ff0000000000000, 0x7fffffff, 0xffffffff, kMax, kAll},                // infinity
      {0xfff0000000000000, 0x7fffffff, 0x7fffffff, kMin, 0},                   // -infinity
      {0x7ff8000000000000, 0x7fffffff, 0x7fffffff, kMax, kAll},                // NaN
      {0xfff7ffffffffffff, 0x7fffffff, 0x7fffffff, kMax, kAll},                // -NaN
      {0xbfe0000000000000, 0, 0, 0, 0},                                        // -1/2
  };
  for (const Case& k : cases) {
    EXPECT_EQ(soft::to_i32(k.a), k.i32) << std::hex << "__fixdfsi(0x" << k.a << ")";
    EXPECT_EQ(soft::to_u32(k.a), k.u32) << std::hex << "__fixunsdfsi(0x" << k.a << ")";
    EXPECT_EQ(static_cast<uint64_t>(soft::to_i64(k.a)), k.i64) << std::hex << "__fixdfdi(0x" << k.a << ")";
    EXPECT_EQ(soft::to_u64(k.a), k.u64) << std::hex << "__fixunsdfdi(0x" << k.a << ")";
  }
}

TEST(SoftDouble, NegateFlipsTheSignBit) {
  for (const uint64_t a : edge_list()) EXPECT_EQ(soft::neg(a), a ^ (1ull << 63));
}

}  // namespace
}  // namespace kolu::fpu

// The software FPU's arithmetic against the host's FPU (x86-64 SSE, or any
// IEEE 754 FPU that detects tininess after rounding, as MIPS does): every
// operation over a cross product of edge operands and a seeded random
// sweep, in every rounding direction, with the exceptions each raises.
//
// NaNs are compared by rule, not by bits: the host encodes quiet and
// signalling NaNs the other way round and has its own default NaN.  Where an
// operand is a NaN (in the legacy encoding) the expected result and flags
// come from the rules of softfloat.h; where the host gives a NaN for numbers
// (an invalid operation) the expected result is the legacy default NaN with
// the host's flags.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "platform/mips/fpu/softfloat.h"
#include "tests/fpu/edge.h"
#include "tests/fpu/hard_cases.h"
#include "tests/fpu/host_reference.h"

namespace kolu::fpu {
namespace {

using test::D;
using test::Expected;
using test::legacy_result;
using test::nan_operands;
using test::on_host;
using test::S;

constexpr int kSweep = 40000;  // random cases per operation

template <class T>
typename T::F value(typename T::U u) {
  typename T::F f;
  memcpy(&f, &u, sizeof f);
  return f;
}
template <class T>
typename T::U bits(typename T::F f) {
  typename T::U u;
  memcpy(&u, &f, sizeof u);
  return u;
}

// Compares one result with what the host (or the rule) says; stops
// reporting after a few failures so that a broken operation stays readable.
class Checker {
 public:
  void check(const char* op, uint64_t a, uint64_t b, uint32_t rm, uint64_t got, uint32_t got_flags, const Expected& want) {
    if (got == want.result && got_flags == want.flags) return;
    if (++failures_ > 8) return;
    ADD_FAILURE() << std::hex << op << "(0x" << a << ", 0x" << b << ") rounding " << rm << ": got 0x" << got
                  << " flags 0x" << got_flags << ", want 0x" << want.result << " flags 0x" << want.flags;
  }

 private:
  int failures_ = 0;
};

enum class Op { add, sub, mul, div };

template <class T>
typename T::F host_op(Op op, typename T::F x, typename T::F y) {
  switch (op) {
    case Op::add: return x + y;
    case Op::sub: return x - y;
    case Op::mul: return x * y;
    default: return x / y;
  }
}

template <class T>
typename T::U soft_op(Op op, typename T::U a, typename T::U b, Env& env) {
  if constexpr (sizeof(typename T::U) == 8) {
    switch (op) {
      case Op::add: return add64(a, b, env);
      case Op::sub: return sub64(a, b, env);
      case Op::mul: return mul64(a, b, env);
      default: return div64(a, b, env);
    }
  } else {
    switch (op) {
      case Op::add: return add32(a, b, env);
      case Op::sub: return sub32(a, b, env);
      case Op::mul: return mul32(a, b, env);
      default: return div32(a, b, env);
    }
  }
}

template <class T>
void check_binary(Checker& c, Op op, typename T::U a, typename T::U b, uint32_t rm) {
  Env env{rm, 0};
  const typename T::U got = soft_op<T>(op, a, b, env);
  Expected want;
  if (!nan_operands<T>(a, b, want)) {
    volatile typename T::F x = value<T>(a), y = value<T>(b), r;
    want.flags = on_host(rm, [&] { r = host_op<T>(op, x, y); });
    want.result = legacy_result<T>(bits<T>(r));
  }
  c.check(op == Op::add ? "add" : op == Op::sub ? "sub" : op == Op::mul ? "mul" : "div", a, b, rm, got, env.raised, want);
}

template <class T>
void check_sqrt(Checker& c, typename T::U a, uint32_t rm) {
  Env env{rm, 0};
  typename T::U got;
  if constexpr (sizeof(typename T::U) == 8) {
    got = sqrt64(a, env);
  } else {
    got = sqrt32(a, env);
  }
  Expected want;
  if (!nan_operands<T>(a, a, want)) {
    volatile typename T::F x = value<T>(a), r;
    want.flags = on_host(rm, [&] { r = sqrt(x); });
    want.result = legacy_result<T>(bits<T>(r));
  }
  c.check("sqrt", a, 0, rm, got, env.raised, want);
}

template <class T>
void check_compare(Checker& c, typename T::U a, typename T::U b) {
  for (const bool signaling : {false, true}) {
    Env env{kToNearest, 0};
    const uint32_t got = sizeof(typename T::U) == 8 ? compare64(a, b, signaling, env)
                                                    : compare32(static_cast<uint32_t>(a), static_cast<uint32_t>(b), signaling, env);
    Expected want{0, 0};
    if (T::nan(a) || T::nan(b)) {
      want = {kUnordered, signaling || T::snan(a) || T::snan(b) ? kInvalid : 0u};
    } else {
      const typename T::F x = value<T>(a), y = value<T>(b);
      want.result = x < y ? kLess : x == y ? kEqual : 0;
    }
    c.check(signaling ? "compare (signalling)" : "compare", a, b, 0, got, env.raised, want);
  }
}

// To a 32-bit integer in each direction.
template <class T>
void check_to_int(Checker& c, typename T::U a) {
  for (uint32_t dir = 0; dir < 4; ++dir) {
    Env env{kToNearest, 0};
    const uint32_t got = sizeof(typename T::U) == 8 ? f64_to_i32(a, dir, env) : f32_to_i32(static_cast<uint32_t>(a), dir, env);
    c.check("to int", a, dir, 0, got, env.raised, test::to_int(value<T>(a), dir));
  }
}

// Between the formats: a quiet NaN keeps its sign and the top of its
// fraction (the default NaN if nothing of it is left).
void check_narrow(Checker& c, uint64_t a, uint32_t rm) {
  Env env{rm, 0};
  const uint32_t got = f64_to_f32(a, env);
  Expected want;
  if (is_nan64(a)) {
    const auto frac = static_cast<uint32_t>((a & 0x000fffffffffffff) >> 29);
    want = is_snan64(a) ? Expected{kDefaultNan32, kInvalid}
                        : Expected{frac == 0 ? kDefaultNan32 : static_cast<uint32_t>(a >> 32 & 0x80000000u) | 0x7f800000u | frac, 0};
  } else {
    volatile double x = value<D>(a);
    volatile float r;
    want.flags = on_host(rm, [&] { r = static_cast<float>(x); });
    want.result = bits<S>(r);
  }
  c.check("cvt.s.d", a, 0, rm, got, env.raised, want);
}

void check_widen(Checker& c, uint32_t a) {
  Env env{kToNearest, 0};
  const uint64_t got = f32_to_f64(a, env);
  Expected want;
  if (is_nan32(a)) {
    want = is_snan32(a) ? Expected{kDefaultNan64, kInvalid}
                        : Expected{(static_cast<uint64_t>(a & 0x80000000u) << 32) | 0x7ff0000000000000 |
                                       (static_cast<uint64_t>(a & 0x7fffff) << 29),
                                   0};
  } else {
    volatile float x = value<S>(a);
    volatile double r;
    want.flags = on_host(kToNearest, [&] { r = x; });
    want.result = bits<D>(r);
  }
  c.check("cvt.d.s", a, 0, 0, got, env.raised, want);
}

void check_from_int(Checker& c, uint32_t a, uint32_t rm) {
  Env e64{rm, 0}, e32{rm, 0};
  const uint64_t got64 = i32_to_f64(a, e64);
  const uint32_t got32 = i32_to_f32(a, e32);
  volatile int32_t i = static_cast<int32_t>(a);
  volatile double d;
  volatile float f;
  const uint32_t flags64 = on_host(rm, [&] { d = i; });
  const uint32_t flags32 = on_host(rm, [&] { f = static_cast<float>(i); });
  c.check("cvt.d.w", a, 0, rm, got64, e64.raised, {bits<D>(d), flags64});
  c.check("cvt.s.w", a, 0, rm, got32, e32.raised, {bits<S>(f), flags32});
}

// Edge values of a format, from the generator and a few by hand.
std::vector<uint64_t> edge_list64() { return test::edge_list64(7, 64); }

std::vector<uint32_t> edge_list32() {
  std::vector<uint32_t> v = {0, 0x80000000, 1, 0x007fffff, 0x00800000, 0x3f800000, 0x3f800001, 0x3f7fffff,
                             0x7f7fffff, 0x7f800000, 0xff800000, kDefaultNan32, 0x7f800001, 0x7fc00000,
                             0x4effffff, 0xcf000000, 0x3f000000};
  test::Edges g(8);
  while (v.size() < 64) v.push_back(g.f32(v.back()));
  return v;
}

TEST(SoftFloat, ArithmeticOnEdgeOperandsMatchesTheHost) {
  Checker c;
  const auto e64 = edge_list64();
  const auto e32 = edge_list32();
  for (uint32_t rm = 0; rm < 4; ++rm) {
    for (const Op op : {Op::add, Op::sub, Op::mul, Op::div}) {
      for (const uint64_t a : e64)
        for (const uint64_t b : e64) check_binary<D>(c, op, a, b, rm);
      for (const uint32_t a : e32)
        for (const uint32_t b : e32) check_binary<S>(c, op, a, b, rm);
    }
    for (const uint64_t a : e64) check_sqrt<D>(c, a, rm);
    for (const uint32_t a : e32) check_sqrt<S>(c, a, rm);
  }
}

TEST(SoftFloat, RandomArithmeticMatchesTheHost) {
  Checker c;
  test::Edges g(20240601);
  for (int i = 0; i < kSweep; ++i) {
    const auto rm = static_cast<uint32_t>(g.any() % 4);
    const uint64_t a = g.f64(), b = g.f64(a);
    const uint32_t x = g.f32(), y = g.f32(x);
    for (const Op op : {Op::add, Op::sub, Op::mul, Op::div}) {
      check_binary<D>(c, op, a, b, rm);
      check_binary<S>(c, op, x, y, rm);
    }
    check_sqrt<D>(c, a, rm);
    check_sqrt<S>(c, x, rm);
  }
}

// Doubles on or next to a rounding boundary (tests/fpu/hard_cases.h), in
// every direction: products a tie or exact give or take a little,
// quotients and roots next to a midpoint or a double, and a few roots of
// m (m + 1), whose first digits leave the largest remainder (the kernel
// that the software doubles share).
TEST(SoftFloat, HardRoundingCasesMatchTheHost) {
  Checker c;
  test::HardRng g(20261218);
  const auto field = [&g]() { return static_cast<uint64_t>(1 + g.below(0x7fe)) << 52; };
  for (int i = 0; i < 40000; ++i) {
    const auto rm = static_cast<uint32_t>(i % 4);
    uint64_t x, y;
    test::near_tie_product(g, x, y);
    check_binary<D>(c, Op::mul, field() | (x & test::kFraction), field() | (y & test::kFraction), rm);
    test::near_midpoint_quotient(g, x, y);
    check_binary<D>(c, Op::div, field() | (x & test::kFraction), field() | (y & test::kFraction), rm);
    check_sqrt<D>(c, test::double_of_root_significand(test::near_boundary_root(g), 2 + g.below(0x7fc)), rm);
    if (i < 4) check_sqrt<D>(c, test::double_of_root_significand(test::root_of_m_m1(g), 1023), rm);
  }
}

TEST(SoftFloat, ComparesMatchTheHost) {
  Checker c;
  const auto e64 = edge_list64();
  const auto e32 = edge_list32();
  for (const uint64_t a : e64)
    for (const uint64_t b : e64) check_compare<D>(c, a, b);
  for (const uint32_t a : e32)
    for (const uint32_t b : e32) check_compare<S>(c, a, b);
  test::Edges g(99);
  for (int i = 0; i < kSweep; ++i) {
    const uint64_t a = g.f64();
    check_compare<D>(c, a, g.f64(a));
    const uint32_t x = g.f32();
    check_compare<S>(c, x, g.f32(x));
  }
}

TEST(SoftFloat, ConversionsMatchTheHost) {
  Checker c;
  test::Edges g(31337);
  for (const uint64_t a : edge_list64()) {
    check_to_int<D>(c, a);
    for (uint32_t rm = 0; rm < 4; ++rm) check_narrow(c, a, rm);
  }
  for (const uint32_t a : edge_list32()) {
    check_to_int<S>(c, a);
    check_widen(c, a);
  }
  for (int i = 0; i < kSweep; ++i) {
    const auto rm = static_cast<uint32_t>(g.any() % 4);
    check_to_int<D>(c, g.f64());
    check_to_int<S>(c, g.f32());
    check_narrow(c, g.f64(), rm);
    check_widen(c, g.f32());
    check_from_int(c, g.i32(), rm);
  }
}

// Cases whose answer is MIPS's own, written out.
TEST(SoftFloat, MipsRules) {
  Env env{kToNearest, 0};
  // A quiet NaN (fraction top bit clear) passes on, fs before ft.
  EXPECT_EQ(add64(0x7ff0000000000123, 0x7ff4000000000000, env), 0x7ff0000000000123u);
  EXPECT_EQ(env.raised, 0u);
  // A signalling one gives the default NaN and Invalid, wherever it is.
  EXPECT_EQ(mul64(0x7ff0000000000123, 0x7ff8000000000000, env), kDefaultNan64);
  EXPECT_EQ(env.raised, kInvalid);
  env.raised = 0;
  EXPECT_EQ(sqrt32(0xbf800000, env), kDefaultNan32);  // sqrt(-1)
  EXPECT_EQ(env.raised, kInvalid);
  env.raised = 0;
  // Out of range: 2^31 - 1 whatever the sign, Invalid alone.
  EXPECT_EQ(f64_to_i32(0xc1e0000000200000, kTowardZero, env), kInvalidInt);  // -2^31 - 1
  EXPECT_EQ(env.raised, kInvalid);
  env.raised = 0;
  EXPECT_EQ(f64_to_i32(0xc1e00000001fffff, kTowardZero, env), 0x80000000u);  // truncates to -2^31
  EXPECT_EQ(env.raised, kInexact);
  env.raised = 0;
  // Tininess after rounding: (1 + 2^-52) * (2^-1022 - 2^-1074) is
  // 2^-1022 * (1 - 2^-104), which rounds up to 2^-1022 at full precision:
  // inexact, but not an underflow.
  EXPECT_EQ(mul64(0x3ff0000000000001, 0x000fffffffffffff, env), 0x0010000000000000u);
  EXPECT_EQ(env.raised, kInexact);
  env.raised = 0;
  // x - x is +0, but -0 when rounding down.
  EXPECT_EQ(sub64(0x3ff0000000000000, 0x3ff0000000000000, env), 0u);
  env.rounding = kDownward;
  EXPECT_EQ(sub64(0x3ff0000000000000, 0x3ff0000000000000, env), 1ull << 63);
}

}  // namespace
}  // namespace kolu::fpu

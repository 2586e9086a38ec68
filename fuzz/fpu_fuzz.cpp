// The board monitor's software FPU (platform/mips/fpu/softfloat.h) and the
// integer-only image's software doubles (softdouble.h) against the host's
// FPU: one operation, its operands and the rounding direction from the
// input (the software doubles round to nearest only).  Results and exceptions must agree bit for bit, except
// where an operand is a NaN (compared by the legacy-NaN rule: the host
// encodes NaNs the other way round) or the host makes one (the legacy
// default NaN expected instead).
#include <fuzzer/FuzzedDataProvider.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/mips/fpu/softdouble.h"
#include "platform/mips/fpu/softfloat.h"
#include "tests/fpu/host_reference.h"

namespace {

using namespace kolu::fpu;
using test::D;

[[noreturn]] void finding(int op, uint64_t a, uint64_t b, uint32_t rm, uint64_t got, uint32_t got_flags, uint64_t want,
                          uint32_t want_flags) {
  fprintf(stderr, "op %d (0x%llx, 0x%llx) rounding %u: got 0x%llx flags 0x%x, want 0x%llx flags 0x%x\n", op,
          static_cast<unsigned long long>(a), static_cast<unsigned long long>(b), rm, static_cast<unsigned long long>(got),
          got_flags, static_cast<unsigned long long>(want), want_flags);
  abort();
}

double d(uint64_t u) { return test::as_double(u); }
uint64_t bits(double v) { return test::bits_of(v); }

// What one binary64 operation gives on the host (0 add, 1 sub, 2 mul, 3 div,
// 4 sqrt), in direction rm: the result and flags, or the NaN rule's.
test::Expected expected64(int op, uint64_t a, uint64_t b, uint32_t rm) {
  test::Expected want;
  if (test::nan_operands<D>(a, op == 4 ? a : b, want)) return want;
  volatile double x = d(a), y = d(b), r;
  want.flags = test::on_host(rm, [&] {
    switch (op) {
      case 0: r = x + y; break;
      case 1: r = x - y; break;
      case 2: r = x * y; break;
      case 3: r = x / y; break;
      default: r = sqrt(x); break;
    }
  });
  want.result = test::legacy_result<D>(bits(r));
  return want;
}

void check64(int op, uint64_t a, uint64_t b, uint32_t rm) {
  Env env{rm, 0};
  const uint64_t got = op == 0 ? add64(a, b, env) : op == 1 ? sub64(a, b, env) : op == 2 ? mul64(a, b, env)
                                                  : op == 3 ? div64(a, b, env) : sqrt64(a, env);
  const test::Expected want = expected64(op, a, b, rm);
  if (got != want.result || env.raised != want.flags) finding(op, a, b, rm, got, env.raised, want.result, want.flags);
}

// To a 32-bit integer in direction rm (op 5), and narrowing to binary32
// (op 6).
void check_conversions(uint64_t a, uint32_t rm) {
  Env env{rm, 0};
  const uint32_t got = f64_to_i32(a, rm, env);
  const test::Expected want = test::to_int(d(a), rm);
  if (got != want.result || env.raised != want.flags) finding(5, a, 0, rm, got, env.raised, want.result, want.flags);
  if (is_nan64(a)) return;  // tests/fpu covers NaNs across formats
  Env env32{rm, 0};
  const uint32_t got32 = f64_to_f32(a, env32);
  volatile double x = d(a);
  volatile float f;
  const uint32_t flags32 = test::on_host(rm, [&] { f = static_cast<float>(x); });
  uint32_t want32;
  memcpy(&want32, const_cast<const float*>(&f), sizeof want32);
  if (got32 != want32 || env32.raised != flags32) finding(6, a, 0, rm, got32, env32.raised, want32, flags32);
}

// The software doubles: the same operation rounded to nearest (ops 7..11
// in the findings).
void check_soft(int op, uint64_t a, uint64_t b) {
  const uint64_t got = op == 0 ? soft::add(a, b) : op == 1 ? soft::sub(a, b) : op == 2 ? soft::mul(a, b)
                                                 : op == 3 ? soft::div(a, b) : soft::sqrt(a);
  const uint64_t want = expected64(op, a, b, kToNearest).result;
  if (got != want) finding(7 + op, a, b, kToNearest, got, 0, want, 0);
}

// The software doubles' comparisons and conversions against the host.
void check_soft_rest(uint64_t a, uint64_t b) {
  const double x = d(a), y = d(b);
  const bool compares_ok = (soft::lt(a, b) < 0) == (x < y) && (soft::le(a, b) <= 0) == (x <= y) &&
                           (soft::gt(a, b) > 0) == (x > y) && (soft::ge(a, b) >= 0) == (x >= y) &&
                           (soft::eq(a, b) == 0) == (x == y) && (soft::unordered(a, b) != 0) == (x != x || y != y);
  if (!compares_ok) finding(12, a, b, kToNearest, 0, 0, 0, 0);
  const uint32_t got_int = soft::to_i32(a), want_int = static_cast<uint32_t>(test::to_int(x, kTowardZero).result);
  if (got_int != want_int) finding(13, a, 0, kTowardZero, got_int, 0, want_int, 0);
  const auto i = static_cast<int64_t>(b);
  if (soft::from_i64(i) != bits(static_cast<double>(i))) finding(14, b, 0, kToNearest, soft::from_i64(i), 0, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int op = in.ConsumeIntegralInRange(0, 5);
  const auto rm = in.ConsumeIntegralInRange<uint32_t>(0, 3);
  const uint64_t a = in.ConsumeIntegral<uint64_t>(), b = in.ConsumeIntegral<uint64_t>();
  if (op == 5) {
    check_conversions(a, rm);
    check_soft_rest(a, b);
  } else {
    check64(op, a, b, rm);
    check_soft(op, a, b);
  }
  return 0;
}

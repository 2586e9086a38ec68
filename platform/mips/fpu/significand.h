// Significand kernels of division and square root, shared by the software
// doubles (softdouble.cpp) and the trap-and-emulate FPU (softfloat.cpp):
// estimates from divu and multu (a few instructions on MIPS32, where a
// bit-by-bit loop costs hundreds), made exact by the remainder, so that the
// result, its last bits and its sticky bit are right whatever the estimate's
// error.  Inline: each user gets them without a call.
//
//   quotient(a, b): for b in [2^52, 2^53) and a in [b, 2b), floor(a * 2^54 / b)
//     (in [2^54, 2^55)) shifted left by 8, its bit 0 set when the division
//     left a remainder;
//   root(a): for a in [2^52, 2^54), floor(sqrt(a * 2^56)) (in [2^54, 2^55))
//     shifted left by 8, bit 0 set when the root is not exact.
// Both results have their leading one at bit 62, ready for rounding.
#pragma once

#include <stdint.h>

namespace kolu::fpu::kernel {

// floor(sqrt(n)) of a 64-bit value, at compile time (for the seed table).
constexpr uint64_t isqrt(uint64_t n) {
  uint64_t r = n, next = (n + 1) / 2;
  while (next < r) {
    r = next;
    next = (r + n / r) / 2;
  }
  return r;
}

// 1 / sqrt(m) for m = (i + 64) / 64 in [1, 4), at the middle of each of the
// 192 steps of 1/64, as its top 16 bits in units of 2^-31.
struct SeedTable {
  uint16_t v[192];
  constexpr SeedTable() : v() {
    for (int i = 0; i < 192; ++i) {
      // 2^31 / sqrt((i + 64.5) / 64) = 2^35 / sqrt(4 * (i + 64) + 2)
      v[i] = static_cast<uint16_t>((isqrt((1ull << 62) / (4 * (i + 64) + 2)) << 4) >> 16);
    }
  }
};
inline constexpr SeedTable kRsqrtSeed;

// One Newton step for y = 1 / sqrt(m): y (3 - m y^2) / 2, with m in units
// of 2^-30 and y in units of 2^-31; never above the true value.
inline uint32_t rsqrt_step(uint32_t m, uint32_t y) {
  const auto y2 = static_cast<uint32_t>((static_cast<uint64_t>(y) * y) >> 32);  // y^2, units 2^-30
  const auto t = static_cast<uint32_t>((static_cast<uint64_t>(m) * y2) >> 32);   // m y^2, units 2^-28
  return static_cast<uint32_t>((static_cast<uint64_t>(y) * ((3u << 28) - t)) >> 29);
}

// Makes q and r = n - q d exact: 0 <= r < d, for a q that was off by a few.
template <class Q>
inline void settle_quotient(Q& q, int64_t& r, uint64_t d) {
  while (r < 0) {
    q -= 1;
    r += static_cast<int64_t>(d);
  }
  while (static_cast<uint64_t>(r) >= d) {
    q += 1;
    r -= static_cast<int64_t>(d);
  }
}

// Makes q and r = n - q^2 exact: 0 <= r <= 2q, for a q that was off by a few.
template <class Q>
inline void settle_root(Q& q, int64_t& r) {
  while (r < 0) {
    r += static_cast<int64_t>(2 * static_cast<uint64_t>(q) - 1);
    q -= 1;
  }
  while (static_cast<uint64_t>(r) > 2 * static_cast<uint64_t>(q)) {
    q += 1;
    r -= static_cast<int64_t>(2 * static_cast<uint64_t>(q) - 1);
  }
}

__attribute__((always_inline)) inline uint64_t quotient(uint64_t a, uint64_t b) {
  // y ~ 2^62 / b32 in (2^30, 2^31], b32 the top 32 bits of b: a 16-bit
  // estimate from divu, then one Newton step y + y (2^62 - b32 y) / 2^62.
  const auto b32 = static_cast<uint32_t>(b >> 21);
  uint32_t y = (0xffffffffu / ((b32 >> 16) + 1)) << 14;
  const uint64_t err = (1ull << 62) - static_cast<uint64_t>(b32) * y;
  y += static_cast<uint32_t>((static_cast<uint64_t>(y) * static_cast<uint32_t>(err >> 30)) >> 32);
  // Two digits of 27 quotient bits, each estimated from the top of the
  // partial remainder times y, then made exact by the remainder itself:
  // the remainders are small, so they come out right modulo 2^64.
  auto q1 = static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(a >> 22)) * y) >> 34);  // ~ a 2^27 / b
  auto r = static_cast<int64_t>((a << 27) - static_cast<uint64_t>(q1) * b);
  settle_quotient(q1, r, b);
  const auto q2 = static_cast<uint32_t>((static_cast<uint64_t>(static_cast<uint32_t>(static_cast<uint64_t>(r) >> 21)) * y) >> 35);
  uint64_t q = (static_cast<uint64_t>(q1) << 27) + q2;
  r = static_cast<int64_t>((static_cast<uint64_t>(r) << 27) - static_cast<uint64_t>(q2) * b);
  settle_quotient(q, r, b);
  return (q << 8) | (r != 0 ? 1 : 0);
}

__attribute__((always_inline)) inline uint64_t root(uint64_t a) {
  // m = a / 2^52 in [1, 4), as its top 32 bits (units of 2^-30), and
  // y ~ 1 / sqrt(m) (units of 2^-31) from the table and two Newton steps.
  const auto m = static_cast<uint32_t>(a >> 22);
  uint32_t y = static_cast<uint32_t>(kRsqrtSeed.v[(m >> 24) - 64]) << 16;
  y = rsqrt_step(m, y);
  y = rsqrt_step(m, y);
  // q1 = floor(sqrt(a * 4)) (28 bits) as m * y, made exact by its remainder.
  auto q1 = static_cast<uint32_t>((static_cast<uint64_t>(m) * y) >> 34);
  auto r = static_cast<int64_t>((a << 2) - static_cast<uint64_t>(q1) * q1);
  settle_root(q1, r);
  // The next 27 bits: the remainder over the root's derivative, r / (2 q1)
  // = r y / 2 in these units; then the exact remainder a * 2^56 - q^2,
  // small enough to come out right modulo 2^64.
  uint64_t q = (static_cast<uint64_t>(q1) << 27) + ((static_cast<uint64_t>(static_cast<uint32_t>(r)) * y) >> 32);
  r = static_cast<int64_t>((a << 56) - q * q);
  settle_root(q, r);
  return (q << 8) | (r != 0 ? 1 : 0);
}

}  // namespace kolu::fpu::kernel

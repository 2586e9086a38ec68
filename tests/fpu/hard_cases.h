// Operands whose exact result lies as close as one likes to a rounding
// boundary: products whose dropped bits are a half (a tie) or nothing (an
// exact product) give or take a small offset, quotients and square roots
// within a small offset of a midpoint between two doubles or of a double.
// Random operands meet such results about once in a million or less, so
// the paths that decide them (a sticky bit, a midpoint check) need these.
// Built by number theory modulo powers of two (odd numbers are invertible
// there, and numbers of the form 8j + 1 have square roots), so each case
// is exact by construction.  Freestanding (64-bit integers only): the
// host tests and the MIPS sweep (tests/int/softdouble_sweep.cpp) share it.
#pragma once

#include <stdint.h>

namespace kolu::fpu::test {

inline constexpr uint64_t kHidden = 1ull << 52;       // a significand's leading one
inline constexpr uint64_t kFraction = kHidden - 1;    // its stored bits

// xorshift64*: the same cases on every machine.
class HardRng {
 public:
  explicit HardRng(uint64_t seed) : s_(seed | 1) {}
  uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545f4914f6cdd1dull;
  }
  // 0..n-1 (n below 2^32; 32-bit arithmetic, no 64-bit division on MIPS32).
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() >> 32) % n; }
  // A significand in [2^52, 2^53).
  uint64_t significand() { return kHidden | (next() & kFraction); }
  // A signed offset of 0 to 50 random bits: from 0 (the boundary itself)
  // to far enough that an estimate's error no longer reaches it.
  int64_t offset() {
    const uint32_t n = below(51);
    const uint64_t m = n == 0 ? 0 : next() >> (64 - n);
    return below(2) == 0 ? static_cast<int64_t>(m) : -static_cast<int64_t>(m);
  }

 private:
  uint64_t s_;
};

// x y as 128 bits, from 32-bit halves (no 128-bit type on MIPS32).
struct Wide {
  uint64_t hi, lo;
};
inline Wide wide_product(uint64_t x, uint64_t y) {
  const uint64_t xl = x & 0xffffffffu, xh = x >> 32, yl = y & 0xffffffffu, yh = y >> 32;
  const uint64_t ll = xl * yl, lh = xl * yh, hl = xh * yl;
  const uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  return {xh * yh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xffffffffu)};
}
// (w - r) >> k for a small signed r and 0 < k < 64.
inline uint64_t wide_shift(Wide w, int64_t r, int k) {
  const uint64_t lo = w.lo - static_cast<uint64_t>(r);
  uint64_t hi = w.hi;
  if (r > 0 && lo > w.lo) hi -= 1;  // borrow
  if (r < 0 && lo < w.lo) hi += 1;  // carry
  return (hi << (64 - k)) | (lo >> k);
}

// 1 / x modulo 2^64 for odd x (Newton's step doubles the bits, from 3).
inline uint64_t inverse_odd(uint64_t x) {
  uint64_t y = x;
  for (int i = 0; i < 5; ++i) y *= 2 - x * y;
  return y;
}

// An odd x with x^2 = v modulo 2^n, for v = 1 modulo 8 and n up to 64: bit
// by bit, each step fixing the next bit of the square.
inline uint64_t root_mod(uint64_t v, int n) {
  uint64_t x = 1;
  for (int i = 3; i < n; ++i) {
    if (((x * x - v) >> i) & 1) x += 1ull << (i - 1);
  }
  return x;
}

// Significands x, y whose product's dropped bits (52 of them below 2^105,
// 53 from there) are a half or nothing, give or take an offset: x y = T
// modulo 2^k with T near 2^(k-1) or near 0, x odd.  (When the product
// lands in the other binade the case is still a valid one.)
inline void near_tie_product(HardRng& g, uint64_t& x, uint64_t& y) {
  for (;;) {
    x = g.significand() | 1;
    const int k = 52 + static_cast<int>(g.below(2));
    const uint64_t near = g.below(4) == 0 ? 0 : 1ull << (k - 1);
    y = ((near + static_cast<uint64_t>(g.offset())) * inverse_odd(x)) & ((1ull << k) - 1);
    if (k == 52) y |= kHidden;
    if (y >= kHidden) return;
  }
}

// Significands a, b whose quotient is a midpoint less an offset: a 2^k =
// t b - r with t odd in [2^53, 2^54), so a / b = (t - r / b) / 2^k; k = 53
// for a quotient in [1, 2), 54 below.
inline void near_midpoint_quotient(HardRng& g, uint64_t& a, uint64_t& b) {
  for (;;) {
    const int k = 53 + static_cast<int>(g.below(2));
    const uint64_t t = (1ull << 53) | (g.next() >> 11) | 1;
    const int64_t r = g.offset();
    b = (static_cast<uint64_t>(r) * inverse_odd(t)) & ((1ull << k) - 1);
    if (b < kHidden || b >= 2 * kHidden) continue;
    a = wide_shift(wide_product(t, b), r, k);
    if (a >= kHidden && a < 2 * kHidden) return;
  }
}

// Significands a, b with an exact quotient: b with w low bits clear times
// an odd q of up to w bits, normalised (a / b = q 2^-k, no sticky bit).
inline void exact_quotient(HardRng& g, uint64_t& a, uint64_t& b) {
  const uint32_t w = 1 + g.below(26);
  b = g.significand() & ~((1ull << w) - 1);
  const uint64_t q = (g.next() >> (64 - w)) | 1, p = (b >> w) * q;  // below 2^53
  a = p << (__builtin_clzll(p) - 11);
}

// A significand m in [2^52, 2^54), even from 2^53, that is a square r^2:
// an exact root.
inline uint64_t exact_root(HardRng& g) {
  uint64_t r = (1ull << 26) | (g.next() >> 38);
  if (r * r >= 2 * kHidden) r &= ~1ull;
  return r * r;
}

// An even significand m in [2^52, 2^54) whose root sqrt(m 2^52) is a
// midpoint or a double give or take a small offset: m 2^54 = t^2 - v with
// t odd in [2^53, 2^54), or m 2^52 = s^2 - v with s in [2^52, 2^53), for
// v = 8j + 1 (j the offset); the square's congruence one bit further keeps
// m even.  m below 2^53 is the significand of an even power of two, m / 2
// that of an odd one (see double_of_root_significand).
inline uint64_t near_boundary_root(HardRng& g) {
  for (;;) {
    const int64_t v = static_cast<int64_t>(static_cast<uint64_t>(g.offset()) << 3) + 1;
    const bool midpoint = g.below(2) == 0;
    const int shift = midpoint ? 54 : 52;
    const uint64_t u = root_mod(static_cast<uint64_t>(v), shift + 1) & ((1ull << shift) - 1);
    uint64_t t;
    if (midpoint) {
      t = u >= (1ull << 53) ? u : (1ull << 54) - u;
    } else {
      t = kHidden + (g.below(2) == 0 ? u : kHidden - u);
    }
    const uint64_t m = wide_shift(wide_product(t, t), v, shift);
    if (m >= kHidden && m < 4 * kHidden) return m;
  }
}

// m (m + 1) for m in [2^26, 2^27): the root's first 28 bits meet the
// largest remainder a root of that size can leave (4m = 2 (2m)), where an
// off-by-one bound sends the estimate far off.
inline uint64_t root_of_m_m1(HardRng& g) {
  const uint64_t m = (1ull << 26) + (g.next() >> 38);
  return m * (m + 1);
}

// The positive double whose root has the significand sqrt(m 2^52), m from
// above, with an exponent field next to e (2..0x7fd): an odd field (an even
// power of two) for m below 2^53, else an even one with m / 2 (m is even).
inline uint64_t double_of_root_significand(uint64_t m, uint32_t e) {
  if (m >= 2 * kHidden) return (static_cast<uint64_t>((e | 1) - 1) << 52) | ((m >> 1) & kFraction);
  return (static_cast<uint64_t>(e | 1) << 52) | (m & kFraction);
}

}  // namespace kolu::fpu::test

// Operands for the software FPU's tests: bit patterns that lean to the
// edges of each format (zeros, subnormals, the smallest and largest
// normals, infinities, quiet and signalling NaNs in the legacy encoding,
// halves and integers, values near another one), from a seeded generator.
#pragma once

#include <stdint.h>

#include <random>
#include <vector>

namespace kolu::fpu::test {

class Edges {
 public:
  explicit Edges(uint64_t seed) : rng_(seed) {}

  uint64_t any() { return rng_(); }

  uint64_t f64(uint64_t near = 0) {
    const uint64_t r = rng_(), sign = r & (1ull << 63), frac = rng_() & 0x000fffffffffffff;
    switch (rng_() % 13) {
      case 0: return sign;
      case 1: return sign | 0x7ff0000000000000;
      case 2: return sign | 0x7ff0000000000000 | (frac >> (1 + rng_() % 51)) | 1;  // quiet NaN
      case 3: return sign | 0x7ff8000000000000 | frac;                             // signalling NaN
      case 4: return sign | (frac >> (rng_() % 52));                               // subnormal
      case 5: return sign | (0x0010000000000000 + rng_() % 5 - 2);
      case 6: return sign | (0x7fefffffffffffff - rng_() % 3);
      case 7: return sign | ((1023 - 8 + rng_() % 16) << 52) | frac;
      case 8: return (near & 0xfff0000000000000) + ((rng_() % 5) << 52) - (2ull << 52) + frac;
      case 9: return sign | ((1023 + 28 + rng_() % 5) << 52) | (frac & ~0xffffffull);
      case 10: return sign | ((1023 + rng_() % 30) << 52) | (frac & (0xfull << 44));
      case 11: return sign | ((rng_() % 60) << 52) | frac;
      default: return r;
    }
  }

  uint32_t f32(uint32_t near = 0) {
    const auto r = static_cast<uint32_t>(rng_()), sign = r & 0x80000000u;
    const auto frac = static_cast<uint32_t>(rng_()) & 0x7fffff;
    switch (rng_() % 13) {
      case 0: return sign;
      case 1: return sign | 0x7f800000;
      case 2: return sign | 0x7f800000 | (frac >> (1 + rng_() % 22)) | 1;
      case 3: return sign | 0x7fc00000 | frac;
      case 4: return sign | (frac >> (rng_() % 23));
      case 5: return sign | static_cast<uint32_t>(0x00800000 + rng_() % 5 - 2);
      case 6: return sign | static_cast<uint32_t>(0x7f7fffff - rng_() % 3);
      case 7: return sign | static_cast<uint32_t>((127 - 8 + rng_() % 16) << 23) | frac;
      case 8: return (near & 0xff800000) + static_cast<uint32_t>((rng_() % 5) << 23) - (2u << 23) + frac;
      case 9: return sign | static_cast<uint32_t>((127 + 28 + rng_() % 5) << 23) | (frac & ~0xffu);
      case 10: return sign | static_cast<uint32_t>((127 + rng_() % 30) << 23) | (frac & 0x780000);
      case 11: return sign | static_cast<uint32_t>((rng_() % 30) << 23) | frac;
      default: return r;
    }
  }

  uint32_t i32() {
    const auto r = static_cast<uint32_t>(rng_());
    switch (rng_() % 4) {
      case 0: return 0x80000000u - static_cast<uint32_t>(rng_() % 3);
      case 1: return static_cast<uint32_t>(rng_() % 5) - 2;
      default: return r >> (rng_() % 32);
    }
  }

 private:
  std::mt19937_64 rng_;
};

// Edge binary64 values: a fixed list by hand, then the generator's from
// `seed`, `count` in all.
inline std::vector<uint64_t> edge_list64(uint64_t seed, size_t count) {
  std::vector<uint64_t> v = {0, 1ull << 63, 0x0000000000000001, 0x000fffffffffffff, 0x0010000000000000,
                             0x3ff0000000000000, 0x3ff0000000000001, 0x3fefffffffffffff, 0x7fefffffffffffff,
                             0x7ff0000000000000, 0xfff0000000000000, 0x7ff7ffffffffffff, 0x7ff0000000000001,
                             0x7ff8000000000000, 0x41dfffffffc00000, 0xc1e0000000000000, 0x3fe0000000000000};
  Edges g(seed);
  while (v.size() < count) v.push_back(g.f64(v.back()));
  return v;
}

}  // namespace kolu::fpu::test

// cos, exp and pow on many arguments, one line each with the bit patterns
// of the arguments and the result: the FPU image's C library and the
// integer-only image's build of the same sources must print the same lines
// (tests/int: int.libm_bits_match).  The arguments are made from integer
// bit patterns, so that both images certainly evaluate the same ones: the
// run's own (cos of the light's disc, exp of the fog's exponent in
// [-700, 0], pow of a cosine to the scene's exponents) and a seeded random
// sweep over wider ranges.  Results that are NaN print as "nan": their
// payload is the arithmetic's, not the library's.
#include "probe.h"

extern "C" {
double exp(double);
double cos(double);
double pow(double, double);
}

namespace {

uint64_t state = 0x2545f4914f6cdd1dull;  // the seed

uint64_t next() {  // xorshift64
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

uint64_t bits_of(double v) { return __builtin_bit_cast(uint64_t, v); }
double from_bits(uint64_t b) { return __builtin_bit_cast(double, b); }

// A double with the given sign, a biased exponent in [lo, hi] and a random
// mantissa.
double random_double(bool negative, uint32_t lo, uint32_t hi) {
  const uint64_t r = next();
  const uint64_t exponent = lo + static_cast<uint32_t>(r >> 52) % (hi - lo + 1);
  return from_bits((negative ? 1ull << 63 : 0) | exponent << 52 | (r & ((1ull << 52) - 1)));
}

// Whether |v| <= limit, by the bit patterns (both non-negative).
bool within(double v, double limit) { return (bits_of(v) & ~(1ull << 63)) <= bits_of(limit); }

void show(const char* name, double x, const double* y, double r) {
  probe::out(name);
  probe::out(" ");
  probe::out_hex(bits_of(x));
  if (y != nullptr) {
    probe::out(" ");
    probe::out_hex(bits_of(*y));
  }
  probe::out(" ");
  if ((bits_of(r) & ~(1ull << 63)) > 0x7ff0000000000000ull) {
    probe::out("nan");
  } else {
    probe::out_hex(bits_of(r));
  }
  probe::out("\n");
}

void show_cos(double x) { show("cos", x, nullptr, cos(x)); }
void show_exp(double x) { show("exp", x, nullptr, exp(x)); }
void show_pow(double x, double y) { show("pow", x, &y, pow(x, y)); }

constexpr uint32_t kBias = 1023;

}  // namespace

int main() {
  // The run's own: the light's disc of 4 degrees (render/scene.cpp).
  show_cos(from_bits(0x4010000000000000ull) * from_bits(0x3f91df46a2529d34ull));
  for (int i = 0; i < 1500; ++i) show_cos(random_double(next() & 1, kBias - 30, kBias + 2));
  for (int i = 0; i < 300; ++i) show_cos(random_double(next() & 1, kBias - 1000, kBias + 1000));
  for (int i = 0; i < 1500;) {
    const double x = random_double(true, kBias - 40, kBias + 9);
    if (!within(x, from_bits(0x4085e00000000000ull))) continue;  // 700
    show_exp(x);
    ++i;
  }
  for (int i = 0; i < 300; ++i) show_exp(random_double(next() & 1, kBias - 60, kBias + 9));
  // The scene's exponents: 0 and 2 (render/scene.cpp), then others.
  const double exponents[] = {0.0, 2.0, 1.0, 3.0, 10.0, 0.5};
  for (int i = 0; i < 1200; ++i) {
    const double x = random_double(next() & 1, kBias - 40, kBias - 1);
    show_pow(x, exponents[i % 6]);
  }
  for (int i = 0; i < 500; ++i) show_pow(random_double(false, kBias - 20, kBias + 2), random_double(next() & 1, kBias - 10, kBias + 5));
  return 0;
}

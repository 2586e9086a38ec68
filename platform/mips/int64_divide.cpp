#include "platform/mips/int64_divide.h"

namespace kolu::int64 {
namespace {

// n / d for d != 0: one 32-bit division when both fit in 32 bits, else
// restoring shift-and-subtract, one quotient bit a step.
uint64_t divide_unsigned(uint64_t n, uint64_t d) {
  if ((n >> 32) == 0 && (d >> 32) == 0) return static_cast<uint32_t>(n) / static_cast<uint32_t>(d);
  uint64_t q = 0, r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = r << 1 | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= 1ull << bit;
    }
  }
  return q;
}

}  // namespace

int64_t divide(int64_t a, int64_t b) {
  if (b == 0) return 0;
  const bool negative = (a < 0) != (b < 0);
  const uint64_t n = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t d = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  const uint64_t q = divide_unsigned(n, d);
  return static_cast<int64_t>(negative ? 0 - q : q);
}

}  // namespace kolu::int64

#ifdef __mips__
// The name the compiler calls for a signed 64-bit division.
extern "C" int64_t __divdi3(int64_t a, int64_t b) { return kolu::int64::divide(a, b); }
#endif

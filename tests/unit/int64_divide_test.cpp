// The integer-only image's 64-bit division against the host's.
#include "platform/mips/int64_divide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using kolu::int64::divide;

// Every ordered pair of these values goes through both divide and the host's /, which truncates
// toward zero. The table straddles 2^31 and 2^32 and reaches both ends of the range.
TEST(Int64Divide, EdgesAgreeWithTheHost) {
  const int64_t values[] = {0, 1, -1, 2, -2, 7, -7, 100, -100, 255, 1ll << 31, -(1ll << 31), (1ll << 32) - 1,
                            1ll << 32, -(1ll << 32), (1ll << 32) + 1, INT64_MAX, INT64_MIN + 1, INT64_MIN,
                            0x123456789abcdefll};
  for (const int64_t a : values) {
    for (const int64_t b : values) {
      if (b == 0 || (a == INT64_MIN && b == -1)) continue;  // the latter overflows
      EXPECT_EQ(divide(a, b), a / b) << a << " / " << b;
    }
  }
}

TEST(Int64Divide, SeededSweepAgreesWithTheHost) {
  std::mt19937_64 random(20261216);
  for (int i = 0; i < 100000; ++i) {
    // A right shift by 0 to 62 bits keeps the sign and spreads the magnitudes, so quotients of
    // every size occur, not only ones near 1.
    const auto a = static_cast<int64_t>(random()) >> (random() % 63);
    auto b = static_cast<int64_t>(random()) >> (random() % 63);
    if (b == 0) b = 3;
    ASSERT_EQ(divide(a, b), a / b) << a << " / " << b;
  }
}

TEST(Int64Divide, ZeroDivisorGivesZero) { EXPECT_EQ(divide(12345, 0), 0); }

}  // namespace

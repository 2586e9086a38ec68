// 64-bit integer division for the integer-only image, in place of libgcc's
// __divdi3, which traps (teq) on a zero divisor: a core without exceptions
// cannot take that.  Shared with the host tests.
#pragma once

#include <stdint.h>

namespace kolu::int64 {

// Quotient of a / b truncated toward zero, as C++ defines it; 0 for b == 0
// (the image never divides by zero: the divisors are display sizes).
int64_t divide(int64_t a, int64_t b);

}  // namespace kolu::int64

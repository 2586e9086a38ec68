// The byte order as the C library's own endian.h gives it to its
// mathematics sources: which 32-bit half of a double holds the sign and
// exponent (HIGH_HALF) in a two-word view of it.
#pragma once

#include_next <endian.h>

#if __FLOAT_WORD_ORDER == __BIG_ENDIAN
#define BIG_ENDI 1
#define HIGH_HALF 0
#define LOW_HALF 1
#else
#define LITTLE_ENDI 1
#define HIGH_HALF 1
#define LOW_HALF 0
#endif

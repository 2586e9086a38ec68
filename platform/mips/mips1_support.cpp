// What the compiler calls for MIPS I that the cross environment's libgcc
// (built for MIPS32 release 2) would bring with instructions a MIPS I core
// lacks: leading zeros of a word, for __builtin_clz.
#include <stdint.h>

extern "C" int __clzsi2(uint32_t x);

// Halving steps: 5 compares and shifts for any x; 32 for 0, as the
// instruction gives.
extern "C" int __clzsi2(uint32_t x) {
  if (x == 0) return 32;
  int n = 0;
  if ((x >> 16) == 0) { n += 16; x <<= 16; }
  if ((x >> 24) == 0) { n += 8; x <<= 8; }
  if ((x >> 28) == 0) { n += 4; x <<= 4; }
  if ((x >> 30) == 0) { n += 2; x <<= 2; }
  if ((x >> 31) == 0) n += 1;
  return n;
}

// What the compiler calls for MIPS I that the cross environment's libgcc
// (built for MIPS32 release 2) would bring with instructions a MIPS I core
// lacks: leading zeros of a word (__builtin_clz), and 64-bit shifts by a
// variable amount.  Linked before libgcc, so its are never taken.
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

// 64-bit shifts by 0..63, on the halves: libgcc's are MIPS32 release 2
// code.
namespace {
struct Halves {
  uint32_t lo, hi;
};
inline Halves split(uint64_t x) { return {static_cast<uint32_t>(x), static_cast<uint32_t>(x >> 32)}; }
inline uint64_t join(uint32_t hi, uint32_t lo) { return (static_cast<uint64_t>(hi) << 32) | lo; }
}  // namespace

extern "C" uint64_t __lshrdi3(uint64_t x, int n);
extern "C" uint64_t __ashldi3(uint64_t x, int n);
extern "C" int64_t __ashrdi3(int64_t x, int n);

extern "C" uint64_t __lshrdi3(uint64_t x, int n) {
  const Halves h = split(x);
  if (n == 0) return x;
  if (n >= 32) return h.hi >> (n - 32);
  return join(h.hi >> n, (h.lo >> n) | (h.hi << (32 - n)));
}

extern "C" uint64_t __ashldi3(uint64_t x, int n) {
  const Halves h = split(x);
  if (n == 0) return x;
  if (n >= 32) return join(h.lo << (n - 32), 0);
  return join((h.hi << n) | (h.lo >> (32 - n)), h.lo << n);
}

extern "C" int64_t __ashrdi3(int64_t x, int n) {
  const Halves h = split(static_cast<uint64_t>(x));
  const auto hi = static_cast<int32_t>(h.hi);
  if (n == 0) return x;
  if (n >= 32) return static_cast<int64_t>(join(static_cast<uint32_t>(hi >> 31), static_cast<uint32_t>(hi >> (n - 32))));
  return static_cast<int64_t>(join(static_cast<uint32_t>(hi >> n), (h.lo >> n) | (h.hi << (32 - n))));
}

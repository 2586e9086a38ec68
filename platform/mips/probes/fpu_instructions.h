// The FPU's own results, one instruction each, as doubles' bit patterns:
// what the software doubles are checked against, by the probe that runs on
// mipsmon (probes/softdouble.cpp) and by the sweep that runs under QEMU's
// user mode (tests/int/softdouble_sweep.cpp).  MIPS with an FPU only.
#pragma once

#include <stdint.h>

namespace kolu::fpu_instructions {

inline double value(uint64_t u) { return __builtin_bit_cast(double, u); }
inline uint64_t bits(double d) { return __builtin_bit_cast(uint64_t, d); }

#define KOLU_FPU_BINARY(name, insn)                                             \
  inline uint64_t name(uint64_t a, uint64_t b) {                                \
    double r;                                                                   \
    asm volatile(insn " %0, %1, %2" : "=f"(r) : "f"(value(a)), "f"(value(b))); \
    return bits(r);                                                             \
  }
KOLU_FPU_BINARY(fpu_add, "add.d")
KOLU_FPU_BINARY(fpu_sub, "sub.d")
KOLU_FPU_BINARY(fpu_mul, "mul.d")
KOLU_FPU_BINARY(fpu_div, "div.d")
#undef KOLU_FPU_BINARY

// The second operand is unused: the same shape as the binary ones.
inline uint64_t fpu_sqrt(uint64_t a, uint64_t) {
  double r;
  asm volatile("sqrt.d %0, %1" : "=f"(r) : "f"(value(a)));
  return bits(r);
}

}  // namespace kolu::fpu_instructions

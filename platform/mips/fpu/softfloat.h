// IEEE 754 binary32 and binary64 arithmetic on bit patterns, as a MIPS FPU
// computes it in the mode the image uses: the legacy NaN encoding (a quiet
// NaN has the fraction's top bit clear), results rounded as FCSR.RM says,
// subnormal operands and results handled in full.  Freestanding: no library,
// no host floating point, so the board monitor and the host tests run the
// very same code.
//
// NaN rules (the emulators' FPUs agree, see docs/porting.md):
//   - an operation with a signalling NaN operand gives the default NaN and
//     raises Invalid;
//   - otherwise a quiet NaN operand is passed on unchanged, the first operand
//     (fs) before the second (ft);
//   - an invalid operation on numbers (0 * inf, inf - inf, 0 / 0, sqrt of a
//     negative number) gives the default NaN and raises Invalid;
//   - a conversion to an integer that is invalid (NaN, infinity, out of
//     range) gives 2^31 - 1 and raises Invalid alone.
#pragma once

#include <stdint.h>

#if defined(__mips__) && defined(__mips_soft_float)
// The board monitor is compiled with -msoft-float only to keep FPU
// instructions out of it; it passes no floating-point values, so its
// objects link with the image's hard-float code.
asm(".gnu_attribute 4, 0");
#endif

namespace kolu::fpu {

// IEEE exceptions, in the bit order of FCSR's flag, enable and cause fields.
constexpr uint32_t kInexact = 1, kUnderflow = 2, kOverflow = 4, kDivByZero = 8, kInvalid = 16;

// Rounding directions, as FCSR.RM encodes them.
constexpr uint32_t kToNearest = 0, kTowardZero = 1, kUpward = 2, kDownward = 3;

// The default NaNs of the legacy encoding.
constexpr uint32_t kDefaultNan32 = 0x7fbfffff;
constexpr uint64_t kDefaultNan64 = 0x7ff7ffffffffffff;
// Result of an invalid conversion to a 32-bit integer.
constexpr uint32_t kInvalidInt = 0x7fffffff;

// c.cond.fmt's three relations, in the bit order of the condition field:
// a condition holds when it names one of the relations the compare found.
constexpr uint32_t kUnordered = 1, kEqual = 2, kLess = 4;

// The rounding direction an operation uses and the exceptions it raised
// (ORed in; the caller clears them).
struct Env {
  uint32_t rounding;
  uint32_t raised;
};

uint32_t add32(uint32_t a, uint32_t b, Env& env);
uint32_t sub32(uint32_t a, uint32_t b, Env& env);
uint32_t mul32(uint32_t a, uint32_t b, Env& env);
uint32_t div32(uint32_t a, uint32_t b, Env& env);
uint32_t sqrt32(uint32_t a, Env& env);

uint64_t add64(uint64_t a, uint64_t b, Env& env);
uint64_t sub64(uint64_t a, uint64_t b, Env& env);
uint64_t mul64(uint64_t a, uint64_t b, Env& env);
uint64_t div64(uint64_t a, uint64_t b, Env& env);
uint64_t sqrt64(uint64_t a, Env& env);

// kLess, kEqual or kUnordered.  Invalid for a signalling NaN operand, or
// for any NaN when `signaling` (the c.sf ... c.ngt half of the conditions).
uint32_t compare32(uint32_t a, uint32_t b, bool signaling, Env& env);
uint32_t compare64(uint64_t a, uint64_t b, bool signaling, Env& env);

uint64_t f32_to_f64(uint32_t a, Env& env);
uint32_t f64_to_f32(uint64_t a, Env& env);
uint32_t i32_to_f32(uint32_t a, Env& env);
uint64_t i32_to_f64(uint32_t a, Env& env);
// To a 32-bit integer, rounded in the given direction (trunc.w uses
// kTowardZero, round.w kToNearest, ceil.w kUpward, floor.w kDownward,
// cvt.w the current one).
uint32_t f32_to_i32(uint32_t a, uint32_t rounding, Env& env);
uint32_t f64_to_i32(uint64_t a, uint32_t rounding, Env& env);

// Whether a pattern is a NaN, and a signalling one in the legacy encoding.
constexpr bool is_nan32(uint32_t a) { return (a & 0x7fffffff) > 0x7f800000; }
constexpr bool is_nan64(uint64_t a) { return (a & 0x7fffffffffffffff) > 0x7ff0000000000000; }
constexpr bool is_snan32(uint32_t a) { return is_nan32(a) && (a & 0x00400000) != 0; }
constexpr bool is_snan64(uint64_t a) { return is_nan64(a) && (a & 0x0008000000000000) != 0; }

}  // namespace kolu::fpu

// IEEE 754 binary64 arithmetic on bit patterns, rounded to nearest (ties to
// even), without exception flags: what C code built with -msoft-float asks
// of the libgcc entry points (softdouble_abi.h).  Tuned for MIPS32 release
// 1 without FPU: 32-bit halves, multu for products, divu for estimates that
// an exact remainder then corrects.  Freestanding, like softfloat.h, so the
// host tests run the very same code.
//
// Results follow the MIPS legacy-NaN rules of softfloat.h, so that an image
// using these routines gives the bits of the FPU image: a signalling NaN
// operand or an invalid operation gives the default NaN, a quiet NaN operand
// passes on (the first operand's before the second's).
#pragma once

#include <stdint.h>

namespace kolu::fpu::sd {

uint64_t add(uint64_t a, uint64_t b);
uint64_t sub(uint64_t a, uint64_t b);
uint64_t mul(uint64_t a, uint64_t b);
uint64_t div(uint64_t a, uint64_t b);
uint64_t sqrt(uint64_t a);

// -1, 0 or 1 as a is less than, equal to or greater than b; `unordered`
// when either is a NaN (the libgcc comparisons each want their own value).
int compare(uint64_t a, uint64_t b, int unordered);

// To a 32-bit integer, toward zero; NaN, infinity and values out of range
// give 2^31 - 1, as the FPU's trunc.w.d does.
uint32_t to_i32(uint64_t a);
// To an unsigned 32-bit integer as the FPU image computes it: below 2^31 as
// to_i32, otherwise to_i32(a - 2^31) with the top bit set.
uint32_t to_u32(uint64_t a);
// To a 64-bit integer, toward zero; out of range (NaN included) saturates.
int64_t to_i64(uint64_t a);
uint64_t to_u64(uint64_t a);

uint64_t from_i32(int32_t v);
uint64_t from_u32(uint32_t v);
uint64_t from_i64(int64_t v);
uint64_t from_u64(uint64_t v);

}  // namespace kolu::fpu::sd

// IEEE 754 binary64 arithmetic on bit patterns, rounded to nearest (ties to
// even), without exception flags: the libgcc entry points that C code built
// with -msoft-float calls for doubles (below, by their symbols), and sqrt.
// o32 passes and returns a double in a pair of integer registers, as a
// 64-bit integer: the routines take and give the bit patterns.  Tuned for
// MIPS32 release 1 without FPU: 32-bit halves, multu/maddu for products,
// divu for estimates that an exact remainder then corrects
// (significand.h).  Freestanding, like softfloat.h, so that the host tests
// run the very same code.
//
// Results follow the MIPS legacy-NaN rules of softfloat.h, so that an image
// using these routines gives the bits of the FPU image: a signalling NaN
// operand or an invalid operation gives the default NaN, a quiet NaN operand
// passes on (the first operand's before the second's).  Conversions to
// integers give what the FPU image's code gives: trunc.w.d's 2^31 - 1 for
// NaN, infinity and values out of range; for unsigned, gcc's sequence
// (below 2^31 as signed, otherwise trunc.w.d(a - 2^31) with the top bit
// set); the 64-bit ones saturate.
//
// The image links these before libgcc, whose hard-float build defines some
// of the same names with FPU instructions.  On the host a prefix keeps the
// symbols apart from the host's libm and libgcc.
#pragma once

#include <stdint.h>

// The symbol of an entry point: its libgcc (or libm) name on MIPS.
#if defined(__mips__)
#define KOLU_SOFTDOUBLE_SYMBOL(name) asm(#name)
#else
#define KOLU_SOFTDOUBLE_SYMBOL(name) asm("kolu_host_" #name)
#endif

namespace kolu::fpu::soft {

uint64_t add(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__adddf3);
uint64_t sub(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__subdf3);
uint64_t mul(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__muldf3);
uint64_t div(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__divdf3);
uint64_t neg(uint64_t a) KOLU_SOFTDOUBLE_SYMBOL(__negdf2);
uint64_t sqrt(uint64_t a) KOLU_SOFTDOUBLE_SYMBOL(sqrt);
// The name the C library's own sources use for it.
uint64_t ieee754_sqrt(uint64_t a) KOLU_SOFTDOUBLE_SYMBOL(__ieee754_sqrt);

// libgcc's comparisons: a value whose relation to 0 is the C relation
// named (eq: == 0 when equal; lt: < 0 when less...), and that makes the
// relation false when an operand is a NaN.  unordered: non-zero then.
int eq(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__eqdf2);
int ne(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__nedf2);
int lt(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__ltdf2);
int le(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__ledf2);
int gt(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__gtdf2);
int ge(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__gedf2);
int unordered(uint64_t a, uint64_t b) KOLU_SOFTDOUBLE_SYMBOL(__unorddf2);

// Toward zero (see above for what does not fit).
uint32_t to_i32(uint64_t a) KOLU_SOFTDOUBLE_SYMBOL(__fixdfsi);
uint32_t to_u32(uint64_t a) KOLU_SOFTDOUBLE_SYMBOL(__fixunsdfsi);
int64_t to_i64(uint64_t a) KOLU_SOFTDOUBLE_SYMBOL(__fixdfdi);
uint64_t to_u64(uint64_t a) KOLU_SOFTDOUBLE_SYMBOL(__fixunsdfdi);
// Rounded to nearest even.
uint64_t from_i32(int32_t v) KOLU_SOFTDOUBLE_SYMBOL(__floatsidf);
uint64_t from_u32(uint32_t v) KOLU_SOFTDOUBLE_SYMBOL(__floatunsidf);
uint64_t from_i64(int64_t v) KOLU_SOFTDOUBLE_SYMBOL(__floatdidf);
uint64_t from_u64(uint64_t v) KOLU_SOFTDOUBLE_SYMBOL(__floatundidf);

}  // namespace kolu::fpu::soft

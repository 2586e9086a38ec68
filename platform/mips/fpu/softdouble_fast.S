// The common paths of __muldf3, __adddf3, __subdf3 and the comparisons
// (softdouble.h) in MIPS32 release 1 assembly: for products both exponents
// in a window whose products are all normal (or a zero times a finite
// value); for sums normal operands (or x + 0, 0 + 0), exponents less than 32
// or 55 and more apart, and a normal or zero result; for comparisons finite
// operands.  Leaf code
// without a stack frame; everything else tail-jumps to the C++ routine
// (softdouble.cpp, kolu_softdouble_*_slow) with the operands untouched, so
// that the special cases have one implementation.
//
// Rounding to nearest even on h:l (a 53-bit significand) with a guard word
// g below it (bit 0 sticky): up when g > 2^31 - (l & 1).
//
// HI/LO: at least two instructions between an mfhi/mflo and the next
// instruction that writes HI/LO (release 1 cores need them, and MIPS I).
//
// The same source assembles for MIPS I (the board images, __mips == 1):
// there the few MIPS32 instructions (maddu, clz, movn, movz) are the
// sequences below.  No code here loads from memory, so MIPS I's load delay
// slots do not arise.

#include "platform/mips/fpu/softdouble_asm.h"

#if __mips == 1
#define KOLU_MIPS1 1
#else
#define KOLU_MIPS1 0
#endif

        .set    noreorder
        .set    noat
        // No floating-point value passes through these interfaces: the
        // object links with hard-float code too (the probe against the FPU).
        .gnu_attribute 4, 0

// \rd = 0 when \cond is 0, else \rd unchanged (movz \rd, $zero, \cond).
        .macro  zero_unless rd, cond, tmp
#if KOLU_MIPS1
        sltu    \tmp, $zero, \cond
        subu    \tmp, $zero, \tmp
        and     \rd, \rd, \tmp
#else
        movz    \rd, $zero, \cond
#endif
        .endm

// \rd = \rs when \bit (0 or 1) is 1, else \rd unchanged (movn \rd, \rs,
// \bit).
        .macro  take_if rd, rs, bit, tmp
#if KOLU_MIPS1
        xor     \tmp, \rd, \rs
        subu    $at, $zero, \bit
        and     \tmp, \tmp, $at
        xor     \rd, \rd, \tmp
#else
        movn    \rd, \rs, \bit
#endif
        .endm

// \rd = the leading zeros of \rs, not zero (clz).  MIPS I: five halving
// steps, each shifting the rest up by the zeros it found; \a and \b
// scratch.
        .macro  leading_zeros rd, rs, a, b
#if KOLU_MIPS1
        srl     \a, \rs, 16
        sltiu   \a, \a, 1
        sll     \rd, \a, 4            // 16 or 0
        sllv    \b, \rs, \rd
        .irp    step, 8, 4, 2
        srl     \a, \b, 32 - \step
        sltiu   \a, \a, 1
        .if \step == 8
        sll     \a, \a, 3
        .elseif \step == 4
        sll     \a, \a, 2
        .else
        sll     \a, \a, 1
        .endif
        sllv    \b, \b, \a
        addu    \rd, \rd, \a
        .endr
        srl     \a, \b, 31
        xori    \a, \a, 1
        addu    \rd, \rd, \a
#else
        clz     \rd, \rs
#endif
        .endm

// --- multiply ---------------------------------------------------------------
// Significands x = x1:AL and y = y1:BL (x1, y1 below 2^21); the product
// t1:t0:w1:w0 has its leading one at bit 40 or 41 of t1:t0 ("over").
// Exponents beyond the range checked below, zeros and the special values
// take the slow path.

        .section .text.__muldf3, "ax", @progbits
        .globl  __muldf3
        .ent    __muldf3
        .type   __muldf3, @function
__muldf3:
        // Sign and exponent field s:e less 0x300 << 20 of each: their sum is
        // the product's sign (bit 31 sums without carry) and (ea + eb -
        // 0x600) << 20.
        both_exponents_in_window 0xfff0, 9f
        addu    $t4, $t0, $t1
        multu   AL, BL                  // x0 y0
        // The high word less its field s:e less 0x300 << 20 is the fraction
        // plus 0x300 << 20; with the hidden bit x1 is that plus 0xd01 << 20.
        subu    $t2, AH, $t0
        subu    $t3, BH, $t1
        lui     $t9, 0xd010
        addu    $t2, $t2, $t9           // x1
        addu    $t3, $t3, $t9           // y1
#if KOLU_MIPS1
        // Without maddu: each partial product on its own, the sums with
        // their carries in registers (AH, BH and RL:RH are free now).
        mflo    $t6                     // w0
        mfhi    $t7                     // carry into the middle sum
        lui     $t8, 0x8000             // the sign bit, for the rounding
        sltu    $t6, $zero, $t6         // w0 only matters as the sticky bit
        multu   AL, $t3                 // x0 y1
        mflo    RL
        mfhi    RH
        addu    RL, RL, $t7             // + the carry
        sltu    $t9, RL, $t7
        multu   $t2, BL                 // x1 y0
        addu    RH, RH, $t9             // x0 y1 + carry, below 2^54
        mflo    $t7
        mfhi    $t1
        addu    $t7, $t7, RL            // w1
        sltu    $t9, $t7, RL
        addu    $t1, $t1, RH
        addu    $t1, $t1, $t9           // carry into the top
        multu   $t2, $t3                // x1 y1
        or      $t7, $t7, $t6           // (the sticky bit stays below the guard bits)
        srl     $t9, $t7, 20            // w1's bits that go into l when not over
        mflo    $t0
        mfhi    AH
        addu    $t0, $t0, $t1
        sltu    BH, $t0, $t1
        addu    $t1, AH, BH
#else
        addiu   $at, $zero, 1           // multiplier of the carries moved into HI:LO
        mflo    $t6                     // w0
        mfhi    $t7                     // carry into the middle sum
        lui     $t8, 0x8000             // the sign bit, for the rounding
        sltu    $t6, $zero, $t6         // w0 only matters as the sticky bit
        multu   $t7, $at                // HI:LO = carry
        maddu   AL, $t3                 // + x0 y1
        maddu   $t2, BL                 // + x1 y0
        mflo    $t7                     // w1
        mfhi    $t1                     // carry into the top
        or      $t7, $t7, $t6           // (the sticky bit stays below the guard bits)
        srl     $t9, $t7, 20            // w1's bits that go into l when not over
        multu   $t1, $at
        maddu   $t2, $t3                // + x1 y1
        mflo    $t0
        mfhi    $t1
#endif
        // Keep 53 bits from the leading one: shift left by 12, or by 11
        // when over.  The sign and exponent field, less the hidden bit: (e -
        // 1) << 20 for the product's exponent e = ea + eb - 1023, one more
        // when over: (ea + eb - 0x600) << 20 plus 0x200 << 20, or 0x201.
        srl     $t2, $t1, 9             // over
        bne     $t2, $zero, 2f
        sll     $t5, $t1, 12
        lui     $t6, 0x2000
        addu    $t4, $t4, $t6
        srl     $t3, $t0, 20
        or      $t5, $t5, $t3           // h
        sll     $t0, $t0, 12
        or      $t0, $t0, $t9           // l
        sll     $t7, $t7, 12            // g
        andi    $t9, $t0, 1
        subu    $t9, $t8, $t9
        sltu    $t9, $t9, $t7           // round up
        addu    RL, $t0, $t9
        sltu    $t9, RL, $t9            // carry into h
        addu    $t5, $t5, $t9
        // The leading one adds itself to the exponent field; a carry out of
        // the rounding moves it up.
        jr      $ra
        addu    RH, $t5, $t4
2:      sll     $t5, $t1, 11
        srl     $t3, $t0, 21
        or      $t5, $t5, $t3           // h
        sll     $t0, $t0, 11
        srl     $t9, $t7, 21
        or      $t0, $t0, $t9           // l
        sll     $t7, $t7, 11            // g
        lui     $t6, 0x2010
        addu    $t4, $t4, $t6
        andi    $t9, $t0, 1
        subu    $t9, $t8, $t9
        sltu    $t9, $t9, $t7
        addu    RL, $t0, $t9
        sltu    $t9, RL, $t9
        addu    $t5, $t5, $t9
        jr      $ra
        addu    RH, $t5, $t4
        // A zero times a finite value, as common as any product in the
        // benchmark: the zero with the product's sign.
9:      lui     $t9, 0x7ff0
        and     $t0, AH, $t9
        beq     $t0, $t9, 8f            // a infinite or NaN
        and     $t1, BH, $t9
        beq     $t1, $t9, 8f            // b infinite or NaN
        sll     $t2, AH, 1
        or      $t2, $t2, AL            // 0 when a is a zero
        sll     $t3, BH, 1
        or      $t3, $t3, BL            // 0 when b is a zero
        zero_unless $t3, $t2, $t5
        bne     $t3, $zero, 8f          // neither is a zero
        xor     $t4, AH, BH
        srl     $t4, $t4, 31
        sll     RH, $t4, 31
        jr      $ra
        move    RL, $zero
8:      j       kolu_softdouble_mul_slow
        nop
        .end    __muldf3
        .size   __muldf3, .-__muldf3

// --- add and subtract ---------------------------------------------------------
// a + b, and a - b as a + (-b) with b's sign flipped on entry and flipped
// back for the slow path, so that it gets b as it came.

// x + y for x's exponent field xe >= y's ye ($t9: 0x7ff00000, $t8: the
// sign bit); \slow takes the rest.  Only with equal exponents can y be the
// larger in magnitude.
        .macro  add_ordered xh, xl, yh, yl, xe, ye, slow
        beq     \xe, $t9, \slow         // infinity or NaN (y is no larger)
        subu    $t2, \xe, \ye
        beq     \ye, $zero, .Lplus_zero\@  // y zero or subnormal
        srl     $t2, $t2, 20            // d, the exponent difference
        sltiu   $t3, $t2, 32
        beq     $t3, $zero, .Lfar\@     // far apart
        sll     $t4, \xh, 12
        srl     $t4, $t4, 12
        lui     $t9, 0x10               // the hidden bit in the high word
        or      $t4, $t4, $t9           // x's significand, high word
        subu    $t0, \xh, $t4           // sign and exponent field, less the hidden bit
        sll     $t5, \yh, 12
        srl     $t5, $t5, 12
        beq     $t2, $zero, .Lequal\@   // d = 0
        or      $t5, $t5, $t9           // y's significand, high word
        // y >> d as nh:nl and g (0 < d < 32): g holds the d bits shifted
        // out, so its bit 0 is clear.
        subu    $t3, $zero, $t2         // 32 - d, as a shift amount
        sllv    $t6, $t5, $t3
        srlv    $t1, \yl, $t2
        or      $t1, $t1, $t6           // nl
        sllv    $t7, \yl, $t3           // g
        srlv    $t6, $t5, $t2           // nh
        xor     $t3, \xh, \yh
        bltz    $t3, .Ldiffer\@         // signs differ
        sltu    $t3, $zero, $t7         // (the subtraction's first step)
.Lsame\@:
        addu    $t1, \xl, $t1           // l
        sltu    $t3, $t1, \xl
        addu    $t4, $t4, $t6
        addu    $t4, $t4, $t3           // h
        srl     $t3, $t4, 21
        beq     $t3, $zero, .Lrounded\@
        andi    $t3, $t1, 1             // (the rounding's first step)
        // A carry to 2^53: one bit right (exact: g's bit 0 was clear), one
        // up in the exponent, which must stay below 0x7ff.
        srl     $t7, $t7, 1
        sll     $t3, $t1, 31
        or      $t7, $t7, $t3
        srl     $t1, $t1, 1
        sll     $t3, $t4, 31
        or      $t1, $t1, $t3
        srl     $t4, $t4, 1
        addu    $t0, $t0, $t9
        sll     $t3, $t0, 1
        lui     $t9, 0xffc0             // 0x7fe << 21
        sltu    $t3, $t3, $t9
        bne     $t3, $zero, .Lrounded\@
        andi    $t3, $t1, 1
        b       \slow
        nop
        // d = 0: nothing shifted out.
.Lequal\@:
        xor     $t3, \xh, \yh
        bltz    $t3, .Lequal_differ\@
        move    $t7, $zero              // g
        move    $t1, \yl                // nl
        b       .Lsame\@
        move    $t6, $t5                // nh
        // x - y exactly, or y - x with y's sign when y is the larger.
.Lequal_differ\@:
        sltu    $t2, \xl, \yl
        subu    $t1, \xl, \yl           // l
        subu    $t4, $t4, $t5
        subu    $t4, $t4, $t2           // h, negative when y is the larger
        bgez    $t4, .Lsubtracted\@
        srl     $t3, $t4, 20            // (the next step)
        subu    $t1, $zero, $t1
        sltu    $t2, $zero, $t1         // borrow
        subu    $t4, $zero, $t4
        subu    $t4, $t4, $t2
        xor     $t0, $t0, $t8           // y's sign
        b       .Lsubtracted\@
        srl     $t3, $t4, 20
        // x - y - g / 2^32, g borrowing when it is not zero ($t3).
.Ldiffer\@:
        subu    $t7, $zero, $t7
        sltu    $t2, \xl, $t1
        subu    $t1, \xl, $t1
        subu    $t4, $t4, $t6
        subu    $t4, $t4, $t2
        sltu    $t2, $t1, $t3
        subu    $t1, $t1, $t3
        subu    $t4, $t4, $t2           // h
        srl     $t3, $t4, 20
.Lsubtracted\@:
        bne     $t3, $zero, .Lrounded\@ // the leading one stayed
        andi    $t3, $t1, 1
        srl     $t3, $t4, 19
        beq     $t3, $zero, .Lcancel\@  // more than one bit cancelled
        // One bit cancelled: one left, one down in the exponent, which must
        // stay above 0.
        lui     $t3, 0x7ff0
        and     $t3, $t0, $t3
        beq     $t3, $zero, \slow
        subu    $t0, $t0, $t9
        sll     $t4, $t4, 1
        srl     $t3, $t1, 31
        or      $t4, $t4, $t3
        sll     $t1, $t1, 1
        srl     $t3, $t7, 31
        or      $t1, $t1, $t3
        sll     $t7, $t7, 1
        andi    $t3, $t1, 1
        // Rounding h:l:g to nearest even ($t3 = l & 1).
.Lrounded\@:
        subu    $t9, $t8, $t3
        sltu    $t9, $t9, $t7           // round up
        addu    RL, $t1, $t9
        sltu    $t9, RL, $t9            // carry into h
        addu    $t4, $t4, $t9
        jr      $ra
        addu    RH, $t4, $t0
        // More than one bit cancelled (d <= 1): the difference is exact, g
        // at most its top bit.  Normalised by n = clz(h) - 11 (2..20) when
        // the leading one is in h and the result stays normal.
.Lcancel\@:
        beq     $t4, $zero, .Lhigh_zero\@
        leading_zeros $t3, $t4, $t5, $t6 // (its first instruction in the slot)
        addiu   $t3, $t3, -11           // n
        sll     $t2, $t0, 1
        srl     $t2, $t2, 21            // ex - 1
        sltu    $t2, $t2, $t3
        bne     $t2, $zero, \slow       // a subnormal result
        subu    $t2, $zero, $t3         // 32 - n, as a shift amount
        sllv    $t4, $t4, $t3
        srlv    $t5, $t1, $t2
        or      $t4, $t4, $t5
        sllv    $t1, $t1, $t3
        srlv    $t7, $t7, $t2
        or      RL, $t1, $t7
        sll     $t3, $t3, 20
        subu    $t0, $t0, $t3
        jr      $ra
        addu    RH, $t4, $t0
        // x - y = 0 exactly: +0.
.Lhigh_zero\@:
        or      $t3, $t1, $t7
        bne     $t3, $zero, \slow       // the leading one in l or g
        move    RL, $zero
        jr      $ra
        move    RH, $zero
        // x + 0 is x (x normal), as common as any sum in the benchmark.
.Lplus_zero\@:
        sll     $t3, \yh, 1
        or      $t3, $t3, \yl
        bne     $t3, $zero, \slow       // y subnormal
        nop
        beq     \xe, $zero, .Lzeros\@   // x zero or subnormal too
        move    RL, \xl
        jr      $ra
        move    RH, \xh
        // 0 + 0: -0 when both are, else +0.
.Lzeros\@:
        sll     $t3, \xh, 1
        or      $t3, $t3, \xl
        bne     $t3, $zero, \slow       // x subnormal
        and     $t3, \xh, \yh
        and     RH, $t3, $t8
        jr      $ra
        move    RL, $zero
        // y below a quarter of x's last place (d >= 55): the sum rounds
        // to x, also when x is a power of two and y takes from it.
.Lfar\@:
        sltiu   $t3, $t2, 55
        bne     $t3, $zero, \slow
        move    RL, \xl
        jr      $ra
        move    RH, \xh
        .endm

// The entry \name of a + b (flip 0) or a - b (flip 1); \slow_entry gets b
// as it came.
        .macro  add_entry name, slow_entry, flip
        .globl  \name
        .ent    \name
        .type   \name, @function
\name:
        .if \flip
        lui     $t9, 0x8000
        xor     BH, BH, $t9
        .endif
        // Ordered by exponent field.
        lui     $t9, 0x7ff0
        and     $t0, AH, $t9
        and     $t1, BH, $t9
        sltu    $t2, $t0, $t1
        bne     $t2, $zero, .Lswap\@
        lui     $t8, 0x8000             // the sign bit
        add_ordered AH, AL, BH, BL, $t0, $t1, .Lslow\@
.Lswap\@:
        add_ordered BH, BL, AH, AL, $t1, $t0, .Lslow\@
.Lslow\@:
        .if \flip
        j       \slow_entry
        xor     BH, BH, $t8
        .else
        j       \slow_entry
        nop
        .endif
        .end    \name
        .size   \name, .-\name
        .endm

        .section .text.__adddf3, "ax", @progbits
        add_entry __adddf3, kolu_softdouble_add_slow, 0

        .section .text.__subdf3, "ax", @progbits
        add_entry __subdf3, kolu_softdouble_sub_slow, 1

// --- compare ------------------------------------------------------------------
// libgcc's comparisons for finite operands (infinities and NaNs, exponent
// field all ones, take the slow path): the C++ values, see softdouble.cpp.

// The slow path unless both exponent fields are below all ones; the
// instruction after it runs either way.
        .macro  both_finite slow
        lui     $t9, 0x7ff0
        and     $t0, AH, $t9
        beq     $t0, $t9, \slow
        and     $t1, BH, $t9
        beq     $t1, $t9, \slow
        .endm

// Returns $t1 (1 or 0), negated with neg = 1.
        .macro  ret_bool neg
        jr      $ra
        .if \neg
        subu    $2, $zero, $t1
        .else
        move    $2, $t1
        .endif
        .endm

// Returns x < y in $v0 (1 or 0), or its negation with neg = 1, for finite
// x = xh:xl and y = yh:yl: the bit patterns order as the values when both
// are positive, the other way round when both are negative; with signs
// differing x is less when negative, unless both are zeros.
        .macro  ret_less xh, xl, yh, yl, neg
        bltz    $t0, .Ldiffer\@
        sltu    $t1, \xh, \yh           // x's pattern below y's
        bne     \xh, \yh, .Lsame\@
        sltu    $t2, \yh, \xh           // y's below x's
        sltu    $t1, \xl, \yl
        sltu    $t2, \yl, \xl
.Lsame\@:
        srl     $t3, \xh, 31
        take_if $t1, $t2, $t3, $t0      // both negative
        ret_bool \neg
.Ldiffer\@:
        or      $t1, \xh, \yh
        sll     $t1, $t1, 1
        or      $t1, $t1, \xl
        or      $t1, $t1, \yl
        sltu    $t1, $zero, $t1         // not both zeros
        srl     $t2, \xh, 31
        and     $t1, $t1, $t2
        ret_bool \neg
        .endm

        .macro  compare name, slow, xh, xl, yh, yl, neg
        .globl  \name
        .ent    \name
        .type   \name, @function
\name:
        both_finite 9f
        xor     $t0, \xh, \yh           // for ret_less: the signs differ
        ret_less \xh, \xl, \yh, \yl, \neg
9:      j       \slow
        nop
        .end    \name
        .size   \name, .-\name
        .endm

        .section .text.kolu_softdouble_compare, "ax", @progbits
        // a < b: -1, else 0.
        compare __ltdf2, kolu_softdouble_lt_slow, AH, AL, BH, BL, 1
        // a >= b: 0, else -1.
        compare __gedf2, kolu_softdouble_ge_slow, AH, AL, BH, BL, 1
        // a > b: 1, else 0.
        compare __gtdf2, kolu_softdouble_gt_slow, BH, BL, AH, AL, 0
        // a <= b: 0, else 1.
        compare __ledf2, kolu_softdouble_le_slow, BH, BL, AH, AL, 0

        // a == b: 0, else 1 (+0 equals -0); the same for a != b.
        .globl  __eqdf2
        .globl  __nedf2
        .ent    __eqdf2
        .type   __eqdf2, @function
        .type   __nedf2, @function
__eqdf2:
__nedf2:
        both_finite 9f
        xor     $t0, AH, BH
        xor     $t1, AL, BL
        or      $t0, $t0, $t1
        sltu    $t0, $zero, $t0         // the patterns differ
        or      $t1, AH, BH
        sll     $t1, $t1, 1
        or      $t1, $t1, AL
        or      $t1, $t1, BL
        sltu    $t1, $zero, $t1         // not both zeros
        jr      $ra
        and     $2, $t0, $t1
9:      j       kolu_softdouble_eq_slow
        nop
        .end    __eqdf2
        .size   __eqdf2, .-__eqdf2
        .size   __nedf2, .-__nedf2

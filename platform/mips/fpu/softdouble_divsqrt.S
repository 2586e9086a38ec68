// The common paths of __divdf3 and sqrt (softdouble.h) in MIPS32 release 1
// assembly: for a quotient both exponents in a window whose quotients are
// all normal; for a root a positive normal operand.  Leaf code without a
// stack frame; everything else tail-jumps to the C++ routine
// (softdouble.cpp, kolu_softdouble_*_slow) with the operands untouched.
//
// Both estimate the significand of the result to about 57 bits, as q with
// its leading one at bit 63 (or 62 for a quotient below 1), and know the
// estimate's error: the true value lies in (q - L, q + U) units of q's last
// bit.  Rounding adds half a unit of the result's last place plus U and
// truncates (z = q + half + U, the result z >> k); that is the correctly
// rounded result unless a midpoint between two results lies within the
// error, which shows as z's k bits below the result being less than
// W = U + L.  Then the sign of the exact remainder at that midpoint
// decides (ties cannot occur: a midpoint is never a quotient or a root of
// 53-bit significands).  L and U come from bounds over every operand, with
// a margin.
//
// HI/LO: at least two instructions between an mfhi/mflo and the next
// instruction that writes HI/LO (mul included: it leaves them undefined).

#include "platform/mips/fpu/softdouble_asm.h"

        .set    noreorder
        .set    noat
        // No floating-point value passes through these interfaces: the
        // object links with hard-float code too (the probe against the FPU).
        .gnu_attribute 4, 0

// --- divide -------------------------------------------------------------------
// Significands A = ah:AL and B = bh:BL in [2^52, 2^53), Q = A / B in
// (1/2, 2).  y ~ 2^63 / b32 (b32 = B >> 21, the top 32 bits): a 16-bit
// estimate from divu, one Newton step.  q1 ~ Q 2^31 from a32 y (a32 = A >>
// 21); the remainder r = A 2^32 - q1 2B, exact modulo 2^64 and small, gives
// the next bits q2 ~ r 2^26 / B from its top bits times y; q = q1 2^32 +
// q2 2^5 ~ Q 2^63.  The estimate q1 is taken 2 up so that |r| < 2^57 for
// every operand (r / 2^26 fits a signed word).  Bounds for the error:
// L 40, U 96 when Q >= 1; L 40, U 64 below.

// Rounds q (t1:t2) to the result: k = 11 when Q >= 1 (q's leading one at
// bit 63), 10 below; bias the exponent field of the result less one; c and
// w as above (c = half + U).  t4: sign and (ea - eb) << 20; t7: 2B >> 32.
        .macro  div_round k, bias, c, w
        lui     $t9, \bias
        addu    $t4, $t4, $t9           // sign and exponent field, less the hidden bit
        addiu   $t3, $t2, \c            // z = q + c
        sltu    $t6, $t3, $t2
        addu    $t1, $t1, $t6
        andi    $t6, $t3, (1 << \k) - 1
        sltiu   $t6, $t6, \w            // a midpoint within the error
        srl     $t5, $t1, \k            // the result's high word
        sll     $t9, $t1, 32 - \k
        srl     $t0, $t3, \k
        bne     $t6, $zero, 5f
        or      RL, $t9, $t0            // the result's low word
        // The leading one adds itself to the exponent field; a carry out of
        // the rounding moves it up.
        jr      $ra
        addu    RH, $t5, $t4
        // The midpoint below the result: t = 2 S - 1 = (z - 2^(k-1)) >> (k-1)
        // (th:tl); the result stays when A 2^(64-k) > t B, else it is one
        // less.  The difference is small: its high word D modulo 2^32,
        // signed, is positive exactly when the difference is (its low word
        // only takes from it).
5:      sltiu   $t6, $t3, 1 << (\k - 1)
        addiu   $t3, $t3, -(1 << (\k - 1))
        subu    $t1, $t1, $t6
        srl     $t6, $t1, \k - 1        // th
        sll     $t1, $t1, 33 - \k
        srl     $t3, $t3, \k - 1
        or      $t3, $t3, $t1           // tl
        srl     $t7, $t7, 1             // bh
        mul     $t7, $t3, $t7           // tl bh, low word
        mul     $t6, $t6, BL            // th BL, low word
        multu   $t3, BL
        sll     $t1, AL, 32 - \k        // A 2^(64-k), high word (its low word is 0)
        subu    $t1, $t1, $t7
        subu    $t1, $t1, $t6
        mfhi    $t3
        subu    $t1, $t1, $t3           // D
        bgtz    $t1, 6f
        sltiu   $t6, RL, 1
        addiu   RL, RL, -1
        subu    $t5, $t5, $t6
6:      jr      $ra
        addu    RH, $t5, $t4
        .endm

        .section .text.__divdf3, "ax", @progbits
        .globl  __divdf3
        .ent    __divdf3
        .type   __divdf3, @function
__divdf3:
        both_exponents_in_window 0x7ff0, 9f
        subu    $t4, $t0, $t1           // (ea - eb) << 20
        lui     $t8, 0x8000             // the sign bit
        sll     $t3, BH, 11
        or      $t3, $t3, $t8
        srl     $t2, BL, 21
        or      $t3, $t3, $t2           // b32
        srl     $t2, $t3, 16
        addiu   $t2, $t2, 1
        addiu   $t1, $zero, -1
        divu    $zero, $t1, $t2         // (2^32 - 1) / ((b32 >> 16) + 1)
        sll     $t5, AH, 11
        or      $t5, $t5, $t8
        srl     $t2, AL, 21
        or      $t5, $t5, $t2           // a32
        xor     $t6, AH, BH
        and     $t6, $t6, $t8           // the quotient's sign
        mflo    $t0
        sll     $t0, $t0, 15            // y0, below 2^63 / b32
        addu    $t4, $t4, $t6           // sign and (ea - eb) << 20
        // y = y0 + y0 e / 2^63, e = 2^63 - b32 y0 (its high word is enough).
        multu   $t3, $t0
        mfhi    $t1
        sll     $t1, $t1, 1
        subu    $t1, $zero, $t1         // e / 2^31
        multu   $t0, $t1
        mfhi    $t1
        addu    $t0, $t0, $t1           // y
        sll     $t6, BL, 1              // 2B, low word
        multu   $t5, $t0
        mfhi    $t1
        addiu   $t1, $t1, 2             // q1
        srl     $t7, $t3, 10            // 2B >> 32
        // r = A 2^32 - q1 2B modulo 2^64: AL - hi(q1 bl2) - lo(q1 bh2) in
        // the high word, -lo(q1 bl2) in the low one; r / 2^26 from them, 1
        // up when the low word's top 6 bits do not hold all of it.
        multu   $t1, $t6
        mflo    $t2
        mfhi    $t3
        subu    $t3, AL, $t3
        srl     $t2, $t2, 26
        mul     $t6, $t1, $t7
        subu    $t3, $t3, $t6
        sll     $t3, $t3, 6
        subu    $t3, $t3, $t2           // r / 2^26
        // q2 = (r / 2^26) y / 2^32, rounded down: mult takes y as signed,
        // y - 2^32, so r / 2^26 goes back into the high word.
        mult    $t3, $t0
        mfhi    $t2
        addu    $t2, $t2, $t3           // q2
        sra     $t6, $t2, 27
        addu    $t1, $t1, $t6           // q's high word
        bltz    $t1, 1f
        sll     $t2, $t2, 5             // q's low word
        div_round 10, 0x3fd0, 0x200 + 64, 104
1:      div_round 11, 0x3fe0, 0x400 + 96, 136
9:      j       kolu_softdouble_div_slow
        nop
        .end    __divdf3
        .size   __divdf3, .-__divdf3

// --- square root ----------------------------------------------------------------
// a = M 2^(2k) with M in [2^52, 2^54) (the significand, doubled for an even
// exponent field) and m = M / 2^52 in [1, 4): sqrt(a) has the significand
// sqrt(m) 2^52 and the exponent field (e + 1023) >> 1.  m32 = M >> 22.
// Y ~ 2^32 / sqrt(m): from a table one Newton step for each of 192
// intervals, y1 = 1.5 y0 - 0.5 m y0^3 (softdouble.cpp), then one more,
// Y = Y1 + Y1 (1 - m Y1^2 / 2^64) / 2 (signed: Y1 may lie on either side).
// q1 ~ sqrt(m) 2^30 from m32 Y; the remainder r = M 2^8 - q1^2 gives the
// next bits q2 ~ r 2^27 / sqrt(M 2^8) from r / 8 times Y, computed modulo
// 2^32 (it fits a signed word); q = q1 2^33 + q2 2^5 ~ sqrt(m) 2^63.
// Bounds for the error: L 40, U 100.

        .section .text.sqrt, "ax", @progbits
        .globl  sqrt
        .globl  __ieee754_sqrt          // the C library's own name for it
        .ent    sqrt
        .type   sqrt, @function
        .type   __ieee754_sqrt, @function
sqrt:
__ieee754_sqrt:
        // A positive normal operand: e - 1 below 0x7fe with the sign above e.
        srl     $t0, AH, 20             // e
        addiu   $t1, $t0, -1
        sltiu   $t1, $t1, 0x7fe
        beq     $t1, $zero, 9f
        lui     $t8, 0x8000
        addiu   $t4, $t0, 1021
        srl     $t4, $t4, 1             // the root's exponent field, less one
        sll     $t5, AH, 11
        or      $t5, $t5, $t8
        srl     $t2, AL, 21
        or      $t5, $t5, $t2           // M >> 21 for an odd e, M >> 22 for an even one
        andi    $t0, $t0, 1             // 1: e odd, M the significand
        srlv    $t5, $t5, $t0           // m32
        // The table's entry (a, b) for m32 >> 24 (64..255): y1 = a - hi(m32 b),
        // units of 2^-31.
        lui     $t9, %hi(kolu_softdouble_rsqrt_step - 0x200)
        srl     $t2, $t5, 21
        andi    $t2, $t2, 0x7f8
        addu    $t9, $t9, $t2
        lw      $t1, %lo(kolu_softdouble_rsqrt_step - 0x200)($t9)
        lw      $t2, %lo(kolu_softdouble_rsqrt_step - 0x200 + 4)($t9)
        multu   $t5, $t2
        mfhi    $t2
        subu    $t1, $t1, $t2           // y1
        sll     $t3, $t1, 1             // Y1
        multu   $t3, $t3
        mfhi    $t2                     // Y1^2 / 2^32 ~ 2^32 / m
        xori    $t7, $t0, 1
        sllv    $t7, AL, $t7            // M's low word
        multu   $t5, $t2
        mfhi    $t2                     // ~ 2^30 m Y1^2 / 2^64
        sll     $t2, $t2, 2
        subu    $t2, $zero, $t2         // 2^32 (1 - m Y1^2 / 2^64), signed
        mult    $t1, $t2
        mfhi    $t2
        addu    $t3, $t3, $t2           // Y
        sll     $t1, $t7, 5             // M 2^5, modulo 2^32
        multu   $t5, $t3
        mfhi    $t6                     // q1
        sll     $t4, $t4, 20
        sll     $t9, $t6, 1
        // r / 8 = M 2^5 - q1^2 / 8 (1 up when q1^2 / 8 is not whole).
        multu   $t6, $t6
        mflo    $t0
        mfhi    $t2
        sll     $t2, $t2, 29
        srl     $t0, $t0, 3
        or      $t2, $t2, $t0
        subu    $t1, $t1, $t2           // r / 8
        // q2 = (r / 8) Y / 2^32, rounded down (mult takes Y as Y - 2^32).
        mult    $t1, $t3
        mfhi    $t2
        addu    $t2, $t2, $t1           // q2
        sra     $t1, $t2, 27
        addu    $t1, $t9, $t1           // q's high word
        sll     $t2, $t2, 5             // q's low word
        // Rounded as a quotient of 1 or more (div_round): z = q + 0x400 + U.
        addiu   $t3, $t2, 0x400 + 100
        sltu    $t6, $t3, $t2
        addu    $t1, $t1, $t6
        andi    $t6, $t3, 0x7ff
        sltiu   $t6, $t6, 140           // a midpoint within the error
        srl     $t5, $t1, 11
        sll     $t9, $t1, 21
        srl     $t0, $t3, 11
        bne     $t6, $zero, 5f
        or      RL, $t9, $t0
        jr      $ra
        addu    RH, $t5, $t4
        // t = 2 S - 1 = (z - 2^10) >> 10 (th:tl; z may have passed 2^64 when
        // the root is just below 2^53: the borrow brings it back).  The
        // result is t >> 1, one more when M 2^54 > t^2 (D > 0, as for the
        // quotient).
5:      sltiu   $t6, $t3, 0x400
        addiu   $t3, $t3, -0x400
        subu    $t1, $t1, $t6
        srl     $t6, $t1, 10            // th
        sll     $t1, $t1, 22
        srl     $t3, $t3, 10
        or      $t3, $t3, $t1           // tl
        mul     $t0, $t3, $t6           // tl th, low word
        multu   $t3, $t3
        srl     $t5, $t6, 1
        sll     $t6, $t6, 31
        srl     $t1, $t3, 1
        or      RL, $t6, $t1            // t >> 1
        sll     $t0, $t0, 1
        sll     $t9, $t7, 22            // M 2^54, high word (its low word is 0)
        subu    $t9, $t9, $t0
        mfhi    $t0
        subu    $t9, $t9, $t0           // D
        blez    $t9, 6f
        addiu   $t0, RL, 1
        move    RL, $t0
        sltiu   $t6, RL, 1              // a carry into the high word
        addu    $t5, $t5, $t6
6:      jr      $ra
        addu    RH, $t5, $t4
9:      j       kolu_softdouble_sqrt_slow
        nop
        .end    sqrt
        .size   sqrt, .-sqrt
        .size   __ieee754_sqrt, .-__ieee754_sqrt

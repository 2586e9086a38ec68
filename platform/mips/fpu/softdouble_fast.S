// The common paths of __muldf3, __adddf3, __subdf3 and the comparisons
// (softdouble.h) in MIPS32 release 1 assembly: for products both exponents
// in a window whose products are all normal; for sums normal operands (or
// x + 0), exponents less than 32 or 55 and more apart, and a normal result;
// for comparisons finite operands.  Leaf code
// without a stack frame; everything else tail-jumps to the C++ routine
// (softdouble.cpp, kolu_softdouble_*_slow) with the operands untouched, so
// that the special cases have one implementation.
//
// o32 with -msoft-float passes a double in $a0:$a1 (and $a2:$a3) and
// returns it in $v0:$v1, the word at the lower address in the lower
// register: the low word first on a little-endian core.
//
// Rounding to nearest even on h:l (a 53-bit significand) with a guard word
// g below it (bit 0 sticky): up when g > 2^31 - (l & 1).
//
// HI/LO: at least two instructions between an mfhi/mflo and the next
// instruction that writes HI/LO (release 1 cores need them).

#if defined(__MIPSEB__)
#define AH $4
#define AL $5
#define BH $6
#define BL $7
#define RH $2
#define RL $3
#else
#define AL $4
#define AH $5
#define BL $6
#define BH $7
#define RL $2
#define RH $3
#endif

        .set    noreorder
        .set    noat
        // No floating-point value passes through these interfaces: the
        // object links with hard-float code too (the probe against the FPU).
        .gnu_attribute 4, 0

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
        // Both exponents in 0x300..0x4ff (magnitudes 2^-255 to 2^257): the
        // product is normal then.
        // (e - 0x300) << 20 of each has its top three bits clear.
        lui     $t9, 0x7ff0             // the exponent field
        and     $t0, AH, $t9
        and     $t1, BH, $t9
        lui     $t9, 0xd000             // -0x300 << 20
        addu    $t0, $t0, $t9
        addu    $t1, $t1, $t9
        or      $t2, $t0, $t1
        srl     $t2, $t2, 29
        bne     $t2, $zero, 9f
        addu    $t4, $t0, $t1
        // (e - 1) << 20 for the product's exponent e = ea + eb - 1023 (one
        // more when over): (ea + eb - 0x600) << 20 plus 0x200 << 20.
        lui     $t9, 0x2000
        addu    $t4, $t4, $t9
        lui     $t8, 0x8000             // the sign bit
        multu   AL, BL                  // x0 y0
        sll     $t2, AH, 11
        or      $t2, $t2, $t8
        srl     $t2, $t2, 11            // x1, with the hidden bit
        sll     $t3, BH, 11
        or      $t3, $t3, $t8
        srl     $t3, $t3, 11            // y1
        addiu   $at, $zero, 1           // multiplier of the carries moved into HI:LO
        mflo    $t6                     // w0
        mfhi    $t7                     // carry into the middle sum
        xor     $t5, AH, BH
        and     $t5, $t5, $t8           // the product's sign
        multu   $t7, $at                // HI:LO = carry
        maddu   AL, $t3                 // + x0 y1
        maddu   $t2, BL                 // + x1 y0
        addu    $t4, $t4, $t5           // sign and exponent field, less the hidden bit
        sltu    $t6, $zero, $t6         // w0 only matters as the sticky bit
        mflo    $t7                     // w1
        mfhi    $t1                     // carry into the top
        or      $t7, $t7, $t6           // (the sticky bit stays below the guard bits)
        srl     $t9, $t7, 20            // w1's bits that go into l when not over
        multu   $t1, $at
        maddu   $t2, $t3                // + x1 y1
        mflo    $t0
        mfhi    $t1
        // Keep 53 bits from the leading one: shift left by 12, or by 11
        // when over.
        srl     $t2, $t1, 9             // over
        bne     $t2, $zero, 2f
        sll     $t5, $t1, 12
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
        lui     $t9, 0x10
        addu    $t4, $t4, $t9           // one up in the exponent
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
        movz    $t3, $zero, $t2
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
// a + b, with b's sign flipped for a subtraction and $at the flip (0 or
// the sign bit) so that the slow path gets b back as it came.

// x + y, |x| >= |y| (x = xh:xl, y = yh:yl).
        .macro  add_ordered xh, xl, yh, yl
        and     $t0, \xh, $t9           // x's exponent field ($t9: 0x7ff00000)
        beq     $t0, $t9, 8f            // infinity or NaN
        and     $t1, \yh, $t9
        beq     $t1, $zero, 7f          // y zero or subnormal
        subu    $t2, $t0, $t1
        srl     $t2, $t2, 20            // d, the exponent difference
        sltiu   $t3, $t2, 32
        beq     $t3, $zero, 4f          // far apart
        sll     $t4, \xh, 12
        srl     $t4, $t4, 12
        lui     $t9, 0x10               // the hidden bit in the high word
        or      $t4, $t4, $t9           // x's significand, high word
        subu    $t0, \xh, $t4           // sign and exponent field, less the hidden bit
        sll     $t5, \yh, 12
        srl     $t5, $t5, 12
        or      $t5, $t5, $t9           // y's significand, high word
        // y >> d as nh:nl and g: the doubled shifts give 0 for d = 0.
        xori    $t3, $t2, 31            // 31 - d
        sll     $t6, $t5, 1
        sllv    $t6, $t6, $t3
        srlv    $t1, \yl, $t2
        or      $t1, $t1, $t6           // nl
        sll     $t7, \yl, 1
        sllv    $t7, $t7, $t3           // g
        xor     $t6, \xh, \yh
        bltz    $t6, 5f                 // signs differ
        srlv    $t6, $t5, $t2           // nh
        addu    $t1, \xl, $t1           // l
        sltu    $t3, $t1, \xl
        addu    $t4, $t4, $t6
        addu    $t4, $t4, $t3           // h
        srl     $t3, $t4, 21
        beq     $t3, $zero, 6f
        lui     $t8, 0x8000             // the sign bit, for the rounding
        // A carry to 2^53: one bit right, one up in the exponent, which
        // must stay below 0x7ff.
        andi    $t3, $t7, 1
        srl     $t7, $t7, 1
        or      $t7, $t7, $t3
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
        bne     $t3, $zero, 6f
        nop
        b       8f
        nop
        // x - y - g / 2^32, g borrowing when it is not zero.
5:      sltu    $t3, $zero, $t7
        subu    $t7, $zero, $t7
        sltu    $t2, \xl, $t1
        subu    $t1, \xl, $t1
        subu    $t4, $t4, $t6
        subu    $t4, $t4, $t2
        sltu    $t2, $t1, $t3
        subu    $t1, $t1, $t3
        subu    $t4, $t4, $t2           // h
        srl     $t3, $t4, 20
        bne     $t3, $zero, 6f          // the leading one stayed
        lui     $t8, 0x8000
        srl     $t3, $t4, 19
        beq     $t3, $zero, .Lcancel\@  // more than one bit cancelled
        // One bit cancelled: one left, one down in the exponent, which must
        // stay above 0.
        lui     $t3, 0x7ff0
        and     $t3, $t0, $t3
        beq     $t3, $zero, 8f
        subu    $t0, $t0, $t9
        sll     $t4, $t4, 1
        srl     $t3, $t1, 31
        or      $t4, $t4, $t3
        sll     $t1, $t1, 1
        srl     $t3, $t7, 31
        or      $t1, $t1, $t3
        sll     $t7, $t7, 1
6:      andi    $t9, $t1, 1
        subu    $t9, $t8, $t9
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
        beq     $t4, $zero, 8f
        clz     $t3, $t4
        addiu   $t3, $t3, -11           // n
        sll     $t2, $t0, 1
        srl     $t2, $t2, 21            // ex - 1
        sltu    $t2, $t2, $t3
        bne     $t2, $zero, 8f          // a subnormal result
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
        // x + 0 is x (x normal), as common as any sum in the benchmark.
7:      sll     $t3, \yh, 1
        or      $t3, $t3, \yl
        bne     $t3, $zero, 8f          // y subnormal
        nop
        beq     $t0, $zero, 8f          // x zero or subnormal too
        move    RL, \xl
        jr      $ra
        move    RH, \xh
        // y below a quarter of x's last place (d >= 55): the sum rounds
        // to x, also when x is a power of two and y takes from it.
4:      sltiu   $t3, $t2, 55
        bne     $t3, $zero, 8f
        move    RL, \xl
        jr      $ra
        move    RH, \xh
        .endm

        .section .text.__adddf3, "ax", @progbits
        .globl  __subdf3
        .ent    __subdf3
        .type   __subdf3, @function
__subdf3:
        lui     $at, 0x8000
        b       1f
        xor     BH, BH, $at
        .end    __subdf3
        .size   __subdf3, .-__subdf3

        .globl  __adddf3
        .ent    __adddf3
        .type   __adddf3, @function
__adddf3:
        move    $at, $zero
        // Order by magnitude: the high words without the sign, then the low.
1:      sll     $t0, AH, 1
        sll     $t1, BH, 1
        bne     $t0, $t1, 2f
        sltu    $t2, $t0, $t1
        sltu    $t2, AL, BL
2:      bne     $t2, $zero, 3f
        lui     $t9, 0x7ff0             // (the first instruction of either order)
        add_ordered AH, AL, BH, BL
3:      add_ordered BH, BL, AH, AL
        // The slow path, with b as it came.
8:      bne     $at, $zero, 9f
        lui     $t8, 0x8000
        j       kolu_softdouble_add_slow
        nop
9:      j       kolu_softdouble_sub_slow
        xor     BH, BH, $t8
        .end    __adddf3
        .size   __adddf3, .-__adddf3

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
        movn    $t1, $t2, $t3           // both negative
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

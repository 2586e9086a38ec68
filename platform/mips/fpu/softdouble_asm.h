// Shared by the software doubles' assembly (softdouble_fast.S,
// softdouble_divsqrt.S).
//
// o32 with -msoft-float passes a double in $a0:$a1 (and $a2:$a3) and
// returns it in $v0:$v1, the word at the lower address in the lower
// register: the low word first on a little-endian core.  AH:AL is the first
// operand, BH:BL the second, RH:RL the result.
#ifndef KOLU_PLATFORM_MIPS_FPU_SOFTDOUBLE_ASM_H
#define KOLU_PLATFORM_MIPS_FPU_SOFTDOUBLE_ASM_H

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

// Branches to \slow unless both exponents are in 0x300..0x4ff (magnitudes
// 2^-255 to 2^257), where products and quotients are all normal; leaves in
// $t0 and $t1 each operand's field under \mask << 16 (0x7ff0: the exponent
// field; 0xfff0: with the sign) less 0x300 << 20.  A sign stays in place in
// the window (below it the subtraction borrows from the sign, and the check
// fails).  The instruction after it is the branch's delay slot.
        .macro  both_exponents_in_window mask, slow
        lui     $t9, \mask
        and     $t0, AH, $t9
        and     $t1, BH, $t9
        lui     $t9, 0xd000             // -0x300 << 20
        addu    $t0, $t0, $t9
        addu    $t1, $t1, $t9
        or      $t2, $t0, $t1
        sll     $t2, $t2, 1             // (a sign aside)
        srl     $t2, $t2, 30            // bits 29..30: either outside the window
        bne     $t2, $zero, \slow
        .endm

#endif

// Reset stub: the code a core runs from its reset vector (0xbfc00000,
// kseg1, uncached) up to the image's entry.  Out of reset a MIPS32 core is
// in kernel mode with Status.ERL and Status.BEV set, its caches and Count
// in an unknown state, and nothing loaded where the image expects it; the
// stub brings it to what the image's contract asks (docs/porting.md,
// section 3) and jumps to __start at its kseg0 address.  Release 1 code
// only (no ehb, ext or ins: ehb is sll $0,$0,3, a nop on release 1), no
// FPU instruction, no memory access outside the caches' own tags: it runs
// before RAM holds anything of the image's.  The image itself must already
// be in RAM (loaded by the testbench, or copied by a ROM loader placed
// here instead of the jump).
#include "contract/machine_contract.h"

        .set    mips32                  // release 1 instructions only
        .set    noreorder
        .set    noat
// Invalidates one primary cache by index, its geometry from Config1 in $t1:
// sets per way 64 << S, line size 2 << L bytes (L = 0: no cache), ways
// A + 1, the fields at bits s, l, a.  op: the CACHE operation.
        .macro  invalidate_cache s, l, a, op
        srl     $t2, $t1, \l
        andi    $t2, $t2, 7
        beqz    $t2, 2f
        li      $t3, 2
        sllv    $t2, $t3, $t2           // line size in bytes
        srl     $t4, $t1, \s
        andi    $t4, $t4, 7
        li      $t3, 64
        sllv    $t4, $t3, $t4           // sets per way
        srl     $t5, $t1, \a
        andi    $t5, $t5, 7
        addiu   $t5, $t5, 1             // ways
        multu   $t4, $t5
        mflo    $t4
        multu   $t4, $t2
        mflo    $t4                     // bytes
        lui     $t6, 0x8000
        addu    $t7, $t6, $t4
1:      cache   \op, 0($t6)
        addu    $t6, $t6, $t2
        bne     $t6, $t7, 1b
        nop
2:
        .endm

// Writes an 8-bit value to the GT-64120 register at offset from $t1.  Its
// registers are little-endian whatever the core's order: a big-endian core
// writes the value with its bytes reversed (in the top byte).
        .macro  gt_write value, offset
#ifdef __MIPSEB__
        lui     $t0, \value << 8
#else
        li      $t0, \value
#endif
        sw      $t0, \offset($t1)
        .endm

        .section .text.reset, "ax", @progbits
        .globl  __reset
        .ent    __reset
__reset:
        // Status: ERL off (an eret or the image's stack would otherwise
        // follow ERL's rules), EXL off, IE off, kernel mode; BEV stays set
        // until the image moves the vectors (its start-up clears it).
        lui     $t0, 0x0040             // BEV
        mtc0    $t0, $12
        sll     $zero, $zero, 3         // ehb on release 2, a nop before
        // Cause: no software interrupt pending, IV off.  Compare written
        // clears the timer interrupt that Count = Compare = 0 leaves pending
        // at reset (Cause.IP7); it comes back only after 2^32 ticks.
        mtc0    $zero, $13
        li      $t0, -1
        mtc0    $t0, $11
        mtc0    $zero, $9               // Count from 0

        // Caches: invalidate every line of the primary caches by index
        // (TagLo = 0), so that kseg0 reads and fetches see RAM.  The sizes
        // come from Config1; a cache whose line size field is 0 is absent.
        // On a machine without caches (mipsmon, QEMU) the CACHE operations
        // do nothing.
        mtc0    $zero, $28              // TagLo
        mtc0    $zero, $29              // TagHi
        mfc0    $t1, $16, 1             // Config1
        // I-cache: IS bits 24:22, IL 21:19, IA 18:16.
        invalidate_cache 22, 19, 16, 0x08   // Index_Store_Tag_I
        // D-cache: DS bits 15:13, DL 12:10, DA 9:7.
        invalidate_cache 13, 10, 7, 0x09    // Index_Store_Tag_D
        // kseg0 cacheable (Config.K0 = 3, write-back), now that the tags
        // are clean.
        mfc0    $t0, $16
        li      $t1, -8
        and     $t0, $t0, $t1
        ori     $t0, $t0, 3
        mtc0    $t0, $16
        sll     $zero, $zero, 3         // ehb

#ifdef KOLU_RESET_MALTA
        // The board's own set-up goes here.  On a Malta: the GT-64120
        // system controller's windows as its firmware leaves them, its
        // registers moved from 0x14000000 to 0x1be00000 and the PCI I/O
        // space (the UARTs at 0x180003f8 and 0x180002f8) at 0x18000000.
        lui     $t1, 0xb400
        gt_write 0xdf, 0x68             // internal space decode: 0x1be00000
        lui     $t1, 0xbbe0
        gt_write 0xc0, 0x48             // PCI0 I/O low decode: 0x18000000
        gt_write 0x40, 0x50             // PCI0 I/O high decode: 2 MiB
#endif

        // The entry's registers: v0 = 0 (no loader clean-up function), sp
        // at KOLU_STACK_TOP, where argc is read (0($sp)); the start-up then
        // moves the stack to the top of RAM.
        move    $v0, $zero
        li      $sp, KOLU_STACK_TOP
        // The image's entry at its kseg0 address: leaves the ROM's kseg1.
        li      $t9, KOLU_IMAGE_BASE
        jr      $t9
        nop

        // An exception with BEV set before the image runs (bad RAM, a
        // cache fault) lands at 0xbfc00380 (or 0xbfc00200 for a TLB
        // refill): stop there with failure, as the image's end would: the
        // status 1 to the exit port (for a harness that reads it), then
        // the UHI exit with 1.
        .org    0x200
        b       9f
        nop
        .org    0x380
9:
        li      $a0, 1                  // status 1
        li      $t0, KOLU_EXIT_PORT
        sw      $a0, 0($t0)
        li      $t9, 1                  // UHI exit
        sdbbp   1
        b       .
        nop
        .end    __reset

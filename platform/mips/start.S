// Entry point of the image.  The machine enters here in kernel mode with
// sp = 0x80000000 (or wherever its stack is), .bss already zero.  mipsmon
// follows the contract of machine_contract.h; a board (QEMU's Malta) enters
// with its own stack and no monitor of its own, and gets both from here.
#include "contract/machine_contract.h"

        .set    noreorder
        .section .text.__start, "ax", @progbits
        .globl  __start
        .ent    __start
        .type   __start, @function
__start:
        // The FPU: some machines leave Status.CU1 off at reset.  The run
        // takes no interrupts (IE off).  Status.BEV on while EBase changes,
        // as the architecture asks.
        mfc0    $t0, $12
        lui     $t1, 0x2040             // CU1, BEV
        or      $t0, $t0, $t1
        ori     $t0, $t0, 1
        xori    $t0, $t0, 1             // IE off
        mtc0    $t0, $12
        ehb
        // A release 6 core (Config.AR = 2) reencoded or dropped instructions
        // of this image, the CACHE below the first: the board monitor says
        // so in one line rather than hang (board.S).
        mfc0    $t3, $16
        andi    $t3, $t3, 0x1c00        // Config.AR
        li      $t4, 0x0800             // AR = 2: release 6
        bne     $t3, $t4, 12f
        nop
        j       kolu_board_refuse_release6
        nop
12:
        // Exceptions go to the image's own vectors (board.S), which serve
        // the traps on a board whose monitor is the image itself.  A
        // machine that performs the traps (mipsmon) never takes them.
        // A core without EBase (release 1, where writing it may even be
        // reserved) or one that ignores it takes exceptions at the fixed
        // vectors at 0x80000000: copies of the general (0x180) and
        // interrupt (0x200) entries go there first, written back from the
        // data cache, with stale lines dropped from the instruction cache
        // (CACHE, not release 2's synci; both harmless without caches).
        // The TLB refill vector at 0x80000000 is left alone: that word is
        // argc for a machine that starts sp there, and the run maps nothing.
        lui     $t2, %hi(__kolu_vectors)
        addiu   $t2, $t2, %lo(__kolu_vectors)
        lui     $t3, 0x8000
        .irp    off, 0x180, 0x200
        .irp    word, 0, 4, 8, 12
        lw      $t4, \off + \word($t2)
        sw      $t4, \off + \word($t3)
        .endr
        cache   0x15, \off($t3)        // Hit_Writeback_Inv_D
        cache   0x10, \off($t3)        // Hit_Invalidate_I
        .endr
        sync
        mfc0    $t3, $16
        andi    $t3, $t3, 0x1c00        // Config.AR: 0 is release 1
        beqz    $t3, 8f
        nop
        mtc0    $t2, $15, 1             // EBase
        ehb
8:      lui     $t1, 0x0040
        nor     $t1, $t1, $zero
        and     $t0, $t0, $t1           // BEV off
        mtc0    $t0, $12
        ehb

        // abicalls code (libm) reaches its GOT through $gp.
        lui     $gp, %hi(_gp)
        addiu   $gp, $gp, %lo(_gp)

        // libm sets errno through the thread pointer (rdhwr $29): point it
        // at the image's TLS block.  Without UserLocal (Config3.ULRI) the
        // machine has to emulate rdhwr $29 with the same value.
        mfc0    $t0, $16, 1
        bgez    $t0, 1f                 // Config1.M: is there a Config2?
        nop
        mfc0    $t0, $16, 2
        bgez    $t0, 1f                 // Config2.M: is there a Config3?
        nop
        mfc0    $t0, $16, 3
        andi    $t0, $t0, 0x2000        // Config3.ULRI
        beqz    $t0, 1f
        nop
        lui     $t0, %hi(__kolu_tp)
        addiu   $t0, $t0, %lo(__kolu_tp)
        mtc0    $t0, $4, 2              // UserLocal
        ehb
1:
        move    $s0, $sp                // argc, then argv[], as handed over

        // The stack of the contract (sp at KOLU_STACK_TOP, growing into
        // kuseg) is usable only where kuseg is not behind the TLB, i.e.
        // with Status.ERL set, as mipsmon starts.  Anything else (a board's
        // loader hands over a few KiB of its own, and kuseg is unmapped)
        // gets the image's stack at the top of RAM.
        li      $t0, KOLU_STACK_TOP
        bne     $sp, $t0, 5f
        nop
        mfc0    $t0, $12
        andi    $t0, $t0, 4             // Status.ERL
        bnez    $t0, 6f
        nop
5:      li      $sp, KOLU_BOARD_STACK_TOP
6:
        addiu   $sp, $sp, -16           // four scratch words

        // A clean-up function from the loader, if any, arrives in $v0.
        beqz    $v0, 2f
        nop
        move    $a0, $v0
        lui     $t9, %hi(atexit)
        addiu   $t9, $t9, %lo(atexit)
        jalr    $t9
        nop
2:
        // Started with sp at the top of the stack: the scratch words start
        // out zero.
        li      $t0, KOLU_STACK_TOP - 16
        bne     $sp, $t0, 3f
        nop
        sw      $zero, 0($sp)
        sw      $zero, 4($sp)
        sw      $zero, 8($sp)
        sw      $zero, 12($sp)
3:
        lw      $a0, 0($sp)
        lw      $a1, 4($sp)
        lw      $a2, 8($sp)
        lw      $a3, 12($sp)
        lui     $t9, %hi(__libc_init_first)
        addiu   $t9, $t9, %lo(__libc_init_first)
        jalr    $t9
        nop

        lw      $a0, 0($sp)
        lw      $a1, 4($sp)
        lw      $a2, 8($sp)
        lw      $a3, 12($sp)
        lui     $t9, %hi(_init)
        addiu   $t9, $t9, %lo(_init)
        jalr    $t9
        nop

        lui     $a0, %hi(_fini)
        addiu   $a0, $a0, %lo(_fini)
        lui     $t9, %hi(atexit)
        addiu   $t9, $t9, %lo(atexit)
        jalr    $t9
        nop

        // main(argc, argv, envp): envp follows argv's terminating null.
        lw      $a0, 0($s0)
        addiu   $a1, $s0, 4
        sll     $t0, $a0, 2
        addu    $a2, $a1, $t0
        addiu   $a2, $a2, 4
        lui     $t9, %hi(main)
        addiu   $t9, $t9, %lo(main)
        jalr    $t9
        nop

        move    $a0, $v0
        lui     $t9, %hi(exit)
        addiu   $t9, $t9, %lo(exit)
        jalr    $t9
        nop

        // exit does not return; should it, stay here.
4:      b       4b
        nop

        .end    __start
        .size   __start, . - __start


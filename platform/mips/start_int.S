// Entry point of the integer-only image (kolu-int.elf).  The machine enters
// here in kernel mode, .bss already zero, with any stack or none: the image
// takes its own at the top of RAM.  Nothing here can raise an exception on
// a MIPS32 release 1 core: no FPU set-up, no vectors (the image needs
// none), no cache operation, no release 2 hazard barrier.
#include "contract/machine_contract.h"

        .set    noreorder

        // A call by absolute address, through $t9 as abicalls code expects.
        .macro  call_abs name
        lui     $t9, %hi(\name)
        addiu   $t9, $t9, %lo(\name)
        jalr    $t9
        nop
        .endm

        .section .text.__start, "ax", @progbits
        .globl  __start
        .ent    __start
        .type   __start, @function
__start:
        // Interrupts off (Status.IE): the run takes none.
        mfc0    $t0, $12
        ori     $t0, $t0, 1
        xori    $t0, $t0, 1
        mtc0    $t0, $12

        // A release 6 core (Config.AR = 2) has no jr (the first return
        // would be a reserved instruction, and with no vector the core
        // would loop at its boot vector): say so in one line and end
        // with failure, using only instructions release 6 kept.
        mfc0    $t3, $16
        andi    $t3, $t3, 0x1c00        // Config.AR
        li      $t4, 0x0800             // AR = 2: release 6
        beq     $t3, $t4, refuse_release6
        nop

        // abicalls code reaches its GOT through $gp.
        lui     $gp, %hi(_gp)
        addiu   $gp, $gp, %lo(_gp)

        li      $sp, KOLU_BOARD_STACK_TOP - 16   // four scratch words

        call_abs _init

        // main(0, argv, envp), both empty lists: a null word on the stack.
        sw      $zero, 0($sp)
        move    $a0, $zero
        move    $a1, $sp
        move    $a2, $sp
        call_abs main
        move    $a0, $v0
        call_abs exit

        // exit does not return; should it, stay here.
1:      b       1b
        nop

        .end    __start
        .size   __start, . - __start

        // The line on the error stream's UART, as board.S says it for
        // kolu.elf; the status 1 to the exit port, then the UHI exit in
        // release 6's encoding of sdbbp.  Branches and jumps here are
        // beq and bne only, which release 6 kept.
        .ent    refuse_release6
        .type   refuse_release6, @function
refuse_release6:
        lui     $t2, %hi(release6_line)
        addiu   $t2, $t2, %lo(release6_line)
        li      $t3, KOLU_BOARD_ERROR_UART
1:      lbu     $t4, 0($t2)
        beq     $t4, $zero, 3f
        nop
2:      lbu     $t5, 5($t3)             // LSR: wait for THRE
        andi    $t5, $t5, 0x20
        beq     $t5, $zero, 2b
        nop
        sb      $t4, 0($t3)             // THR
        beq     $zero, $zero, 1b
        addiu   $t2, $t2, 1
3:      li      $4, 1                   // status 1
        li      $t3, KOLU_EXIT_PORT
        sw      $4, 0($t3)
        li      $25, 1                  // UHI exit
        .word   0x0000004e              // sdbbp 1, release 6 encoding
4:      beq     $zero, $zero, 4b
        nop
        .end    refuse_release6
        .size   refuse_release6, . - refuse_release6

        .section .rodata.release6_line, "a", @progbits
release6_line:
        .asciz  "kolu: this MIPS32 image cannot run on a release 6 core (Config.AR = 2)\n"

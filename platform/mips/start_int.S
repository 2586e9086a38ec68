// Entry point of the integer-only image (kolu-int.elf).  The machine enters
// here in kernel mode, .bss already zero, with any stack or none: the image
// takes its own at the top of RAM.  Nothing here can raise an exception on
// a MIPS32 release 1 core: no FPU set-up, no vectors (the image needs
// none), no cache operation, no release 2 hazard barrier.
#include "contract/machine_contract.h"
#include "platform/mips/release6.h"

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

        // The refusal of a release 6 core, with the status to the exit
        // port too.
        refuse_release6 refuse_release6, 1

// Entry point of the board images (kolu-mips1*.elf), for MIPS I integer
// cores: the first instruction of the image.  The core may reach it through
// another view of the same RAM (a reset vector in kseg1 that the RAM
// repeats at, for instance), so the first step is an absolute jump to the
// address it is linked at.  Nothing here touches CP0 or raises an
// exception; .bss is already zero (the .bin and .hex hold it as zeros).
// The assembler keeps its order (reorder mode) and fills the load and
// branch delay slots itself, as MIPS I needs.
#include "board_profile.h"

        .section .text.__start, "ax", @progbits
        .globl  __start
        .ent    __start
        .type   __start, @function
__start:
        la      $t0, 1f
        jr      $t0
1:
        // Small data is reached through $gp.
        la      $gp, _gp
        li      $sp, KOLU_PROFILE_STACK_TOP

        la      $t9, _init
        jalr    $t9

        // main(0, argv, envp), both empty lists: a null word on the stack.
        sw      $zero, 0($sp)
        move    $a0, $zero
        move    $a1, $sp
        move    $a2, $sp
        la      $t9, main
        jalr    $t9
        move    $a0, $v0
        la      $t9, exit
        jalr    $t9

        // exit does not return; should it, stay here.
2:      b       2b

        .end    __start
        .size   __start, . - __start

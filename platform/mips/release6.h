// The refusal of a release 6 core, shared by the start-ups of kolu.elf
// (board.S) and kolu-int.elf (start_int.S): one line on the error UART and
// the end of the run with status 1 (UHI exit, through release 6's SDBBP
// encoding), using only instructions release 6 kept (beq, bne; no
// branch-likely, no jr).  The UART is used as the board's firmware left it.
// exit_port 1: the status is stored to KOLU_EXIT_PORT first, for a harness
// that watches it.
#ifndef KOLU_PLATFORM_MIPS_RELEASE6_H
#define KOLU_PLATFORM_MIPS_RELEASE6_H

#include "contract/machine_contract.h"

        .macro  refuse_release6 name, exit_port
        .ent    \name
        .type   \name, @function
\name:
        lui     $t2, %hi(.Lrelease6_line\@)
        addiu   $t2, $t2, %lo(.Lrelease6_line\@)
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
        .if \exit_port
        li      $t3, KOLU_EXIT_PORT
        sw      $4, 0($t3)
        .endif
        li      $25, 1                  // UHI exit
        .word   0x0000004e              // sdbbp 1, release 6 encoding
        beq     $zero, $zero, 3b
        nop
        .end    \name
        .size   \name, . - \name

        .pushsection .rodata.\name\()_line, "a", @progbits
.Lrelease6_line\@:
        .asciz  "kolu: this MIPS32 image cannot run on a release 6 core (Config.AR = 2)\n"
        .popsection
        .endm

#endif

// The resident monitor's way in and out: the exception vectors and the code
// that saves the registers, calls kolu_board_exception (board.cpp) on a
// stack of its own, and resumes at the EPC it leaves in the frame.
//
// A machine that intercepts the traps itself (mipsmon) never takes these
// vectors; on a board they serve the console and error traps, the end-of-run
// breaks, rdhwr $29 and, on a core without an FPU, every floating-point
// instruction, and report anything else.  A core that ignores EBase gets
// copies of the 0x180 and 0x200 entries at its fixed vectors (start.S).
#include "platform/mips/board.h"
#include "contract/machine_contract.h"
#include "platform/mips/release6.h"

        .set    noreorder
        .set    noat

// EBase + 0x000 TLB refill, + 0x100 cache error, + 0x180 everything else,
// + 0x200 interrupts (if Cause.IV were set).  The block must be 4 KiB aligned
// for EBase; kolu.ld places it.
        .section .kolu_vectors, "ax", @progbits
        .balign 4096
        // Every vector goes to the one handler.
        .macro  to_handler
        lui     $k0, %hi(kolu_board_entry)
        addiu   $k0, $k0, %lo(kolu_board_entry)
        jr      $k0
        nop
        .endm

        // A function to the symbol table, so that traces and profiles name it.
        .globl  __kolu_vectors
        .type   __kolu_vectors, @function
__kolu_vectors:
        .org    0x000
        to_handler
        .org    0x100
        to_handler
        .org    0x180
        to_handler
        .org    0x200
        to_handler
        .size   __kolu_vectors, . - __kolu_vectors

        .text
        .ent    kolu_board_entry
        .type   kolu_board_entry, @function
kolu_board_entry:
        lui     $k0, %hi(kolu_board_frame)
        addiu   $k0, $k0, %lo(kolu_board_frame)
        lw      $k1, KOLU_FRAME_BUSY($k0)
        bnez    $k1, 9f                 // a fault inside the monitor
        nop
        sw      $1, 4($k0)
        sw      $2, 8($k0)
        sw      $3, 12($k0)
        sw      $4, 16($k0)
        sw      $5, 20($k0)
        sw      $6, 24($k0)
        sw      $7, 28($k0)
        sw      $8, 32($k0)
        sw      $9, 36($k0)
        sw      $10, 40($k0)
        sw      $11, 44($k0)
        sw      $12, 48($k0)
        sw      $13, 52($k0)
        sw      $14, 56($k0)
        sw      $15, 60($k0)
        sw      $16, 64($k0)
        sw      $17, 68($k0)
        sw      $18, 72($k0)
        sw      $19, 76($k0)
        sw      $20, 80($k0)
        sw      $21, 84($k0)
        sw      $22, 88($k0)
        sw      $23, 92($k0)
        sw      $24, 96($k0)
        sw      $25, 100($k0)
        sw      $28, 112($k0)
        sw      $29, 116($k0)
        sw      $30, 120($k0)
        sw      $31, 124($k0)
        mfhi    $8
        sw      $8, KOLU_FRAME_HI($k0)
        mflo    $8
        sw      $8, KOLU_FRAME_LO($k0)
        mfc0    $8, $14                 // EPC
        sw      $8, KOLU_FRAME_EPC($k0)
        mfc0    $8, $13                 // Cause
        sw      $8, KOLU_FRAME_CAUSE($k0)
        mfc0    $8, $12                 // Status
        sw      $8, KOLU_FRAME_STATUS($k0)
        mfc0    $8, $8                  // BadVAddr
        sw      $8, KOLU_FRAME_BADVADDR($k0)
        li      $8, 1
        sw      $8, KOLU_FRAME_BUSY($k0)

        lui     $gp, %hi(_gp)
        addiu   $gp, $gp, %lo(_gp)
        lui     $sp, %hi(kolu_monitor_stack + KOLU_MONITOR_STACK_SIZE)
        addiu   $sp, $sp, %lo(kolu_monitor_stack + KOLU_MONITOR_STACK_SIZE)
        lui     $t9, %hi(kolu_board_exception)
        addiu   $t9, $t9, %lo(kolu_board_exception)
        jalr    $t9
        move    $a0, $k0

        lui     $k0, %hi(kolu_board_frame)
        addiu   $k0, $k0, %lo(kolu_board_frame)
        lw      $8, KOLU_FRAME_EPC($k0)
        mtc0    $8, $14
        ehb
        lw      $8, KOLU_FRAME_HI($k0)
        mthi    $8
        lw      $8, KOLU_FRAME_LO($k0)
        mtlo    $8
        sw      $zero, KOLU_FRAME_BUSY($k0)
        lw      $1, 4($k0)
        lw      $2, 8($k0)
        lw      $3, 12($k0)
        lw      $4, 16($k0)
        lw      $5, 20($k0)
        lw      $6, 24($k0)
        lw      $7, 28($k0)
        lw      $8, 32($k0)
        lw      $9, 36($k0)
        lw      $10, 40($k0)
        lw      $11, 44($k0)
        lw      $12, 48($k0)
        lw      $13, 52($k0)
        lw      $14, 56($k0)
        lw      $15, 60($k0)
        lw      $16, 64($k0)
        lw      $17, 68($k0)
        lw      $18, 72($k0)
        lw      $19, 76($k0)
        lw      $20, 80($k0)
        lw      $21, 84($k0)
        lw      $22, 88($k0)
        lw      $23, 92($k0)
        lw      $24, 96($k0)
        lw      $25, 100($k0)
        lw      $28, 112($k0)
        lw      $29, 116($k0)
        lw      $30, 120($k0)
        lw      $31, 124($k0)
        lw      $k1, KOLU_FRAME_STATUS($k0)
        andi    $k1, $k1, 4             // Status.ERL
        bnez    $k1, 7f
        lw      $k0, KOLU_FRAME_EPC($k0)
        eret

        // A core started with Status.ERL set (kuseg unmapped, as mipsmon
        // starts) would eret to ErrorEPC and clear ERL, losing the kuseg
        // stack: leave EXL by hand instead, ERL kept, and jump back.  The
        // run is in kernel mode with interrupts off either way.
7:      mfc0    $k1, $12
        ori     $k1, $k1, 2
        xori    $k1, $k1, 2             // EXL off
        mtc0    $k1, $12
        ehb
        jr      $k0
        nop

        // The monitor faulted: nothing it prints can be trusted, so leave
        // at once with the failure status (UHI exit, see board.cpp).
9:      li      $25, 1
        li      $4, 1
        sdbbp   1
8:      b       8b
        nop
        .end    kolu_board_entry
        .size   kolu_board_entry, . - kolu_board_entry

        // uint32_t kolu_board_fpr_read(uint32_t n) and
        // void kolu_board_fpr_write(uint32_t n, uint32_t value): the real
        // FPU's register n, for an FPU that lacks mfhc1 and mthc1.  Each
        // table entry is two instructions, the move in the return's slot.
        .macro  fpr_table name, move
        .ent    \name
        .globl  \name
        .type   \name, @function
\name:
        lui     $t0, %hi(1f)
        addiu   $t0, $t0, %lo(1f)
        sll     $a0, $a0, 3
        addu    $t0, $t0, $a0
        jr      $t0
        nop
1:
        .set    push
        .set    fp=32                   // FR = 0: the odd registers too
        .irp    n, 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
        jr      $ra
        \move   $f\n
        .endr
        .set    pop
        .end    \name
        .size   \name, . - \name
        .endm

        fpr_table kolu_board_fpr_read, "mfc1 $v0,"
        fpr_table kolu_board_fpr_write, "mtc1 $a1,"

        // A release 6 core, found by the start-up (start.S).
        .globl  kolu_board_refuse_release6
        refuse_release6 kolu_board_refuse_release6, 0

        .section .bss.kolu_board, "aw", @nobits
        .balign 8
        .globl  kolu_board_frame
kolu_board_frame:
        .space  KOLU_FRAME_SIZE
        .balign 8
kolu_monitor_stack:
        .space  KOLU_MONITOR_STACK_SIZE

// What the bare-metal image and the machine that runs it (mipsmon, or a
// board's monitor) agree on.  Plain macros so that start.S, the image's C++
// and the monitor can all include it.
#pragma once

// RAM: physical 0 .. KOLU_RAM_SIZE, seen through kseg0 (cached) and kseg1
// (uncached).  The image is linked into kseg0 at KOLU_IMAGE_BASE; the first
// megabyte is left to the machine (vectors, boot data).
#define KOLU_KSEG0 0x80000000
#define KOLU_KSEG1 0xa0000000
#define KOLU_RAM_SIZE 0x01000000
#define KOLU_IMAGE_BASE 0x80100000

// The stack pointer at entry.  The stack grows down into kuseg, which the
// machine maps below this address.
#define KOLU_STACK_TOP 0x80000000
#define KOLU_STACK_SIZE 0x00100000

// A board that hands over another stack (or this one with kuseg behind the
// TLB) gets the image's own: the top megabyte of RAM, in kseg0.
#define KOLU_BOARD_STACK_TOP (KOLU_KSEG0 + KOLU_RAM_SIZE)
#define KOLU_BOARD_STACK_SIZE 0x00100000

// Console: `teq $zero,$zero` (trap code 0) with the character in $v0.
#define KOLU_CONSOLE_TRAP_WORD 0x00000034
// Standard error stream: `teq $zero,$zero,1`, character in $v0.
#define KOLU_ERROR_TRAP_WORD 0x00000074

// End of run: the code field of `break`.
#define KOLU_BREAK_SUCCESS 0xffff0
#define KOLU_BREAK_FAILURE 0xfffff

// Write-only progress byte register (kseg1, uncached).
#define KOLU_PROGRESS_PORT 0xaf010000

// The resident monitor of boards (board.S, board.cpp): the 16550 UARTs it
// prints on, through kseg1.  These are the Malta's: COM1 at physical
// 0x180003f8 carries the console, COM2 at 0x180002f8 the error stream and
// the monitor's own diagnostics.
#define KOLU_BOARD_CONSOLE_UART 0xb80003f8
#define KOLU_BOARD_ERROR_UART 0xb80002f8

// The integer-only image (kolu-int.elf), for cores with neither an FPU nor
// exceptions, takes no exception in a correct run.  Its console goes to
// KOLU_BOARD_CONSOLE_UART, its error stream to KOLU_BOARD_ERROR_UART, one
// byte at a time: it reads LSR (base + 5) until bit 5 (THRE) is set, then
// writes the byte to THR (base + 0); it touches no other UART register and
// sets up no divisor.  It ends with a word store of the status (0 success,
// 1 failure) to KOLU_EXIT_PORT, then the UHI exit `sdbbp 1` ($t9 = 1, $a0
// = the status), then a branch to itself.  The exit port is a RAM word of
// the machine's first megabyte (physical 0x000ffffc) that nothing else
// uses: harmless on a board that does not watch it.
#define KOLU_EXIT_PORT 0xa00ffffc

// The board images (kolu-mips1*.elf) end as their board profile says: a
// word store of the status, and/or an end byte on the console, then a
// branch to itself.  Where the profile gives no status store, a failure
// shows as this line on the error stream just before the end byte.
#define KOLU_BOARD_FAILURE_LINE "kolu: the run failed (status 1)\n"

// Count (CP0 register 9) advances by one every this many instructions.
#define KOLU_INSNS_PER_COUNT 2

// Symbols with C linkage that a machine or tool may look up in the image's
// symbol table to watch the run (none is needed to run it):
//   FILL, PSET          the drawing calls, parameter block at $a0: five
//                       16-bit fields x1, y1, x2, y2, color (FILL) or three
//                       x, y, color (PSET)
//   d_width, d_height   the display size in pixels (int), set at set-up
//   kolu_build_info     "key=value" lines: version, compiler, flags
//   kolu_signature      the result signature (32-bit word): FNV-1a over
//                       every traced colour, then the preview bitmap; final
//                       once the picture is printed (after the second Count
//                       read), before the end-of-run break
//   kolu_signature_expected  the value a correct run ends with (32-bit word
//                       in the constants); the image itself ends with the
//                       failure break when the two differ
//   kolu_fpu_emulated   uint32_t: floating-point instructions the image's
//                       board monitor carried out in software (no FPU, or
//                       an FPU without mfhc1/mthc1); 0 when the core's FPU
//                       did everything or no vector was ever taken
#define KOLU_SYM_FILL "FILL"
#define KOLU_SYM_PSET "PSET"
#define KOLU_SYM_DISPLAY_WIDTH "d_width"
#define KOLU_SYM_DISPLAY_HEIGHT "d_height"
#define KOLU_SYM_BUILD_INFO "kolu_build_info"
#define KOLU_SYM_SIGNATURE "kolu_signature"
#define KOLU_SYM_SIGNATURE_EXPECTED "kolu_signature_expected"
#define KOLU_SYM_FPU_EMULATED "kolu_fpu_emulated"

// Thread pointer (what `rdhwr $29` yields): the TLS block's start plus this
// bias, as the MIPS TLS ABI defines it.  The image uses its own TLS segment
// as the one thread's block.
#define KOLU_TP_BIAS 0x7000

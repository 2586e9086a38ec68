/*
 * Memory map of the board images (kolu-mips1*.elf).  The board's profile
 * gives the addresses (board_memory.ld, written by kolu-board):
 *
 *   KOLU_LINK               the image: .text (entry __start first), .rodata,
 *                           .data, small data, .bss (the arena among it)
 *   ... up to KOLU_STACK_TOP  the stack, growing down towards the image
 *   the last 32 bytes of RAM  main's argument area, then 16 bytes left to
 *                           the harness
 *
 * The .bin and .hex hold .bss as zeros: the loader needs to zero nothing.
 * Three loadable segments, each starting on a 4 KiB page, as kolu.ld's: a
 * machine can protect code and constants page by page.
 */
OUTPUT_FORMAT("elf32-tradlittlemips", "elf32-tradbigmips", "elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(__start)
INCLUDE board_memory.ld

/* The least stack the run must find below KOLU_STACK_TOP (bytes): kolu's
 * deepest call chain needs about 2 KiB (mipsmon reports the high-water
 * mark); the margin is for a compiler that spends more. */
KOLU_MIN_STACK = 0x2000;

PHDRS
{
  text PT_LOAD FLAGS(5);      /* R X */
  rodata PT_LOAD FLAGS(4);    /* R */
  data PT_LOAD FLAGS(6);      /* R W */
  abiflags 0x70000003;        /* PT_MIPS_ABIFLAGS */
}

SECTIONS
{
  . = KOLU_LINK;

  .text : {
    KEEP(*(.text.__start))
    *(.text .text.* .stub .MIPS.stubs)
  } :text
  PROVIDE(etext = .);

  . = ALIGN(0x1000);
  .rodata : { *(.rodata .rodata.*) } :rodata
  .MIPS.abiflags : { *(.MIPS.abiflags) } :rodata :abiflags

  . = ALIGN(0x1000);
  .preinit_array : {
    PROVIDE_HIDDEN(__preinit_array_start = .);
    KEEP(*(.preinit_array))
    PROVIDE_HIDDEN(__preinit_array_end = .);
  } :data
  .init_array : {
    PROVIDE_HIDDEN(__init_array_start = .);
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) SORT_BY_INIT_PRIORITY(.ctors.*)))
    KEEP(*(.init_array .ctors))
    PROVIDE_HIDDEN(__init_array_end = .);
  }
  .fini_array : {
    PROVIDE_HIDDEN(__fini_array_start = .);
    KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*) SORT_BY_INIT_PRIORITY(.dtors.*)))
    KEEP(*(.fini_array .dtors))
    PROVIDE_HIDDEN(__fini_array_end = .);
  }

  .data : { *(.data .data.*) }

  . = ALIGN(16);
  _gp = . + 0x7ff0;
  .got : { *(.got.plt) *(.got) }
  .sdata : { *(.sdata .sdata.* .lit8 .lit4) }

  .bss : {
    __bss_start = .;
    *(.sbss .sbss.* .scommon)
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
  }
  _end = .;
  PROVIDE(end = .);
  ASSERT(_end + KOLU_MIN_STACK <= KOLU_STACK_TOP,
         "board profile: ram.size: the image and its least stack do not fit in the board's RAM")

  .mdebug.abi32 0 : { KEEP(*(.mdebug.abi32)) }
  .gnu.attributes 0 : { KEEP(*(.gnu.attributes)) }
  .comment 0 : { *(.comment) }
  .debug_info 0 : { *(.debug_info) }
  .debug_abbrev 0 : { *(.debug_abbrev) }
  .debug_line 0 : { *(.debug_line) }
  .debug_str 0 : { *(.debug_str) }
  .debug_aranges 0 : { *(.debug_aranges) }
  /DISCARD/ : { *(.eh_frame .eh_frame_hdr .note.* .pdr .gcc_except_table .tdata .tbss) }
}

/*
 * Memory map of the image (see machine_contract.h for the shared numbers):
 *
 *   0x7ff00000-0x7fffffff  stack (kuseg), mapped by the machine; sp starts at
 *                          0x80000000
 *   0x80000000-0x800fffff  left to the machine: exception vectors, boot data;
 *                          the word at 0x80000000 is read as argc
 *   0x80100000-           the image: .text (entry __start first, the
 *                          exception vectors 4 KiB aligned at its end),
 *                          .rodata, .data, GOT, TLS block, .bss
 *   0x80f00000-0x80ffffff  stack on a board that hands over none of the
 *                          above (start.S), grows down from 0x81000000
 *   0xaf010000             progress port (kseg1)
 *
 * RAM is 16 MiB from physical 0, reachable through kseg0 and kseg1.  The
 * loader copies the file contents of each segment and zeroes the rest, so
 * .bss (and the TLS block's zero part) is zero at entry; start-up clears
 * nothing.
 *
 * Three loadable segments, each starting on a 4 KiB page: code (read and
 * execute), read-only data (read), and everything written (read and write).
 * A machine can then protect the first two page by page, and a store into
 * code or constants faults instead of going unnoticed.
 */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(__start)

PHDRS
{
  text PT_LOAD FLAGS(5);      /* R X */
  rodata PT_LOAD FLAGS(4);    /* R */
  data PT_LOAD FLAGS(6);      /* R W */
  tls PT_TLS;
  abiflags 0x70000003;        /* PT_MIPS_ABIFLAGS */
}

SECTIONS
{
  . = 0x80100000;

  .text : {
    KEEP(*(.text.__start))
    *(.text .text.* .stub .MIPS.stubs)
    /* EBase: the exception vectors of the resident monitor (board.S). */
    . = ALIGN(0x1000);
    KEEP(*(.kolu_vectors))
  } :text
  PROVIDE(etext = .);

  . = ALIGN(0x1000);
  .rodata : { *(.rodata .rodata.*) } :rodata
  .MIPS.abiflags : { *(.MIPS.abiflags) } :rodata :abiflags

  /* The constructor tables are data to the linker (writable sections); they
   * open the written segment. */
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

  /* libm is abicalls code: its GOT must lie within 32 KiB of _gp. */
  . = ALIGN(16);
  _gp = . + 0x7ff0;
  .got : { *(.got.plt) *(.got) }
  .sdata : { *(.sdata .sdata.* .lit8 .lit4) }

  /* The one thread's TLS block is the TLS segment itself, in place: the
   * start-up points the thread pointer at it.  .tbss takes no room in the
   * address layout, so .tbss_room reserves it (zeroed like .bss). */
  . = ALIGN(16);
  __tls_base = .;
  .tdata : { *(.tdata .tdata.*) } :data :tls
  .tbss : { *(.tbss .tbss.*) } :data :tls
  .tbss_room (NOLOAD) : { . += SIZEOF(.tbss); . = ALIGN(16); } :data
  __tls_end = .;
  __kolu_tp = __tls_base + 0x7000;

  .bss : {
    __bss_start = .;
    *(.sbss .sbss.* .scommon)
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
  }
  _end = .;
  PROVIDE(end = .);
  ASSERT(_end <= 0x80f00000, "the image reaches into the board stack at the top of RAM")

  .mdebug.abi32 0 : { KEEP(*(.mdebug.abi32)) }
  .gnu.attributes 0 : { KEEP(*(.gnu.attributes)) }
  .comment 0 : { *(.comment) }
  .debug_info 0 : { *(.debug_info) }
  .debug_abbrev 0 : { *(.debug_abbrev) }
  .debug_line 0 : { *(.debug_line) }
  .debug_str 0 : { *(.debug_str) }
  .debug_aranges 0 : { *(.debug_aranges) }
  /DISCARD/ : { *(.eh_frame .eh_frame_hdr .note.* .pdr .gcc_except_table) }
}

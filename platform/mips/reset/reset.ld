/* The reset stub at the reset vector: 0xbfc00000 (kseg1; physical
   0x1fc00000, the boot ROM or flash). */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(__reset)
SECTIONS
{
  . = 0xbfc00000;
  .text : { KEEP(*(.text.reset)) }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.gnu.attributes) }
}

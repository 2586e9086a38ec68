// Reading a bare-metal MIPS executable: a 32-bit ELF file of either byte
// order, checked before anything of it reaches the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/byte_order.h"

namespace mipsmon {

struct Segment {
  uint32_t vaddr = 0;
  uint32_t memsz = 0;
  std::vector<uint8_t> bytes;  // the file part; the rest up to memsz is zero
  bool executable = false;
  bool writable = false;
};

// Executable code (a section, or a segment if the file has no section
// table), as the words the CPU will fetch.
struct CodeRange {
  uint32_t vaddr = 0;
  std::vector<uint32_t> words;
};

struct TlsTemplate {
  uint32_t vaddr = 0;
  uint32_t memsz = 0;
};

// A function or data object of the symbol table (names as linked, that is
// C++-mangled).  The name is a view into the image's one copy of the string
// table, so that many symbols naming one long string cost nothing each.
struct Symbol {
  std::string_view name;
  uint32_t value = 0;
  uint32_t size = 0;
  bool function = false;
  bool writable_data = false;  // lies wholly in an allocated, writable section
  bool initialised_data = false;  // an object lying wholly in an allocated section of file bytes (not .bss, not padding)
};

// A symbol's name as C++ writes it ("kolu::trace(kolu::ray)"); a name that
// is not mangled comes back as it is.  Names longer than kMaxShownName are
// cut there, with "..." at the end.
std::string demangle(std::string_view name);
constexpr size_t kMaxShownName = 1024;

struct ElfImage {
  ByteOrder order = ByteOrder::little;  // from the header; code words are decoded in it
  uint32_t entry = 0;
  std::vector<Segment> segments;  // PT_LOAD, in file order
  std::vector<CodeRange> code;
  std::optional<TlsTemplate> tls;
  std::vector<Symbol> symbols;  // functions and objects; empty if stripped
  std::shared_ptr<const std::string> strings;  // the symbols' string table

  const Symbol* find_symbol(std::string_view name) const;
  // The address of the 32-bit data word `name` if the symbol table gives it
  // as an object of 4 bytes, word-aligned, in writable data (never code,
  // constants or the padding between sections).
  std::optional<uint32_t> data_word(std::string_view name) const;
  // The initial contents of [vaddr, vaddr+size) if one segment holds it all
  // (zeros past a segment's file bytes).
  std::optional<std::vector<uint8_t>> initial_bytes(uint32_t vaddr, uint32_t size) const;
  // The same, but only from the file bytes of a read-only constants segment
  // (neither writable nor executable): what the image built in, which no
  // run can change and no code or zeroed .bss stands in for.
  std::optional<std::vector<uint8_t>> constant_bytes(uint32_t vaddr, uint32_t size) const;
};

// The one-line reason why a file cannot be run.
class ElfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses `file`; throws ElfError unless it is a well-formed 32-bit
// MIPS executable (either byte order, its fields in the order its header
// names) whose segments and sections lie inside the
// file, whose loadable segments share no byte of memory (kseg0 and kseg1
// alias the same memory) and are at most kMaxSegments, whose symbol table
// has at most kMaxSymbols entries, whose code sections
// are exactly what executable segments load, and whose entry point lies in
// an executable segment.
ElfImage parse_elf(std::span<const uint8_t> file);
// The same, for a file read as text (read_bounded).
ElfImage parse_elf(std::string_view file);

// The largest image file the tools read: an image can be larger than RAM
// (symbols, debug information; kolu.elf is well under 1 MiB), but not
// without bound.
constexpr size_t kMaxImageFile = 64u << 20;
// The most entries a symbol table may have: kolu.elf has a few hundred, and
// every tool's work at start-up grows with their number.
constexpr size_t kMaxSymbols = 65536;
// The most loadable segments an image may have: kolu.elf has a handful, and
// each one costs the emulator memory regions at start-up.
constexpr size_t kMaxSegments = 256;

}  // namespace mipsmon

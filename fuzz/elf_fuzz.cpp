// mipsmon's ELF reader on any file: a clean ElfError with a one-line reason,
// or an image whose every part lies where the reader promised.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "tools/common/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mipsmon::ElfImage image;
  try {
    image = mipsmon::parse_elf(std::span<const uint8_t>(data, size));
  } catch (const mipsmon::ElfError& e) {
    const std::string reason = e.what();
    if (reason.empty() || reason.find('\n') != std::string::npos) std::abort();  // one line, always
    return 0;
  }
  // Accepted: the entry lies in an executable segment, every segment's file
  // part fits its size in memory, no two segments share a byte of memory
  // (kseg0 and kseg1 are one memory), and every code section is what an
  // executable segment loads there.
  bool entry_found = false;
  auto physical = [](uint64_t v) { return v >= 0x80000000 && v < 0xc0000000 ? v & 0x1fffffff : v; };
  for (size_t i = 0; i < image.segments.size(); ++i) {
    const auto& s = image.segments[i];
    if (s.bytes.size() > s.memsz) std::abort();
    if (s.executable && image.entry - s.vaddr < s.memsz) entry_found = true;
    for (size_t j = 0; j < i; ++j) {
      const auto& t = image.segments[j];
      if (physical(s.vaddr) < physical(t.vaddr) + t.memsz && physical(t.vaddr) < physical(s.vaddr) + s.memsz)
        std::abort();
      if (uint64_t{s.vaddr} < uint64_t{t.vaddr} + t.memsz && uint64_t{t.vaddr} < uint64_t{s.vaddr} + s.memsz)
        std::abort();
    }
  }
  if (!entry_found) std::abort();
  for (const auto& code : image.code) {
    for (size_t k = 0; k < code.words.size(); ++k) {
      const uint64_t at = uint64_t{code.vaddr} + 4 * k;
      bool loaded = false;
      for (const auto& s : image.segments) {
        if (!s.executable || at < s.vaddr || at + 4 > uint64_t{s.vaddr} + s.memsz) continue;
        uint32_t w = 0;
        for (uint32_t b = 0; b < 4; ++b) {
          const uint64_t off = at - s.vaddr + b;
          w |= static_cast<uint32_t>(off < s.bytes.size() ? s.bytes[off] : 0) << (8 * b);
        }
        loaded = w == code.words[k];
        break;  // segments never overlap
      }
      if (!loaded) std::abort();
    }
  }
  // Every name is a whole string of the string table: inside it, up to
  // (not across) its NUL.
  for (const auto& sym : image.symbols) {
    const std::string& table = *image.strings;
    const size_t at = static_cast<size_t>(sym.name.data() - table.data());
    if (at > table.size() || sym.name.size() >= table.size() - at || table[at + sym.name.size()] != '\0' ||
        sym.name.find('\0') != std::string_view::npos)
      std::abort();
    if (image.find_symbol(sym.name) == nullptr) std::abort();
    (void)image.initial_bytes(sym.value, sym.size > 64 ? 64 : sym.size);
  }
  return 0;
}

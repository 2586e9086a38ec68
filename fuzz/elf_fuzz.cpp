// mipsmon's ELF reader on any file: a clean ElfError with a one-line reason,
// or an image whose every part lies where the reader promised.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mipsmon::ElfImage image;
  try {
    image = mipsmon::parse_elf(std::span<const uint8_t>(data, size));
  } catch (const mipsmon::ElfError& e) {
    const std::string reason = e.what();
    if (reason.empty() || reason.find('\n') != std::string::npos) std::abort();  // one line, always
    return 0;
  }
  // Accepted: the entry lies in an executable segment, and every segment's
  // file part fits its size in memory.
  bool entry_found = false;
  for (const auto& s : image.segments) {
    if (s.bytes.size() > s.memsz) std::abort();
    if (s.executable && image.entry - s.vaddr < s.memsz) entry_found = true;
  }
  if (!entry_found) std::abort();
  for (const auto& sym : image.symbols) {
    if (image.find_symbol(sym.name) == nullptr) std::abort();
    (void)image.initial_bytes(sym.value, sym.size > 64 ? 64 : sym.size);
  }
  return 0;
}

/*
 * Builds a lookup over a parsed ELF image: the constructor copies the image's function symbols,
 * demangled, into a list sorted by start address. locate binary-searches that list, and resolve
 * scans it by name. word_at reads instruction words from the image's code ranges. resolve turns a
 * command-line spec into an address range, trying the address forms first, then a linked symbol,
 * then a demangled function name. The index holds a reference to the image, so the image must
 * outlive it.
 */
#include "tools/tracediff/image_index.h"

#include <algorithm>
#include <cstdio>

#include "tools/common/hex_text.h"
#include "tools/tracediff/trace_reader.h"

namespace mipsmon {
namespace {

// "0x" and 1 to 8 hex digits, nothing else.
std::optional<uint32_t> address(const std::string& s) {
  // Requiring the prefix keeps a symbol made only of hex letters, such as "add", from being taken
  // as an address, since parse_hex alone would accept it without "0x".
  if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return std::nullopt;
  return parse_hex(s);
}

}  // namespace

ImageIndex::ImageIndex(const ElfImage& image) : image_(image) {
  for (const Symbol& s : image.symbols)
    if (s.function) functions_.push_back({s.value, s.size, demangle(s.name)});
  std::sort(functions_.begin(), functions_.end(), [](const Function& a, const Function& b) { return a.value < b.value; });
}

std::optional<uint32_t> ImageIndex::word_at(uint32_t pc) const {
  if (pc % 4 != 0) return std::nullopt;
  for (const CodeRange& c : image_.code)
    if (pc >= c.vaddr && (pc - c.vaddr) / 4 < c.words.size()) return c.words[(pc - c.vaddr) / 4];
  return std::nullopt;
}

std::string ImageIndex::locate(uint32_t pc) const {
  const auto it = std::upper_bound(functions_.begin(), functions_.end(), pc,
                                   [](uint32_t v, const Function& f) { return v < f.value; });
  if (it == functions_.begin()) return hex(pc);
  // The nearest function starting at or before pc; one without a size (an
  // assembler label) is taken to reach up to the next.
  const Function& f = *std::prev(it);
  // Example: f at 0x80100100 with size 0x20; pc 0x80100120 gives 0x20 >= 0x20 and so the bare
  // address, while pc 0x8010011c gives "f+0x1c".
  if (f.size != 0 && pc - f.value >= f.size) return hex(pc);
  char offset[16];
  std::snprintf(offset, sizeof offset, "+0x%x", static_cast<unsigned>(pc - f.value));
  return f.name + offset;
}

std::optional<AddressRange> ImageIndex::resolve(const std::string& spec, std::string& error) const {
  const size_t sep = spec.find_first_of("-+");
  if (const auto begin = address(spec.substr(0, sep))) {
    if (sep == std::string::npos) return AddressRange{*begin, *begin + std::min<uint32_t>(4, 0xffffffff - *begin), spec};
    const auto second = address(spec.substr(sep + 1));
    // '-' gives an absolute end and '+' a size, added in 64 bits so that it cannot wrap; a missing
    // or bad second part leaves end 0, which fails the check below.
    const uint64_t end = second ? (spec[sep] == '-' ? *second : uint64_t{*begin} + *second) : 0;
    // (The last byte of the address space cannot be named: ranges end below 2^32 - 1.)
    if (second && end > *begin) return AddressRange{*begin, static_cast<uint32_t>(std::min<uint64_t>(end, 0xffffffff)), spec};
    error = "'" + spec + "': expected 0xADDR, 0xADDR-0xEND or 0xADDR+0xSIZE with END above ADDR";
    return std::nullopt;
  }
  auto extent = [&spec](uint32_t value, uint32_t size) {
    const uint64_t end = uint64_t{value} + std::max<uint32_t>(size, 4);
    return AddressRange{value, static_cast<uint32_t>(std::min<uint64_t>(end, 0xffffffff)), spec};
  };
  if (const Symbol* s = image_.find_symbol(spec)) return extent(s->value, s->size);
  // A function by its C++ name, with its parameters or without.
  const Function* found = nullptr;
  for (const Function& f : functions_) {
    if (f.name != spec && f.name.rfind(spec + "(", 0) != 0) continue;
    // Several entries at one address, such as aliases, count as one function; only matches at
    // different addresses are ambiguous.
    if (found != nullptr && found->value != f.value) {
      error = "'" + spec + "' names several functions: give the parameters or an address";
      return std::nullopt;
    }
    found = &f;
  }
  if (found != nullptr) return extent(found->value, found->size);
  error = "'" + spec + "': the image has no such symbol (or give an address, 0x...)";
  return std::nullopt;
}

}  // namespace mipsmon

// What a trace tool needs of the image a trace came from: the word at a pc
// (for traces that list only pcs), "function+offset" for a pc, and the
// address ranges a user names on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/elf_image.h"

namespace mipsmon {

// [begin, end) and what the user called it.
struct AddressRange {
  uint32_t begin = 0;
  uint32_t end = 0;
  std::string name;
  bool contains(uint32_t pc) const { return pc >= begin && pc < end; }
};

class ImageIndex {
 public:
  explicit ImageIndex(const ElfImage& image);

  std::optional<uint32_t> word_at(uint32_t pc) const;
  // "main+0x14" (demangled), or the bare address outside every function.
  std::string locate(uint32_t pc) const;
  const Symbol* symbol(const std::string& name) const { return image_.find_symbol(name); }

  // A symbol as linked or a function by its C++ name ("kolu::ONTIME()", or
  // "kolu::ONTIME" if not overloaded): its extent, at least one word.  Or
  // "0xADDR" (one word), "0xADDR-0xEND", "0xADDR+0xSIZE".  The reason if
  // `spec` is none of these.
  std::optional<AddressRange> resolve(const std::string& spec, std::string& error) const;

 private:
  struct Function {
    uint32_t value, size;
    std::string name;  // demangled
  };
  const ElfImage& image_;
  std::vector<Function> functions_;  // by address
};

}  // namespace mipsmon

// --profile: instructions executed per basic block, summed per function of
// the image's symbol table.  The table holds one counter per word of the
// code actually loaded, so its size is bounded by the image.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/common/elf_image.h"
#include "tools/mipsmon/machine/machine_core.h"
#include "tools/mipsmon/machine/memory_map.h"

namespace mipsmon {

class Profiler {
 public:
  Profiler(Core& core, const MemoryPlan& plan);
  // The functions that executed the most instructions, with their shares.
  void print(std::FILE* out, const ElfImage& image, size_t top) const;

 private:
  struct Range {
    uint32_t start, size;  // physical
    size_t first;          // index of its first word in counts_
  };
  static void on_block(uc_engine*, uint64_t address, uint32_t size, void* data);

  std::vector<Range> ranges_;
  std::vector<uint64_t> counts_;
};

}  // namespace mipsmon

// How the machine lays out memory for an image, and loads it: RAM (16 MiB
// at physical 0, seen through kseg0 and kseg1), each page of a loaded
// segment protected as its flags ask (the union where segments share a
// page), the rest of RAM readable and writable but never executable, and
// nothing at all in kuseg, so that a null pointer faults.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <vector>

#include "contract/machine_contract.h"
#include "tools/common/elf_image.h"

namespace mipsmon {

constexpr uint32_t kPageSize = 0x1000;  // the emulator's page, its unit of protection

struct Region {
  uint32_t start = 0, size = 0;  // physical
  uint32_t prot = 0;             // UC_PROT_*
};

// Where RAM is: by default the contract's 16 MiB at physical 0; a board
// profile gives its own, and the physical bases where the same RAM is seen
// again (a repeating RAM at the reset vector).
struct RamWindow {
  uint32_t base = 0, size = KOLU_RAM_SIZE;
  std::vector<uint32_t> aliases;
};

struct MemoryPlan {
  RamWindow window;
  std::vector<Region> ram;   // covers all of RAM, in address order
  std::vector<Region> code;  // every executable part
};

// The most RAM regions of different rights the machine maps: the emulator's
// cost of mapping grows with the cube of their number (at 64, a few
// milliseconds; kolu.elf needs a handful).
constexpr size_t kMaxRegions = 64;

// Throws ElfError if a segment lies outside RAM, or the segments need more
// than kMaxRegions regions.  `vector_page`: the first
// page of RAM (the fixed exception vectors at 0x80000000-0x80000fff) is
// executable too, for a core that ignores EBase.
MemoryPlan plan_memory(const ElfImage& image, bool vector_page, const RamWindow& window = {});

// Maps the plan's RAM into the emulator and copies the segments in.  With
// aliases, RAM is `backing` (sized here), mapped at its base and at each
// alias, so that every view is the same memory.
void load_image(uc_engine* uc, const MemoryPlan& plan, const ElfImage& image, std::vector<uint8_t>& backing);

}  // namespace mipsmon

/*
 * Turns an image's segments into the RAM regions the emulator maps, then maps them and copies the
 * image in. plan_memory gathers the rights of each physical page from the segments, and runs
 * merges alike pages into regions, with plain read-write RAM filling the gaps. load_image takes
 * that plan, maps each region and writes each segment's bytes at its physical address. When the
 * window has aliases, one host buffer backs every mapping, so a store through any alias shows at
 * all of them.
 */
#include "tools/mipsmon/machine/memory_map.h"

#include <map>
#include <stdexcept>
#include <string>

#include "tools/mipsmon/machine/machine_core.h"
#include "contract/machine_contract.h"

namespace mipsmon {
namespace {

// Whether [vaddr, vaddr + size) lies in RAM seen through the segment at
// `segment` (kseg0 or kseg1).
bool in_window(uint32_t vaddr, uint32_t size, uint32_t segment, const RamWindow& ram) {
  const uint32_t base = segment + ram.base;
  // The sum is taken in 64 bits so a segment near the top of the address space cannot wrap past
  // the check.
  return vaddr >= base && uint64_t{vaddr - base} + size <= ram.size;
}

constexpr uint32_t kRamProt = UC_PROT_READ | UC_PROT_WRITE;

// Runs of pages alike, as regions: the emulator then splits RAM into as few
// regions as the image needs.
std::vector<Region> runs(const std::map<uint32_t, uint32_t>& pages, const RamWindow& ram) {
  std::vector<Region> out;
  uint32_t at = ram.base;
  for (auto it = pages.begin(); it != pages.end();) {
    // A gap before the next listed page is plain RAM: readable and writable, never executable.
    if (it->first > at) out.push_back({at, it->first - at, kRamProt});
    const uint32_t first = it->first, prot = it->second;
    uint32_t end = first;
    // The run grows while pages are consecutive and share rights: pages P and P+kPageSize
    // read-execute, then P+2·kPageSize read-only, give two regions.
    for (; it != pages.end() && it->first == end && it->second == prot; ++it) end += kPageSize;
    out.push_back({first, end - first, prot});
    at = end;
  }
  if (at < ram.base + ram.size) out.push_back({at, ram.base + ram.size - at, kRamProt});
  return out;
}

}  // namespace

MemoryPlan plan_memory(const ElfImage& image, bool vector_page, const RamWindow& window) {
  std::map<uint32_t, uint32_t> pages;  // physical page -> UC_PROT_*
  // The vector page at the window's base starts with all three rights.
  if (vector_page) pages[window.base] = kRamProt | UC_PROT_EXEC;
  for (const Segment& s : image.segments) {
    if (!in_window(s.vaddr, s.memsz, KOLU_KSEG0, window) && !in_window(s.vaddr, s.memsz, KOLU_KSEG1, window))
      throw ElfError("segment at " + hex(s.vaddr) + " of " + std::to_string(s.memsz) + " bytes lies outside RAM");
    const uint32_t prot = UC_PROT_READ | (s.writable ? UC_PROT_WRITE : 0) | (s.executable ? UC_PROT_EXEC : 0);
    const uint32_t start = s.vaddr & kPhysMask;
    // A page shared by two segments keeps the union of their rights, so code and writable data on
    // one page make it writable and executable.
    for (uint32_t page = start & ~(kPageSize - 1); page < start + s.memsz; page += kPageSize) {
      // A page the plan has not seen yet starts with no rights of its own.
      auto [it, fresh] = pages.try_emplace(page, 0u);
      it->second |= prot;
    }
  }
  MemoryPlan plan;
  plan.window = window;
  plan.ram = runs(pages, window);
  if (plan.ram.size() > kMaxRegions)
    throw ElfError("the segments need " + std::to_string(plan.ram.size()) + " memory regions of different rights; at most " +
                   std::to_string(kMaxRegions) + " are mapped");
  for (const Region& r : plan.ram)
    if ((r.prot & UC_PROT_EXEC) != 0) plan.code.push_back(r);
  return plan;
}

void load_image(uc_engine* uc, const MemoryPlan& plan, const ElfImage& image, std::vector<uint8_t>& backing) {
  const RamWindow& w = plan.window;
  // The zeroed buffer spans the whole window; each region points into it at its offset from the
  // window's base.
  if (!w.aliases.empty()) backing.assign(w.size, 0);
  for (const Region& r : plan.ram) {
    uc_err err = UC_ERR_OK;
    if (w.aliases.empty()) {
      err = uc_mem_map(uc, r.start, r.size, r.prot);
    } else {
      uint8_t* host = backing.data() + (r.start - w.base);
      err = uc_mem_map_ptr(uc, r.start, r.size, r.prot, host);
      // Each alias maps the same host bytes; after the first failure no further alias is tried.
      for (const uint32_t alias : w.aliases)
        if (err == UC_ERR_OK) err = uc_mem_map_ptr(uc, alias + (r.start - w.base), r.size, r.prot, host);
    }
    if (err != UC_ERR_OK) throw std::runtime_error(std::string("mapping RAM: ") + uc_strerror(err));
  }
  for (const Segment& s : image.segments) {
    // Only the file's bytes are written; the rest of memsz stays as the mapping holds it.
    const uc_err err = uc_mem_write(uc, s.vaddr & kPhysMask, s.bytes.data(), s.bytes.size());
    if (err != UC_ERR_OK) throw std::runtime_error(std::string("loading the image: ") + uc_strerror(err));
  }
}

}  // namespace mipsmon

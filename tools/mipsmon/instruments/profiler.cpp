/*
 * Counts executed instructions per word of loaded code and sums them by function when printing.
 * The constructor lays the plan's code regions end to end in one counter vector, each Range
 * holding where its words start. A block hook credits the block's instructions to its first word's
 * counter. print() maps each counted word to the function symbol holding it, merges symbols by
 * shown name and prints the largest totals.
 */
#include "tools/mipsmon/instruments/profiler.h"

#include <algorithm>
#include <map>
#include <string>

#include "tools/common/elf_image.h"

namespace mipsmon {

Profiler::Profiler(Core& core, const MemoryPlan& plan) {
  size_t words = 0;
  for (const Region& r : plan.code) {
    // Regions of 0x1000 and 0x200 bytes get first 0 and 1024, and 1152 counters in all.
    ranges_.push_back({r.start, r.size, words});
    words += r.size / 4;
  }
  counts_.assign(words, 0);
  core.hook(UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this);
}

void Profiler::on_block(uc_engine*, uint64_t address, uint32_t size, void* data) {
  auto* self = static_cast<Profiler*>(data);
  // Blocks at addresses kseg_physical does not map are not counted.
  const auto pa = kseg_physical(static_cast<uint32_t>(address));
  if (!pa) return;
  for (const Range& r : self->ranges_) {
    // The unsigned subtraction checks both bounds at once: an address below r.start wraps to a
    // large value and fails.
    if (*pa - r.start < r.size) {
      // size is the block's length in bytes, so size / 4 instructions all go to its first word.
      self->counts_[r.first + (*pa - r.start) / 4] += size / 4;
      return;
    }
  }
}

// Each block counts for the function its first instruction lies in (a
// function ends where the next one starts if the symbol table gives no size).
// Counted per symbol, then per name as shown (cut at kMaxShownName): a name
// is never copied whole, however long.
void Profiler::print(std::FILE* out, const ElfImage& image, size_t top) const {
  std::vector<const Symbol*> funcs;
  for (const auto& s : image.symbols)
    if (s.function) funcs.push_back(&s);
  // Sorted by address so upper_bound finds, for each word, the last function starting at or before
  // it.
  std::sort(funcs.begin(), funcs.end(), [](auto* a, auto* b) { return a->value < b->value; });
  std::map<const Symbol*, uint64_t> per_symbol;  // nullptr: outside any function
  uint64_t total = 0;
  for (const Range& r : ranges_) {
    for (size_t i = 0; i < r.size / 4; ++i) {
      const uint64_t insns = counts_[r.first + i];
      if (insns == 0) continue;
      total += insns;
      // Counters are kept by physical address; adding 0x80000000 gives the kseg0 address compared
      // with the symbol values.
      const uint32_t addr = 0x80000000u + r.start + static_cast<uint32_t>(4 * i);
      auto it = std::upper_bound(funcs.begin(), funcs.end(), addr, [](uint32_t a, auto* s) { return a < s->value; });
      const Symbol* holder = nullptr;
      if (it != funcs.begin()) {
        const Symbol* f = *(it - 1);
        // A sized symbol holds addresses within its size; an unsized one holds everything up to
        // the next function, or to the end if it is last.
        const bool inside = f->size != 0 ? addr - f->value < f->size : (it == funcs.end() || addr < (*it)->value);
        if (inside) holder = f;
      }
      per_symbol[holder] += insns;
    }
  }
  std::map<std::string, uint64_t> per_function;
  for (const auto& [s, insns] : per_symbol)
    per_function[s != nullptr ? std::string(s->name.substr(0, kMaxShownName + 1)) : "(outside any function)"] += insns;
  std::vector<std::pair<std::string, uint64_t>> rows(per_function.begin(), per_function.end());
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::fprintf(out, "mipsmon: profile: %llu instructions in %zu functions; the top %zu:\n",
               static_cast<unsigned long long>(total), rows.size(), std::min(rows.size(), top));
  std::fprintf(out, "%16s %7s  %s\n", "instructions", "share", "function");
  for (size_t i = 0; i < rows.size() && i < top; ++i)
    std::fprintf(out, "%16llu %6.2f%%  %s\n", static_cast<unsigned long long>(rows[i].second),
                 total != 0 ? 100.0 * static_cast<double>(rows[i].second) / static_cast<double>(total) : 0.0,
                 demangle(rows[i].first).c_str());
}

}  // namespace mipsmon

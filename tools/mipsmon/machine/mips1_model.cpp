#include "tools/mipsmon/machine/mips1_model.h"

#include <stdexcept>
#include <string>

namespace mipsmon {

namespace {
// At most this many watched addresses: a MIPS I image has none, kolu-int.elf
// a few hundred.
constexpr size_t kMaxWatched = 4096;
}  // namespace

Mips1Model::Mips1Model(Core& core, const MemoryPlan& plan, bool count_read) : core_(core) {
  size_t watched = 0;
  for (const Region& r : plan.code) {
    Code c{r.start, {}};
    c.words.reserve(r.size / 4);
    for (uint32_t at = 0; at < r.size; at += 4) {
      const uint32_t pc = 0x80000000u + r.start + at;
      c.words.push_back(mips1::decode(core.word_at(pc).value_or(0), pc, count_read));
    }
    // Reserved instructions, and the second of each pair in straight code
    // that may break a rule: watched where they are.
    for (size_t i = 0; i < c.words.size(); ++i) {
      const auto& w = c.words;
      const bool pair = (i >= 1 && w[i].allowed && mips1::pair_rule(w[i - 1], w[i], 0)) ||
                        (i >= 2 && w[i].allowed && mips1::pair_rule(w[i - 2], w[i], 1));
      if (w[i].allowed && !pair) continue;
      if (++watched > kMaxWatched)
        throw ElfError("more than " + std::to_string(kMaxWatched) +
                       " instructions outside MIPS I or in a hazard; the MIPS I model watches at most that many");
      for (const uint32_t segment : {0x80000000u, 0xa0000000u})
        core.hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, segment + r.start + 4 * i,
                  segment + r.start + 4 * i);
    }
    code_.push_back(std::move(c));
  }
  core.on_block_start([this] { on_block(); });
}

const mips1::Word* Mips1Model::word(uint32_t vaddr) const {
  const uint32_t physical = vaddr & kPhysMask;
  for (const Code& c : code_)
    if (physical >= c.physical && (physical - c.physical) / 4 < c.words.size()) return &c.words[(physical - c.physical) / 4];
  return nullptr;
}

void Mips1Model::check(uint32_t first, uint32_t second, int gap) {
  const mips1::Word* a = word(first);
  const mips1::Word* b = word(second);
  if (a == nullptr || b == nullptr || core_.ended()) return;
  if (const auto why = mips1::pair_rule(*a, *b, gap))
    core_.end(kCpuException,
              *why + " (a MIPS I core has no interlock): " + core_.at_pc(second) + " after " + core_.at_pc(first),
              second);
}

void Mips1Model::on_code(uc_engine*, uint64_t address, uint32_t, void* data) {
  auto* self = static_cast<Mips1Model*>(data);
  Core& core = self->core_;
  if (core.ended()) return;
  const auto pc = static_cast<uint32_t>(address);
  const mips1::Word* w = self->word(pc);
  if (w != nullptr && !w->allowed) {
    core.end(kCpuException,
             "reserved instruction at " + core.at_pc(pc) + ": not a MIPS I integer instruction, and the core takes "
             "no exception",
             pc);
    return;
  }
  // The block's first instruction (and its second's gap-1 pair) are
  // on_block's: what ran before them is another block's.
  if (pc == core.block_start()) return;
  self->check(pc - 4, pc, 0);
  if (pc - 4 != core.block_start()) self->check(pc - 8, pc, 1);
}

// The pairs that cross into this block, from the end of the block that ran
// before it: its last instruction (a delay slot, or the one before a split)
// and the one before that.
void Mips1Model::on_block() {
  const uint32_t start = core_.block_start(), before = core_.previous_block_end();
  if (before < 8) return;  // the first block
  check(before - 4, start, 0);
  check(before - 8, start, 1);
  if (start + 4 < core_.block_end()) check(before - 4, start + 4, 1);
}

}  // namespace mipsmon

#include "tools/mipsmon/machine/instruction_watch.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "tools/mipsmon/machine/board_path.h"
#include "tools/common/elf_image.h"
#include "contract/machine_contract.h"
#include "contract/mips_isa.h"

namespace mipsmon {

namespace isa = kolu::isa;

namespace {
constexpr uint32_t kKseg1Offset = KOLU_KSEG1 - KOLU_KSEG0;
}  // namespace

InstructionWatch::InstructionWatch(Core& core, Streams& streams, Stats& stats, const MemoryPlan& plan,
                                   BoardPath* board, uint32_t tp, bool emulate_rdhwr, std::optional<ProfileRun> profile)
    : core_(core), streams_(streams), stats_(stats), board_(board), tp_(tp), emulate_rdhwr_(emulate_rdhwr),
      profile_(profile) {
  for (const Region& r : plan.code) {
    std::vector<uint8_t> bytes(r.size);
    if (uc_mem_read(core.uc(), r.start, bytes.data(), r.size) != UC_ERR_OK)
      throw std::runtime_error("cannot read the loaded code");
    const size_t n = r.size / 4;
    for (size_t i = 0; i < n; ++i)
      scan(KOLU_KSEG0 + r.start + static_cast<uint32_t>(4 * i), load_word(&bytes[4 * i], core.order()),
           i + 1 < n ? load_word(&bytes[4 * i + 4], core.order()) : 0);
  }
  // Code that the image may rewrite: each store into it is looked at
  // before it lands (through either view of the memory).
  for (const Region& r : plan.code) {
    if ((r.prot & UC_PROT_WRITE) == 0) continue;
    for (const uint32_t base : {KOLU_KSEG0, KOLU_KSEG1})
      core.hook(UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(on_write), this, base + r.start, base + r.start + r.size - 1);
  }
}

bool InstructionWatch::wanted(uint32_t w) const {
  if (isa::is_count_read(w) || isa::is_wait(w)) return true;
  if (profile_) return false;
  if (board_ != nullptr) return board_->machine_raises(w);
  return isa::is_trap(w) || isa::is_break(w) || (emulate_rdhwr_ && isa::is_rdhwr_tp(w));
}

bool InstructionWatch::wanted_slot(uint32_t w) const {
  if (profile_) return wanted(w);
  if (board_ != nullptr) return isa::is_count_read(w) || board_->may_raise(w);
  return wanted(w);
}

void InstructionWatch::scan(uint32_t pc, uint32_t w, uint32_t next) {
  if (wanted(w)) watch(pc);
  if (isa::branch_info(w).branch && wanted_slot(next)) watch(pc);
}

void InstructionWatch::watch(uint32_t pc) {
  if (!watched_.insert(pc).second) return;
  if (watched_.size() > kMaxWatched)
    throw ElfError("more than " + std::to_string(kMaxWatched) +
                   " instructions the machine must watch (traps, breaks, Count reads, branches before them); "
                   "mipsmon supports at most that many");
  // Code runs through kseg0 as a rule, but the kseg1 view is the same memory.
  for (const uint32_t at : {pc, pc + kKseg1Offset})
    core_.hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, at, at);
}

// A store into writable code: the words it changes may now need watching.
// The hook sees the store before it lands, so the new words are the old
// ones with the stored bytes put in; a doubleword store (sdc1) changes two,
// and each is judged beside the other's new value, not its old one.
void InstructionWatch::on_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* data) {
  auto* self = static_cast<InstructionWatch*>(data);
  const auto addr = static_cast<uint32_t>(address);
  const uint32_t first = addr & ~3u, last = (addr + static_cast<uint32_t>(size) - 1) & ~3u;
  std::map<uint32_t, uint32_t> written;  // word address -> its new value
  for (uint32_t at = first; at <= last; at += 4) {
    uint32_t w = self->core_.word_at(at).value_or(0);
    for (int i = 0; i < size; ++i) {
      const uint32_t byte_at = addr + static_cast<uint32_t>(i);
      if ((byte_at & ~3u) != at) continue;
      const uint32_t shift = lane_shift(byte_at & 3, 1, self->core_.order());
      const uint8_t byte = stored_byte(static_cast<uint64_t>(value), static_cast<uint32_t>(size), static_cast<uint32_t>(i),
                                       self->core_.order());
      w = (w & ~(0xffu << shift)) | static_cast<uint32_t>(byte) << shift;
    }
    written[at] = w;
  }
  auto word = [&](uint32_t at) {
    const auto it = written.find(at);
    return it != written.end() ? it->second : self->core_.word_at(at).value_or(0);
  };
  for (const auto& [at, w] : written) {
    const uint32_t pc = KOLU_KSEG0 + (at & kPhysMask);
    // Code translated before keeps the hooks it was translated with; the
    // emulator retranslates what the store changes, with the new hooks.
    try {
      self->scan(pc, w, word(at + 4));
      // The branch before this word may now have a slot to watch.
      if (isa::branch_info(word(at - 4)).branch && self->wanted_slot(w)) self->watch(pc - 4);
    } catch (const ElfError& e) {
      self->core_.end(kBadImage, e.what());
      return;
    }
  }
}

void InstructionWatch::on_code(uc_engine*, uint64_t address, uint32_t size, void* data) {
  auto* self = static_cast<InstructionWatch*>(data);
  Core& core = self->core_;
  if (core.ended()) return;
  const auto pc = static_cast<uint32_t>(address);
  if (size != 4) {
    core.end(kCpuException,
             "the CPU runs 16-bit (MIPS16e or microMIPS) code at pc " + hex(pc) +
                 "; the machine runs only 32-bit MIPS code",
             pc);
    return;
  }
  core.watched(pc);
  const uint32_t w = core.word_at(pc).value_or(0);
  if (isa::branch_info(w).branch) {
    const uint32_t slot = core.word_at(pc + 4).value_or(0);
    if (self->wanted_slot(slot)) self->handle_branch(pc, w, slot);
    return;
  }
  if (!self->wanted(w)) return;  // rewritten since: the CPU runs it
  const uint64_t before = core.executed_before(pc);
  if (self->act(pc, w, before) == Action::performed) core.resume(pc + 4, before + 1, pc);
}

// A branch whose delay slot the machine must carry out or deliver: decide
// the branch first (its link is written before the slot runs), then the slot.
void InstructionWatch::handle_branch(uint32_t pc, uint32_t b, uint32_t slot) {
  const isa::BranchInfo info = isa::branch_info(b);
  const uint64_t before = core_.executed_before(pc);
  if (info.fpu) {
    // The FPU's condition codes are the emulator's own; on the board path
    // bc1f/bc1t itself goes to the image's FPU emulation.
    if (board_ != nullptr) return;
    core_.end(kCpuException,
              "a machine instruction in the delay slot of bc1f/bc1t at pc " + hex(pc) +
                  ", which the machine cannot carry out together with its branch",
              pc);
    return;
  }
  const isa::BranchOutcome o = isa::branch_outcome(b, pc, core_.reg(isa::rs(b)), core_.reg(isa::rt(b)), false);
  const bool annulled = info.likely && !o.taken;
  if (board_ != nullptr) {
    if (!annulled && board_->raises(slot)) {
      // The branch has run when its slot raises: a linking branch has
      // written its return address (EPC names the branch, which runs again
      // after the handler).  The slot is fetched and raises: listed, as
      // when the CPU raises it.
      if (info.link >= 0) core_.set_reg(info.link, pc + 8);
      core_.performed(pc + 4);
      return board_->raise(pc, slot, true, before);
    }
    if (!isa::is_count_read(slot) && !isa::is_wait(slot)) return;  // the CPU runs the pair
  }
  if (info.link >= 0) core_.set_reg(info.link, pc + 8);
  if (annulled) return core_.resume(pc + 8, before + 1, pc);
  core_.performed(pc + 4);
  // (A slot the CPU could have run, a trap that does not fire, did nothing.)
  if (act(pc + 4, slot, before + 1, pc) == Action::elsewhere) return;
  core_.resume(o.taken ? o.target : pc + 8, before + 2, pc + 4);
}

// The monitor path: `before` instructions ran before this one.
InstructionWatch::Action InstructionWatch::act(uint32_t pc, uint32_t w, uint64_t before,
                                               std::optional<uint32_t> branch) {
  if (board_ != nullptr && board_->machine_raises(w)) {
    board_->raise(pc, w, false, before);
    return Action::elsewhere;
  }
  if (w == KOLU_CONSOLE_TRAP_WORD) {
    streams_.console_byte(static_cast<uint8_t>(core_.reg(isa::kRegV0)));
    return Action::performed;
  }
  if (w == KOLU_ERROR_TRAP_WORD) {
    streams_.error_byte(static_cast<uint8_t>(core_.reg(isa::kRegV0)));
    return Action::performed;
  }
  if (isa::is_count_read(w)) {
    read_count(w, before);
    return Action::performed;
  }
  if (isa::is_rdhwr_tp(w) && emulate_rdhwr_) {
    core_.set_reg(static_cast<int>(isa::rt(w)), tp_);
    return Action::performed;
  }
  if (isa::is_break(w)) {
    end_at_break(pc, w, branch);
    return Action::elsewhere;
  }
  if (isa::is_trap(w)) {
    // A trap that does not fire does nothing: the CPU may run it.
    if (!core_.trap_fires(w)) return Action::native;
    std::string what = "trap with code " + std::to_string(isa::trap_code(w));
    if (isa::trap_code(w) == 7) what = "integer division by zero (" + what + ")";
    core_.end(kCpuException, what + " at " + core_.at_pc(pc, branch), pc);
    return Action::elsewhere;
  }
  if (isa::is_wait(w)) {
    core_.end(kCpuException, "wait at " + core_.at_pc(pc, branch) + ": the machine has no interrupt that could wake the CPU", pc);
    return Action::elsewhere;
  }
  return Action::native;
}

// Count advances once every KOLU_INSNS_PER_COUNT instructions: it reads as
// the instructions executed before the read, divided by that.
void InstructionWatch::read_count(uint32_t w, uint64_t before) {
  const auto count = static_cast<uint32_t>(
      core_.device_value(profile_ && !profile_->count ? 0u : static_cast<uint32_t>(before / KOLU_INSNS_PER_COUNT), 4));
  if (stats_.counter_reads++ == 0) stats_.first_read = {before, count};
  stats_.last_read = {before, count};
  core_.set_reg(static_cast<int>(isa::rt(w)), count);
}

void InstructionWatch::end_at_break(uint32_t pc, uint32_t w, std::optional<uint32_t> branch) {
  const uint32_t code = isa::break_code(w);
  if (code == KOLU_BREAK_SUCCESS) return core_.end(kSuccess, "", pc);
  if (code == KOLU_BREAK_FAILURE) return core_.end(kFailure, "", pc);
  core_.end(kCpuException, "break with code " + hex(code) + " at " + core_.at_pc(pc, branch), pc);
}

}  // namespace mipsmon

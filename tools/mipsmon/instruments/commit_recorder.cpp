/*
 * Builds a CommitSink's stream of Commit records from the running core. Whenever an instruction is
 * reached, step() completes the previous pending one and records the new one's pc, word,
 * destination and store. complete() reads the destination once the instruction has run. Exception
 * entries drop a pending instruction that raised the exception. Device reads let the sink replace
 * the loaded value, and a sink that refuses ends the core through stop(). finish() delivers the
 * last instruction.
 */
#include "tools/mipsmon/instruments/commit_recorder.h"

#include "tools/mipsmon/machine/destination.h"

namespace mipsmon {
using namespace kolu::isa;

CommitRecorder::CommitRecorder(Core& core, CommitSink& sink) : core_(core), sink_(sink) {
  core.on_performed([this](uint32_t pc) { step(pc); });
  core.on_exception_entry([this](uint32_t code, uint32_t epc, bool in_slot) {
    // The instruction that raised it never retired.
    if (pending_ && (commit_.pc == epc || (in_slot && commit_.pc == epc + 4))) pending_ = false;
    if (!sink_.exception(code, epc)) stop();
  });
  core.on_device_read([this](uint64_t value, unsigned bytes) {
    if (!pending_) return value;
    commit_.device = true;
    return sink_.device_value(commit_, value, bytes);
  });
  core.hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this);
}

void CommitRecorder::on_code(uc_engine*, uint64_t address, uint32_t, void* data) {
  static_cast<CommitRecorder*>(data)->step(static_cast<uint32_t>(address));
}

// The pending instruction has retired: its register holds what it wrote.
void CommitRecorder::complete() {
  pending_ = false;
  if (dest_ != 0) {
    commit_.wnum = dest_;
    commit_.wdata = core_.reg(dest_);
    // An unmoved move leaves the old value, so a result equal to before_ cannot tell a move from
    // none. For example, old $5 = 3 and result 3 gives maybe_write.
    commit_.maybe_write = conditional_ && commit_.wdata == before_;
  }
  if (!sink_.commit(commit_)) stop();
}

void CommitRecorder::stop() { core_.end(kOutputError, sink_.failure()); }

void CommitRecorder::step(uint32_t pc) {
  if (pending_) complete();
  // An unreadable word is recorded as 0.
  const uint32_t w = core_.word_at(pc).value_or(0);
  commit_ = Commit{};
  commit_.pc = pc;
  commit_.insn = w;
  const Destination d = destination_of(w);
  dest_ = d.kind == Destination::gpr ? static_cast<int>(d.index) : 0;
  conditional_ = dest_ != 0 && is_conditional_move(w);
  if (conditional_) before_ = core_.reg(dest_);
  if (is_based_access(w) && is_store(w)) {
    const uint32_t o = op(w);
    if (o == kSb || o == kSh || o == kSw) {
      commit_.store_bytes = o == kSb ? 1 : o == kSh ? 2 : 4;
      // The address and data come from the registers before the store runs.
      commit_.store_addr = core_.reg(static_cast<int>(rs(w))) + simm(w);
      const uint32_t data = core_.reg(static_cast<int>(rt(w)));
      // A byte store of 0x12345678 records 0x78.
      commit_.store_data = commit_.store_bytes == 4 ? data : data & ((1u << (8 * commit_.store_bytes)) - 1);
    } else {
      // Other base-addressed stores are marked kUndescribed, so their stores are not compared.
      commit_.store_bytes = kUndescribed;
    }
  } else if (is_indexed_access(w) && is_store(w)) {
    commit_.store_bytes = kUndescribed;
  }
  pending_ = true;
}

void CommitRecorder::finish(bool last_retired) {
  // The pending instruction is delivered only if the caller says it retired.
  if (pending_ && last_retired) complete();
  pending_ = false;
}

}  // namespace mipsmon

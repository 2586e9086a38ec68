#include "tools/mipsmon/instruments/fault_injector.h"

#include "contract/mips_isa.h"

namespace mipsmon {

namespace isa = kolu::isa;

FaultInjector::FaultInjector(Core& core, Injection injection) : core_(core), injection_(injection) {
  fpr_ = find_fpr_layout(core.cpu().uc_model);
  fcsr_ = find_fcsr_offset(core.cpu().uc_model);
  context_ = std::make_unique<SavedContext>(core.uc());
  core.on_performed([this](uint32_t pc) { step(pc); });
  core.on_watched([this](uint32_t pc) { step(pc); });
  block_hook_ = core.hook(UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this);
}

// A hook on every instruction costs a call per instruction: it is added
// only for the block that holds the N-th instruction, which then starts
// over with it, and taken away once the fault is in.
void FaultInjector::on_block(uc_engine*, uint64_t address, uint32_t size, void* data) {
  auto* self = static_cast<FaultInjector*>(data);
  if (self->armed_ || self->core_.ended()) return;
  const auto start = static_cast<uint32_t>(address);
  if (self->core_.executed() >= self->injection_.n && self->core_.executed_before(start) < self->injection_.n)
    self->arm(start, start + size);
}

void FaultInjector::arm(uint32_t block_start, uint32_t block_end) {
  armed_ = true;
  // Armed once for good: no block needs looking at again.  (Unicorn defers
  // the deletion of a hook that is running, as disarm() relies on too.)
  uc_hook_del(core_.uc(), block_hook_);
  uc_ctl_remove_cache(core_.uc(), block_start, block_end);
  if (uc_hook_add(core_.uc(), &code_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this, 1, 0) != UC_ERR_OK)
    return core_.end(kEmulatorError, "cannot add the fault injector's hook");
  core_.resume(block_start, core_.executed_before(block_start));
}

void FaultInjector::disarm() {
  uc_hook_del(core_.uc(), code_hook_);
  // The code translated with the hook goes, so that the rest runs at full speed.
  uc_ctl_remove_cache(core_.uc(), 0x80000000, 0xc0000000);
}

void FaultInjector::on_code(uc_engine*, uint64_t address, uint32_t, void* data) {
  static_cast<FaultInjector*>(data)->step(static_cast<uint32_t>(address));
}

// Called before each instruction: the one after the N-th finds the N-th's
// result in place.
void FaultInjector::step(uint32_t pc) {
  if (!armed_ || done_) return;
  const uint64_t before = core_.executed_before(pc);
  if (pending_ && before >= injection_.n) {
    flip();
    disarm();
    return;
  }
  if (before + 1 != injection_.n) return;
  pending_ = true;
  report_.reached = true;
  report_.pc = pc;
  report_.word = core_.word_at(pc).value_or(0);
  report_.dest = destination_of(report_.word);
}

void FaultInjector::flip() {
  done_ = true;
  const int width = report_.dest.width();
  const bool fpu = report_.dest.kind == Destination::fpr32 || report_.dest.kind == Destination::fpr64;
  // (The FPU's registers are reachable only where their place in the
  // emulator's CPU state was found.)
  if (width == 0 || (fpu && !fpr_) || (report_.dest.kind == Destination::fcc && !fcsr_)) return;
  report_.bit = injection_.bit % static_cast<uint32_t>(width);
  report_.before = read_dest();
  report_.after = report_.before ^ (uint64_t{1} << report_.bit);
  write_dest(report_.after);
  report_.flipped = true;
}

uint64_t FaultInjector::read_dest() {
  const Destination& d = report_.dest;
  switch (d.kind) {
    case Destination::gpr: return core_.reg(static_cast<int>(d.index));
    case Destination::hilo: return uint64_t{core_.read(UC_MIPS_REG_HI)} << 32 | core_.read(UC_MIPS_REG_LO);
    default: break;
  }
  context_->save();
  if (d.kind == Destination::fcc) return isa::fcc(context_->word(*fcsr_), d.index) ? 1 : 0;
  const uint64_t lo = context_->word(fpr_->offset + d.index * fpr_->stride);
  if (d.kind == Destination::fpr32) return lo;
  return uint64_t{context_->word(fpr_->offset + (d.index + 1) * fpr_->stride)} << 32 | lo;
}

void FaultInjector::write_dest(uint64_t v) {
  const Destination& d = report_.dest;
  switch (d.kind) {
    case Destination::gpr: return core_.set_reg(static_cast<int>(d.index), static_cast<uint32_t>(v));
    case Destination::hilo:
      core_.write(UC_MIPS_REG_HI, static_cast<uint32_t>(v >> 32));
      return core_.write(UC_MIPS_REG_LO, static_cast<uint32_t>(v));
    default: break;
  }
  context_->save();
  if (d.kind == Destination::fcc) {
    const uint32_t bit = isa::fcc_bit(d.index);
    const uint32_t fcsr = context_->word(*fcsr_);
    context_->set_word(*fcsr_, (v & 1) != 0 ? fcsr | bit : fcsr & ~bit);
  } else {
    context_->set_word(fpr_->offset + d.index * fpr_->stride, static_cast<uint32_t>(v));
    if (d.kind == Destination::fpr64)
      context_->set_word(fpr_->offset + (d.index + 1) * fpr_->stride, static_cast<uint32_t>(v >> 32));
  }
  context_->restore();
}

}  // namespace mipsmon

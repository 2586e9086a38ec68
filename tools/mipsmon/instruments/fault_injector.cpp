#include "tools/mipsmon/instruments/fault_injector.h"

#include "contract/mips_isa.h"

namespace mipsmon {

namespace isa = kolu::isa;

int Destination::width() const {
  switch (kind) {
    case gpr: case fpr32: return 32;
    case hilo: case fpr64: return 64;
    case fcc: return 1;
    default: return 0;
  }
}

std::string Destination::name() const {
  const std::string i = std::to_string(index);
  switch (kind) {
    case gpr: return "r" + i;
    case hilo: return "hi:lo";
    case fpr32: return "f" + i;
    case fpr64: return "f" + i + ":f" + std::to_string(index + 1);
    case fcc: return "fcc" + i;
    default: return "none";
  }
}

namespace {

Destination dest(Destination::Kind kind, uint32_t index) {
  if (kind == Destination::gpr && index == 0) return {};  // writes to r0 are lost anyway
  return {kind, index};
}

Destination special(uint32_t w) {
  const uint32_t f = isa::funct(w);
  if (f <= 0x07 || (f >= 0x20 && f <= 0x27) || f == 0x2a || f == 0x2b || f == 0x0a || f == 0x0b || f == 0x10 ||
      f == 0x12 || f == isa::kFnMovci || f == isa::kFnJalr)
    return dest(Destination::gpr, isa::rd(w));
  if (f == 0x11 || f == 0x13 || (f >= 0x18 && f <= 0x1b)) return {Destination::hilo, 0};  // mthi, mtlo, mult.., div..
  return {};
}

// The FPU: moves from it, arithmetic by its result format, compares.
Destination cop1(uint32_t w) {
  const uint32_t fmt = isa::fmt(w), f = isa::funct(w), fd = isa::sa(w);
  switch (fmt) {
    case isa::kMfc1: case isa::kCfc1: case isa::kMfhc1: return dest(Destination::gpr, isa::rt(w));
    case isa::kMtc1: return {Destination::fpr32, isa::rd(w)};
    case isa::kMthc1: return {Destination::fpr32, isa::rd(w) + 1};  // the pair's high word
    case isa::kFmtS: case isa::kFmtD: case isa::kFmtW: case isa::kFmtL: break;
    default: return {};
  }
  if (f >= 0x30) return {Destination::fcc, isa::cc_compare(w)};  // c.cond.fmt
  // Conversions name their result format; everything else keeps the operand's.
  bool wide = fmt == isa::kFmtD || fmt == isa::kFmtL;
  if (f == 0x20 || (f >= 0x0c && f <= 0x0f) || f == 0x24) wide = false;  // cvt.s, round/trunc/ceil/floor.w, cvt.w
  if (f == 0x21 || (f >= 0x08 && f <= 0x0b) || f == 0x25) wide = true;   // cvt.d, *.l, cvt.l
  return {wide ? Destination::fpr64 : Destination::fpr32, fd};
}

Destination cop1x(uint32_t w) {
  const uint32_t f = isa::funct(w), fd = isa::sa(w);
  if (f == 0x00) return {Destination::fpr32, fd};                // lwxc1
  if (f == 0x01 || f == 0x05) return {Destination::fpr64, fd};   // ldxc1, luxc1
  if (f >= 0x20) return {(f & 7) == 1 ? Destination::fpr64 : Destination::fpr32, fd};  // madd.fmt ...
  return {};
}

}  // namespace

Destination destination_of(uint32_t w) {
  const uint32_t o = isa::op(w);
  if (o == isa::kSpecial) return special(w);
  if (o == isa::kRegimm) return isa::branch_info(w).link >= 0 ? dest(Destination::gpr, isa::kRegRa) : Destination{};
  if (o == isa::kJal) return dest(Destination::gpr, isa::kRegRa);
  if (o >= 0x08 && o <= 0x0f) return dest(Destination::gpr, isa::rt(w));  // addi .. lui
  if (o == isa::kCop0) return isa::rs(w) == 0 ? dest(Destination::gpr, isa::rt(w)) : Destination{};  // mfc0
  if (o == isa::kCop1) return cop1(w);
  if (o == isa::kCop1x) return cop1x(w);
  if (o == isa::kSpecial2) {
    const uint32_t f = isa::funct(w);
    if (f <= 0x01 || f == 0x04 || f == 0x05) return {Destination::hilo, 0};  // madd, maddu, msub, msubu
    if (f == 0x02 || f == 0x20 || f == 0x21) return dest(Destination::gpr, isa::rd(w));  // mul, clz, clo
    return {};
  }
  if (o == isa::kSpecial3) {
    if (isa::funct(w) == 0x20) return dest(Destination::gpr, isa::rd(w));  // wsbh, seb, seh
    if (isa::funct(w) <= 0x04 || isa::funct(w) == 0x3b) return dest(Destination::gpr, isa::rt(w));  // ext, ins, rdhwr
    return {};
  }
  if ((o >= 0x20 && o <= 0x26) || o == 0x30 || o == 0x38) return dest(Destination::gpr, isa::rt(w));  // loads, ll, sc
  if (o == isa::kLwc1) return {Destination::fpr32, isa::rt(w)};
  if (o == isa::kLdc1) return {Destination::fpr64, isa::rt(w)};
  return {};
}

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

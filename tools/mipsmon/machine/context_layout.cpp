#include "tools/mipsmon/machine/context_layout.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tools/mipsmon/machine/machine_core.h"

namespace mipsmon {
namespace {

constexpr uint32_t kScratchBase = 0x1000;
constexpr uint32_t kT0 = 8;  // the probes' scratch register

using Engine = std::unique_ptr<uc_engine, decltype(&uc_close)>;

Engine scratch_cpu(int uc_model) {
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc) != UC_ERR_OK)
    return {nullptr, uc_close};
  Engine e(uc, uc_close);
  if (uc_ctl_set_cpu_model(uc, uc_model) != UC_ERR_OK || uc_mem_map(uc, 0, 0x10000, UC_PROT_ALL) != UC_ERR_OK)
    return {nullptr, uc_close};
  return e;
}

bool run(uc_engine* uc, const std::vector<uint32_t>& code) {
  return uc_mem_write(uc, kScratchBase, code.data(), code.size() * 4) == UC_ERR_OK &&
         uc_emu_start(uc, kScratchBase, kScratchBase + 4 * code.size(), 0, 0) == UC_ERR_OK;
}

// lui t0, hi; ori t0, t0, lo: t0 = v.
void load_t0(std::vector<uint32_t>& code, uint32_t v) {
  code.push_back(0x3c080000 | (v >> 16));
  code.push_back(0x35080000 | (v & 0xffff));
}

// mtc0 t0, $reg, sel with value v, then t0 cleared so that only the
// coprocessor 0 register holds v.
bool write_cp0(uc_engine* uc, uint32_t reg, uint32_t sel, uint32_t v) {
  std::vector<uint32_t> code;
  load_t0(code, v);
  code.push_back(isa::mtc0(kT0, reg, sel));
  code.push_back(0x000000c0);  // ehb
  if (!run(uc, code)) return false;
  const uint32_t zero = 0;
  return uc_reg_write(uc, UC_MIPS_REG_T0, &zero) == UC_ERR_OK;
}

// The one word of the saved state that changes when the register goes from
// v1 to v2.
std::optional<size_t> find_cp0(uc_engine* uc, uint32_t reg, uint32_t sel, uint32_t v1, uint32_t v2) {
  SavedContext a(uc), b(uc);
  if (!write_cp0(uc, reg, sel, v1)) return std::nullopt;
  a.save();
  if (!write_cp0(uc, reg, sel, v2)) return std::nullopt;
  b.save();
  std::optional<size_t> found;
  const size_t size = uc_context_size(uc);
  for (size_t off = 0; off + 4 <= size; off += 4) {
    if (a.word(off) == b.word(off)) continue;
    if (found) return std::nullopt;  // ambiguous
    found = off;
  }
  return found;
}

// Status.CU1 set, so that the probes can reach the FPU's registers.
bool enable_fpu(uc_engine* uc) {
  uint32_t status = 0;
  if (uc_reg_read(uc, UC_MIPS_REG_CP0_STATUS, &status) != UC_ERR_OK) return false;
  status |= isa::kStatusCu1;
  uc_reg_write(uc, UC_MIPS_REG_CP0_STATUS, &status);
  return true;
}

// ctc1 t0, $31 with value v (the FPU on), then t0 cleared.
bool write_fcsr(uc_engine* uc, uint32_t v) {
  if (!enable_fpu(uc)) return false;
  std::vector<uint32_t> code;
  load_t0(code, v);
  code.push_back(0x44c8f800);  // ctc1 t0, $31
  if (!run(uc, code)) return false;
  const uint32_t zero = 0;
  return uc_reg_write(uc, UC_MIPS_REG_T0, &zero) == UC_ERR_OK;
}

void stop_at_exception(uc_engine* uc, uint32_t, void*) { uc_emu_stop(uc); }

// BadVAddr, which mtc0 cannot write: two misaligned loads (lw t0, 0(t1))
// at known addresses, and the one word that holds each address after them.
std::optional<size_t> find_badvaddr(uc_engine* uc) {
  constexpr uint32_t v1 = 0x2001, v2 = 0x3402;
  SavedContext a(uc), b(uc);
  for (const auto& [v, ctx] : {std::pair{v1, &a}, std::pair{v2, &b}}) {
    uc_reg_write(uc, UC_MIPS_REG_T1, &v);
    if (!run(uc, {0x8d280000})) return std::nullopt;  // lw t0, 0(t1)
    const uint32_t zero = 0;
    uc_reg_write(uc, UC_MIPS_REG_T1, &zero);
    ctx->save();
  }
  std::optional<size_t> found;
  for (size_t off = 0; off + 4 <= uc_context_size(uc); off += 4) {
    if (a.word(off) != v1 || b.word(off) != v2) continue;
    if (found) return std::nullopt;  // ambiguous
    found = off;
  }
  return found;
}

// The pending-branch word: a syscall alone, then a syscall in the slot of
// each kind of branch (unconditional, conditional, likely, through a
// register), each stopped at its exception.  The word just before the one
// that holds the branch's target (QEMU keeps its branch flags there, then
// the target) gains the branch bits.
bool find_branch_state(uc_engine* uc, FaultLayout& layout) {
  constexpr uint32_t target = kScratchBase + 4 + 0x400;
  SavedContext alone(uc), in_slot(uc);
  if (!run(uc, {0x0000000c})) return false;  // syscall
  alone.save();
  // beq zero, zero; bne t1, zero; bnel t1, zero (to target); jr t1; with t1
  // = target, taken, each with a syscall in its slot.  (The emulator
  // takes a branch that compares zero with itself for an unconditional one.)
  for (const uint32_t branch : {0x10000100u, 0x15200100u, 0x55200100u, 0x01200008u}) {
    alone.restore();
    if (branch != 0x10000100u) uc_reg_write(uc, UC_MIPS_REG_T1, &target);
    if (!run(uc, {branch, 0x0000000c})) return false;
    in_slot.save();
    if (!layout.branch_state) {
      for (size_t off = 4; off + 4 <= uc_context_size(uc); off += 4) {
        if (in_slot.word(off) != target || alone.word(off) == target) continue;
        if (layout.branch_state) return false;  // ambiguous
        layout.branch_state = off - 4;
      }
      if (!layout.branch_state) return false;
    }
    layout.branch_bits |= alone.word(*layout.branch_state) ^ in_slot.word(*layout.branch_state);
  }
  // The scratch CPU keeps its last branch pending: back to the first state.
  alone.restore();
  const uint32_t bits = layout.branch_bits;
  if (bits == 0 || (alone.word(*layout.branch_state) & bits) != 0) layout.branch_state.reset();
  return layout.branch_state.has_value();
}

}  // namespace

SavedContext::SavedContext(uc_engine* uc) : uc_(uc) {
  if (uc_context_alloc(uc, &ctx_) != UC_ERR_OK) throw std::runtime_error("cannot allocate a CPU context");
}

SavedContext::~SavedContext() { uc_context_free(ctx_); }

void SavedContext::save() { uc_context_save(uc_, ctx_); }
void SavedContext::restore() { uc_context_restore(uc_, ctx_); }

uint32_t SavedContext::word(size_t offset) const {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(ctx_) + offset, 4);
  return v;
}

void SavedContext::set_word(size_t offset, uint32_t v) { std::memcpy(reinterpret_cast<uint8_t*>(ctx_) + offset, &v, 4); }

std::optional<FprLayout> find_fpr_layout(int uc_model) {
  Engine uc = scratch_cpu(uc_model);
  if (!uc) return std::nullopt;
  auto pattern = [](uint32_t i) { return 0x5a3c0000u + i * 0x111u; };
  std::vector<uint32_t> code;
  for (uint32_t i = 0; i < 32; ++i) {
    load_t0(code, pattern(i));
    code.push_back(0x44880000 | (i << 11));  // mtc1 t0, $fi
  }
  if (!enable_fpu(uc.get()) || !run(uc.get(), code)) return std::nullopt;
  SavedContext ctx(uc.get());
  ctx.save();
  const size_t size = uc_context_size(uc.get());
  for (size_t off = 0; off + 4 <= size; off += 4) {
    if (ctx.word(off) != pattern(0)) continue;
    for (size_t stride : {4, 8, 16, 32}) {
      if (off + 31 * stride + 4 > size) continue;
      bool all = true;
      for (uint32_t i = 1; i < 32 && all; ++i) all = ctx.word(off + i * stride) == pattern(i);
      if (all) return FprLayout{off, stride};
    }
  }
  return std::nullopt;
}

std::optional<size_t> find_fcsr_offset(int uc_model) {
  Engine uc = scratch_cpu(uc_model);
  if (!uc) return std::nullopt;
  // Two settings of the condition codes and the rounding mode, no
  // exception enabled.
  SavedContext a(uc.get()), b(uc.get());
  if (!write_fcsr(uc.get(), 0x00800001)) return std::nullopt;
  a.save();
  if (!write_fcsr(uc.get(), 0xfe000002)) return std::nullopt;
  b.save();
  std::optional<size_t> found;
  for (size_t off = 0; off + 4 <= uc_context_size(uc.get()); off += 4) {
    if (a.word(off) == b.word(off)) continue;
    if (b.word(off) != 0xfe000002) continue;  // e.g. a cached rounding mode
    if (found) return std::nullopt;
    found = off;
  }
  return found;
}

std::optional<ExceptionLayout> find_exception_layout(int uc_model, bool has_ebase) {
  Engine uc = scratch_cpu(uc_model);
  if (!uc) return std::nullopt;
  const auto epc = find_cp0(uc.get(), isa::kCp0Epc, 0, 0x12345678, 0x87654320);
  std::optional<size_t> ebase;
  if (has_ebase) {
    ebase = find_cp0(uc.get(), isa::kCp0Ebase, isa::kSelEbase, 0x80001000, 0x80002000);
    if (!ebase) return std::nullopt;
  }
  if (!epc || *epc < 4) return std::nullopt;
  // Cause cannot be written by mtc0 in this emulator: it sits just before
  // EPC in the CPU state.  Checked by putting a value there and reading
  // Cause with mfc0.
  const ExceptionLayout layout{*epc, *epc - 4, ebase};
  constexpr uint32_t probe = (1u << isa::kCauseCeShift) | (isa::kExcCopUnusable << isa::kCauseExcShift);
  SavedContext ctx(uc.get());
  ctx.save();
  ctx.set_word(layout.cause, probe);
  ctx.restore();
  if (!run(uc.get(), {isa::mfc0(kT0, isa::kCp0Cause, 0)})) return std::nullopt;
  uint32_t t0 = 0;
  uc_reg_read(uc.get(), UC_MIPS_REG_T0, &t0);
  if (t0 != probe) return std::nullopt;
  return layout;
}

FaultLayout find_fault_layout(int uc_model) {
  FaultLayout layout;
  Engine uc = scratch_cpu(uc_model);
  if (!uc) return layout;
  // Both probes stop at their exceptions.
  uc_hook h;
  if (uc_hook_add(uc.get(), &h, UC_HOOK_INTR, reinterpret_cast<void*>(stop_at_exception), nullptr, 1, 0) != UC_ERR_OK)
    return layout;
  layout.badvaddr = find_badvaddr(uc.get());
  find_branch_state(uc.get(), layout);
  return layout;
}

}  // namespace mipsmon

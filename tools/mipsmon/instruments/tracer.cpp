/*
 * Writes each instruction's line by comparing a register snapshot taken when it starts with the
 * one taken when the next starts. The code hook and the core's performed-delay-slot callback both
 * call step(), which prints the waiting line and makes the current pc the waiting one; finish()
 * prints the last. FPU registers are read only when their layout in the CPU state was found.
 */
#include "tools/mipsmon/instruments/tracer.h"

#include "tools/common/disasm.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace mipsmon {

Tracer::Tracer(Core& core, std::FILE* out, std::string name, bool assembly)
    : core_(core), out_(out), name_(std::move(name)), assembly_(assembly) {
  // ids_ follows the order of Gprs, so one batch read fills r0..r31, then HI and LO.
  for (int i = 0; i < 32; ++i) ids_[i] = UC_MIPS_REG_0 + i;
  ids_[32] = UC_MIPS_REG_HI;
  ids_[33] = UC_MIPS_REG_LO;
  fpr_ = find_fpr_layout(core.cpu().uc_model);
  if (fpr_) context_ = std::make_unique<SavedContext>(core.uc());
  // The machine carries out some delay slots with their branch: the CPU
  // never fetches them, but they get their line.
  core.on_performed([this](uint32_t pc) { step(pc, true); });
  core.hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_code), this);
}

void Tracer::on_code(uc_engine*, uint64_t address, uint32_t, void* data) {
  static_cast<Tracer*>(data)->step(static_cast<uint32_t>(address), true);
}

void Tracer::read(Gprs& gprs, Fprs& fprs) {
  std::array<void*, kTraced> ptrs;
  for (int i = 0; i < kTraced; ++i) ptrs[i] = &gprs[i];
  uc_reg_read_batch(core_.uc(), ids_.data(), ptrs.data(), kTraced);
  if (fpr_) {
    context_->save();
    for (size_t i = 0; i < 32; ++i) fprs[i] = context_->word(fpr_->offset + i * fpr_->stride);
  }
}

void Tracer::write_line(const Gprs& gprs, const Fprs& fprs) {
  const uint32_t word = core_.word_at(pc_).value_or(0);
  int rc = std::fprintf(out_, "%08" PRIx32 " %08" PRIx32, pc_, word);
  for (int i = 1; i < kTraced && rc >= 0; ++i) {
    // Only values that differ from the previous snapshot are printed; slot 0 is never printed.
    if (gprs[i] == gprs_before_[i]) continue;
    if (i < 32) {
      rc = std::fprintf(out_, " r%d=%08" PRIx32, i, gprs[i]);
    } else {
      rc = std::fprintf(out_, " %s=%08" PRIx32, i == 32 ? "hi" : "lo", gprs[i]);
    }
  }
  for (int i = 0; i < 32 && rc >= 0; ++i)
    if (fprs[i] != fprs_before_[i]) rc = std::fprintf(out_, " f%d=%08" PRIx32, i, fprs[i]);
  if (assembly_ && rc >= 0) rc = std::fprintf(out_, "  # %s", disassemble(word, pc_).c_str());
  // A negative result stops further fields; a failed write ends the run and, through failed_, all
  // later tracing.
  if (rc < 0 || std::fputc('\n', out_) == EOF) {
    failed_ = true;
    core_.end(kOutputError, name_ + ": cannot write the trace: " + std::strerror(errno));
  }
}

// Writes the pending line (its register writes are the differences to
// now), then makes the instruction at `pc` the pending one.
void Tracer::step(uint32_t pc, bool next) {
  if (failed_) return;
  Gprs gprs;
  // Zeroed so that, without the FPU layout, both snapshots match and no f register appears.
  Fprs fprs{};
  read(gprs, fprs);
  if (pending_) write_line(gprs, fprs);
  pending_ = next;
  pc_ = pc;
  gprs_before_ = gprs;
  fprs_before_ = fprs;
}

std::optional<std::string> Tracer::finish() {
  // With next false the last line is printed and none is left waiting.
  step(0, false);
  if (failed_) return std::nullopt;  // already reported as the run's end
  // Buffered output can fail only at the flush, so it and the error flag are checked here.
  if (std::fflush(out_) != 0 || std::ferror(out_)) return name_ + ": cannot write the trace: " + std::strerror(errno);
  return std::nullopt;
}

}  // namespace mipsmon

// --trace: one line per executed instruction, "<pc> <word>" followed by the
// registers it changed ("r1".."r31", "hi", "lo", and "f0".."f31", the 32-bit
// halves of the FPU registers), all in eight lower-case hex digits, and on
// request the instruction as assembly text after a '#'.  A line
// is written when the next instruction starts, from the difference of the
// registers then and before.  Every write is checked: a failed write ends
// the run.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tools/mipsmon/machine/context_layout.h"
#include "tools/mipsmon/machine/machine_core.h"

namespace mipsmon {

class Tracer {
 public:
  // `name`: the file's name, for the messages; `assembly`: add each
  // instruction's text.
  Tracer(Core& core, std::FILE* out, std::string name, bool assembly);
  // Whether the lines show the FPU registers (their place in the emulator's
  // CPU state was found).
  bool shows_fpu() const { return fpr_.has_value(); }
  // Writes the last line; the reason if any write failed.
  std::optional<std::string> finish();

 private:
  // Registers traced: r1..r31 at 1..31, HI at 32, LO at 33 (slot 0, the
  // zero register, never changes).
  static constexpr int kTraced = 34;
  using Gprs = std::array<uint32_t, kTraced>;
  using Fprs = std::array<uint32_t, 32>;

  static void on_code(uc_engine*, uint64_t address, uint32_t size, void* data);
  void step(uint32_t pc, bool next);
  void read(Gprs& gprs, Fprs& fprs);
  void write_line(const Gprs& gprs, const Fprs& fprs);

  Core& core_;
  std::FILE* out_;
  std::string name_;
  bool assembly_;
  std::array<int, kTraced> ids_{};
  std::optional<FprLayout> fpr_;
  std::unique_ptr<SavedContext> context_;
  bool pending_ = false;  // a line waits for the next instruction
  uint32_t pc_ = 0;
  Gprs gprs_before_{};
  Fprs fprs_before_{};
  bool failed_ = false;
};

}  // namespace mipsmon

// --inject N:B: one single-bit fault, to see what the run's checks catch.
// After the N-th executed instruction (counted as "instructions executed"
// counts them, from 1), bit B of the value it wrote to its destination
// register is flipped, and the run goes on.  Destinations: a general
// register, HI and LO as one 64-bit value (LO the low half), an FPU register
// (32 bits, or the 64-bit pair of a double), an FPU condition code (1 bit).
// B counts from the least significant bit, modulo the destination's width.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/mipsmon/machine/context_layout.h"
#include "tools/mipsmon/machine/destination.h"
#include "tools/mipsmon/machine/machine_core.h"

namespace mipsmon {

struct Injection {
  uint64_t n = 0;    // the instruction, from 1
  uint32_t bit = 0;  // B
};

// What was done, for the figures.
struct InjectionReport {
  bool reached = false;     // the N-th instruction executed
  bool flipped = false;     // and a bit was flipped (it had a destination)
  uint32_t pc = 0, word = 0;
  Destination dest;
  uint32_t bit = 0;         // the bit flipped, within the destination
  uint64_t before = 0, after = 0;  // the destination's value, then
};

class FaultInjector {
 public:
  FaultInjector(Core& core, Injection injection);
  const InjectionReport& report() const { return report_; }

 private:
  static void on_block(uc_engine*, uint64_t address, uint32_t size, void* data);
  static void on_code(uc_engine*, uint64_t address, uint32_t, void* data);
  void arm(uint32_t block_start, uint32_t block_end);
  void disarm();
  void step(uint32_t pc);
  void flip();
  uint64_t read_dest();
  void write_dest(uint64_t v);

  Core& core_;
  Injection injection_;
  InjectionReport report_;
  bool armed_ = false, pending_ = false, done_ = false;
  uc_hook block_hook_ = 0, code_hook_ = 0;
  std::optional<FprLayout> fpr_;
  std::optional<size_t> fcsr_;
  std::unique_ptr<SavedContext> context_;
};

}  // namespace mipsmon

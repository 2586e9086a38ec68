// What a core without an FPU needs from its exception handler: the
// floating-point instruction that raised coprocessor-unusable carried out
// in software, the branch it sat in completed, and the program resumed.
#pragma once

#include <stdint.h>

#include "platform/mips/fpu/cop1.h"

namespace kolu::fpu {

struct Resume {
  Outcome outcome;
  uint32_t pc;        // done: where to resume; otherwise the failing instruction
  uint32_t word;      // the failing instruction (otherwise the last one emulated)
  uint32_t emulated;  // floating-point instructions carried out
};

// The most instructions one call carries out: consecutive floating-point
// instructions are emulated without a trap each, but not without end.
constexpr uint32_t kMostPerCall = 64;

// Carries out the floating-point instruction at `epc` (or, with `in_slot`,
// the one in the delay slot of the branch at `epc`, completing that branch),
// then the floating-point instructions that follow it, until the next one
// that is not (or kMostPerCall in all).  A bc1f/bc1t takes its delay slot
// along: a floating-point instruction or an integer one (integer.h).
// Instructions are fetched through the CPU's memory.
Resume emulate(Cpu& cpu, uint32_t epc, bool in_slot);

}  // namespace kolu::fpu

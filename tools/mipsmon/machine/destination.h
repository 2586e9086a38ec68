// The register an instruction writes, decoded from its word: for the fault
// injector (which bit to flip) and the commit recorder (which register a
// core's commit port shows).
#pragma once

#include <cstdint>
#include <string>

namespace mipsmon {

struct Destination {
  enum Kind { none, gpr, hilo, fpr32, fpr64, fcc } kind = none;
  uint32_t index = 0;  // register number, or the condition code; a write of r0 is none
  int width() const;   // bits
  std::string name() const;  // "r4", "hi:lo", "f2", "f2:f3", "fcc1", "none"
};
Destination destination_of(uint32_t word);

// movn, movz, movf, movt: they write their register only when a condition
// holds.
bool is_conditional_move(uint32_t word);

}  // namespace mipsmon

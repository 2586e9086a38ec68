// The instructions and timing rules of a MIPS I integer core, as the
// smallest cores people build implement them: the MIPS I integer set
// without the linking branches (bltzal, bgezal) and the unaligned accesses
// (lwl, lwr, swl, swr), no coprocessor instruction but an optional read of
// Count, and no interlocks:
//   load delay  the instruction after a load (or mfc0) must not read the
//               register the load writes: it would see the old value;
//   HI/LO       the two instructions after mfhi or mflo must not write HI
//               or LO (mult, multu, div, divu, mthi, mtlo): the move's
//               result would be undefined.
// Used by the image check (kolu-mips1) and by mipsmon's MIPS I model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mipsmon::mips1 {

// What one instruction word does, as far as the rules care.
struct Word {
  bool allowed = false;    // in the set above
  const char* name = "";   // its mnemonic when allowed
  uint32_t reads = 0;      // general registers read, as a mask (bit n: $n; $0 never)
  int delayed_write = -1;  // the register a load or mfc0 writes one instruction late
  bool reads_hilo = false;   // mfhi, mflo
  bool writes_hilo = false;  // mult, multu, div, divu, mthi, mtlo
  bool branch = false;       // a branch or jump, with a delay slot
  bool conditional = false;  // a branch that may fall through
  std::optional<uint32_t> target;  // where a taken branch goes, when the word tells
};

// `count_read`: mfc0 $x, $9 (Count) counts as allowed.
Word decode(uint32_t w, uint32_t pc, bool count_read);

// A pair of instructions that breaks a rule when `second` runs right after
// `first` (or one instruction later, for HI/LO).
struct Violation {
  uint32_t first = 0, second = 0;
  std::string what;  // one line
};

// `a` then `b` (b executed right after a, or, with `gap` 1, with one
// instruction between them): the rule they break, if any.
std::optional<std::string> pair_rule(const Word& a, const Word& b, int gap);

// Every violation in code at `base` (words in execution order of
// addresses): instructions outside the set (first == second), and each
// pair that can run in an order that breaks a rule, following branches
// whose target the word gives.  A load or mfhi/mflo in the delay slot of a
// register jump (jr, jalr) is a violation: what runs after it is unknown.
std::vector<Violation> check_code(uint32_t base, const std::vector<uint32_t>& words, bool count_read);

}  // namespace mipsmon::mips1

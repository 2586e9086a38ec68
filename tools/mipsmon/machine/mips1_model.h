// The MIPS I model (--cpu mips1): the emulator's release 1 core made to
// behave as a MIPS I integer core without interlocks
// (tools/common/mips1_rules.h).  An instruction outside MIPS I raises
// reserved instruction, which a core without exceptions cannot take: the
// run ends with one line.  A register read in the load delay slot of the
// load that writes it, or HI/LO written within two instructions of mfhi or
// mflo, would give another result on such a core: the run ends there with
// one line too.
//
// Each code word is decoded once, at load.  Reserved instructions and
// pairs inside one straight run of code are watched where they are (a code
// hook); pairs across a jump are checked at the start of every block, from
// the instructions that actually ran before it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/common/mips1_rules.h"
#include "tools/mipsmon/machine/machine_core.h"
#include "tools/mipsmon/machine/memory_map.h"

namespace mipsmon {

class Mips1Model {
 public:
  // `count_read`: the board has Count, so mfc0 $x, $9 is allowed.
  Mips1Model(Core& core, const MemoryPlan& plan, bool count_read);

 private:
  struct Code {
    uint32_t physical = 0;
    std::vector<mips1::Word> words;
  };

  const mips1::Word* word(uint32_t vaddr) const;
  static void on_code(uc_engine*, uint64_t address, uint32_t size, void* data);
  void on_block();
  // Ends the run if `first` then `second` (with `gap` instructions
  // between) breaks a rule.
  void check(uint32_t first, uint32_t second, int gap);

  Core& core_;
  std::vector<Code> code_;
};

}  // namespace mipsmon

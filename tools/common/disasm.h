// One MIPS32 instruction word as assembly text, by Capstone: for reports of
// what a CPU executed (fault lines, traces, trace comparisons).
#pragma once

#include <cstdint>
#include <string>

namespace mipsmon {

// `word` (a value: the image's byte order already applied) as executed at
// `pc` (branch targets are absolute), MIPS32 with the FPU, in the assembler's syntax: "addiu $sp, $sp, -0x20",
// "bgez $t0, 0x80100080", "mfc0 $t0, $12, 0".  A word Capstone does not
// decode comes back as ".word 0x7c000000".  Safe from several threads (each
// keeps its own Capstone handle).
std::string disassemble(uint32_t word, uint32_t pc);

}  // namespace mipsmon

// The disassembly wrapper: Capstone's text for the words kolu's traces and
// fault lines show, and the fallback for words it does not decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "tools/common/disasm.h"

namespace {

struct Case {
  uint32_t word, pc;
  const char* text;
};

// The word at `pc` matters for pc-relative branches and region jumps.
const Case kCases[] = {
    {0x27bdffe0, 0x80100000, "addiu $sp, $sp, -0x20"},
    {0x00000000, 0x80100000, "nop"},
    {0x8fbf001c, 0x80100000, "lw $ra, 0x1c($sp)"},
    {0x0501000c, 0x8010004c, "bgez $t0, 0x80100080"},
    {0x1000ffff, 0x80100010, "b 0x80100010"},
    {0x0c04002a, 0x80100000, "jal 0x801000a8"},
    {0x0320f809, 0x80100000, "jalr $t9"},
    {0x00000034, 0x80100000, "teq $zero, $zero"},
    {0x00000074, 0x80100000, "teq $zero, $zero, 1"},
    {0x42000018, 0x80100000, "eret"},
    {0x7c03e83b, 0x80100000, "rdhwr $v1, $29"},
    {0x46241080, 0x80100000, "add.d $f2, $f2, $f4"},
    {0x4442f800, 0x80100000, "cfc1 $v0, $31"},
    // Coprocessor 0 registers by number (Status, EBase), not as GPR names.
    {0x40086000, 0x80100000, "mfc0 $t0, $12, 0"},
    {0x40897801, 0x80100000, "mtc0 $t1, $15, 1"},
    // Not an instruction of MIPS32.
    {0xffffffff, 0x80100000, ".word 0xffffffff"},
    {0x0000003e, 0x80100000, ".word 0x0000003e"},
};

TEST(Disassemble, GivesTheAssemblerTextOfEachWord) {
  for (const Case& c : kCases) EXPECT_EQ(mipsmon::disassemble(c.word, c.pc), c.text) << std::hex << c.word;
}

TEST(Disassemble, GivesTheSameTextOnAnotherThread) {
  std::string there;
  std::thread([&there] { there = mipsmon::disassemble(0x0501000c, 0x8010004c); }).join();
  EXPECT_EQ(there, mipsmon::disassemble(0x0501000c, 0x8010004c));
}

}  // namespace

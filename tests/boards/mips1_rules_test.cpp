// The MIPS I rules: which words a MIPS I integer core runs, and which
// sequences break its load delay slot or its HI/LO rule, on code as the
// assembler encodes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/common/mips1_rules.h"

namespace {

using mipsmon::mips1::check_code;
using mipsmon::mips1::decode;

struct Insn {
  const char* text;
  uint32_t word;
  bool allowed;
};

void PrintTo(const Insn& i, std::ostream* os) { *os << i.text; }

// Encodings (GNU as, MIPS32 release 2 names).
const Insn kWords[] = {
    {"addu $v0, $a0, $a1", 0x00851021, true}, {"nop", 0x00000000, true},
    {"lw $t0, 4($sp)", 0x8fa80004, true},     {"lbu $t1, 0($a0)", 0x90890000, true},
    {"mult $a0, $a1", 0x00850018, true},      {"divu $zero, $a0, $a1", 0x0085001b, true},
    {"mthi $a0", 0x00800011, true},           {"mtlo $a0", 0x00800013, true},
    {"jalr $t9", 0x0320f809, true},           {"bgez $a0, .+8", 0x04810001, true},
    {"mfc0 $t0, $9 (Count)", 0x40084800, true},
    {"mul $v0, $a0, $a1", 0x70851002, false}, {"madd $a0, $a1", 0x70850000, false},
    {"maddu $a0, $a1", 0x70850001, false},    {"msubu $a0, $a1", 0x70850005, false},
    {"clz $v0, $a0", 0x70821020, false},      {"movn $v0, $a0, $a1", 0x0085100b, false},
    {"movz $v0, $a0, $a1", 0x0085100a, false}, {"bltzal $a0, .+8", 0x04900001, false},
    {"bgezal $a0, .+8", 0x04910001, false},   {"lwl $t0, 0($a0)", 0x88880000, false},
    {"swr $t0, 0($a0)", 0xb8880000, false},   {"teq $zero, $zero", 0x00000034, false},
    {"sdbbp 1", 0x7000007f, false},           {"rotr $v0, $a0, 3", 0x002410c2, false},
    {"mfc0 $t0, $12 (Status)", 0x40086000, false}, {"mtc0 $t0, $12", 0x40886000, false},
    {"add $v0, $a0, $a1 (traps)", 0x00851020, false}, {"beql $a0, $a1, .+8", 0x50850001, false},
    {"lwc1 $f0, 0($a0)", 0xc4800000, false},
};

class Mips1Word : public ::testing::TestWithParam<Insn> {};

TEST_P(Mips1Word, IsInTheSetOrNot) {
  const Insn& i = GetParam();
  EXPECT_EQ(decode(i.word, 0x80000000, true).allowed, i.allowed) << i.text;
}

INSTANTIATE_TEST_SUITE_P(Table, Mips1Word, ::testing::ValuesIn(kWords));

TEST(Mips1Word, CountReadOnlyWhereTheBoardHasCount) {
  EXPECT_FALSE(decode(0x40084800, 0x80000000, false).allowed);
}

struct Sequence {
  const char* name;
  std::vector<uint32_t> words;
  size_t violations;
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

constexpr uint32_t kLw = 0x8fa80004;        // lw $t0, 4($sp)
constexpr uint32_t kUseT0 = 0x01081021;     // addu $v0, $t0, $t0
constexpr uint32_t kOther = 0x00851021;     // addu $v0, $a0, $a1
constexpr uint32_t kNop = 0;
constexpr uint32_t kMflo = 0x00001012;      // mflo $v0
constexpr uint32_t kMult = 0x00850018;      // mult $a0, $a1
constexpr uint32_t kJr = 0x03e00008;        // jr $ra
constexpr uint32_t kB2 = 0x10000002;        // b .+12 (to the third word on)
constexpr uint32_t kBne2 = 0x14850002;      // bne $a0, $a1, .+12

const Sequence kSequences[] = {
    {"load_then_use", {kLw, kUseT0}, 1},
    {"load_nop_use", {kLw, kNop, kUseT0}, 0},
    {"load_then_other", {kLw, kOther, kUseT0}, 0},
    {"load_to_zero", {0x8fa00004, 0x00001021}, 0},  // lw $zero; addu $v0, $zero, $zero
    {"mflo_then_mult", {kMflo, kMult}, 1},
    {"mflo_one_then_mult", {kMflo, kNop, kMult}, 1},
    {"mflo_two_then_mult", {kMflo, kNop, kNop, kMult}, 0},
    // A load in a delay slot: its use at the target, not after the slot
    // of an unconditional branch.
    {"slot_load_used_at_target", {kB2, kLw, kNop, kUseT0}, 1},
    {"slot_load_not_falling_through", {kB2, kLw, kUseT0, kNop}, 0},
    {"slot_load_conditional_both_ways", {kBne2, kLw, kUseT0, kUseT0}, 2},
    {"slot_load_of_a_register_jump", {kJr, kLw}, 1},
    {"slot_mflo_of_a_register_jump", {kJr, kMflo}, 1},
    {"outside_the_set", {0x70851002}, 1},
};

class Mips1Sequence : public ::testing::TestWithParam<Sequence> {};

TEST_P(Mips1Sequence, BreaksTheRulesAsOften) {
  const Sequence& s = GetParam();
  const auto v = check_code(0x80000000, s.words, true);
  std::string listing;
  for (const auto& x : v) listing += x.what + "\n";
  EXPECT_EQ(v.size(), s.violations) << listing;
}

INSTANTIATE_TEST_SUITE_P(Table, Mips1Sequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

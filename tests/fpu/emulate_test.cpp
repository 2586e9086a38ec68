// The software FPU at the instruction level: what the board monitor does
// after a coprocessor-unusable exception, on a small memory of words.
#include <gtest/gtest.h>
#include <stdint.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <map>

#include "platform/mips/fpu/emulate.h"
#include "platform/mips/fpu/integer.h"
#include "contract/mips_isa.h"

namespace kolu::fpu {
namespace {

// Memory: words at their addresses; reads of anything never written fail.
std::map<uint32_t, uint32_t> words;

bool load(uint32_t address, uint32_t size, uint32_t& value) {
  const auto it = words.find(address & ~3u);
  if (it == words.end()) return false;
  value = (it->second >> (8 * (address & 3))) & (size == 4 ? 0xffffffffu : (1u << (8 * size)) - 1);
  return true;
}

bool store(uint32_t address, uint32_t size, uint32_t value) {
  const uint32_t shift = 8 * (address & 3), mask = (size == 4 ? 0xffffffffu : (1u << (8 * size)) - 1) << shift;
  uint32_t& w = words[address & ~3u];
  w = (w & ~mask) | ((value << shift) & mask);
  return true;
}

constexpr Memory kMemory{load, store};
constexpr uint32_t kCode = 0x80100000;

// Instruction words, as the assembler writes them.
constexpr uint32_t kNop = 0x00000000;
constexpr uint32_t kAddD_f0_f2_f4 = 0x46241000;   // add.d $f0, $f2, $f4
constexpr uint32_t kMulD_f6_f0_f0 = 0x46200182;   // mul.d $f6, $f0, $f0
constexpr uint32_t kDivD_f0_f2_f4 = 0x46241003;   // div.d $f0, $f2, $f4
constexpr uint32_t kCLtD_cc1_f2_f4 = 0x4624113c;  // c.lt.d $fcc1, $f2, $f4
constexpr uint32_t kBc1t_cc1_8 = 0x45050002;      // bc1t $fcc1, +8 (to kCode + 12)
constexpr uint32_t kBc1fl_cc0_8 = 0x45020001;     // bc1fl $fcc0, +4 (to kCode + 8)
constexpr uint32_t kLui_v0_1234 = 0x3c021234;     // lui $v0, 0x1234
constexpr uint32_t kMfhc1_v1_f2 = 0x44631000;     // mfhc1 $v1, $f2
constexpr uint32_t kJal = 0x0c040010;             // jal 0x80100040
constexpr uint32_t kCvtLD = 0x46201025;           // cvt.l.d: FR = 1 only
constexpr uint32_t kCtc1_v0_fcsr = 0x44c2f800;    // ctc1 $v0, $31
constexpr uint32_t kAddu = 0x00431021;            // addu $v0, $v0, $v1

class Emulate : public ::testing::Test {
 protected:
  void SetUp() override {
    words.clear();
    set_d(2, 0x3ff8000000000000);  // 1.5
    set_d(4, 0x4000000000000000);  // 2.0
  }
  void code(std::initializer_list<uint32_t> ws) {
    uint32_t a = kCode;
    for (const uint32_t w : ws) {
      words[a] = w;
      a += 4;
    }
  }
  void set_d(int n, uint64_t v) {
    fpu.f[n] = static_cast<uint32_t>(v);
    fpu.f[n + 1] = static_cast<uint32_t>(v >> 32);
  }
  uint64_t d(int n) const { return (static_cast<uint64_t>(fpu.f[n + 1]) << 32) | fpu.f[n]; }
  Resume run(uint32_t epc, bool in_slot = false) { return emulate(cpu, epc, in_slot); }

  uint32_t r[32] = {}, hi = 0, lo = 0;
  State fpu{};
  Cpu cpu{r, &hi, &lo, &fpu, &kMemory};
};

TEST_F(Emulate, RunsOnThroughFollowingFpuInstructions) {
  code({kAddD_f0_f2_f4, kMulD_f6_f0_f0, kAddu});
  const Resume res = run(kCode);
  EXPECT_EQ(res.outcome, Outcome::done);
  EXPECT_EQ(res.pc, kCode + 8);  // stops at the integer instruction
  EXPECT_EQ(res.emulated, 2u);
  EXPECT_EQ(d(0), 0x400c000000000000u);  // 3.5
  EXPECT_EQ(d(6), 0x4028800000000000u);  // 12.25
}

TEST_F(Emulate, Bc1TakesItsIntegerSlotAlong) {
  code({kCLtD_cc1_f2_f4, kBc1t_cc1_8, kLui_v0_1234, kNop, kNop, kAddu});
  const Resume res = run(kCode);
  EXPECT_EQ(res.outcome, Outcome::done);
  EXPECT_TRUE(isa::fcc(fpu.fcsr, 1));
  EXPECT_EQ(r[2], 0x12340000u);
  EXPECT_EQ(res.pc, kCode + 16);  // the branch target
  EXPECT_EQ(res.emulated, 2u);
}

TEST_F(Emulate, Bc1TakesAnFpuSlotAlong) {
  code({kBc1t_cc1_8, kMfhc1_v1_f2, kNop, kAddu});
  const Resume res = run(kCode);  // cc1 clear: not taken, the slot runs
  EXPECT_EQ(res.outcome, Outcome::done);
  EXPECT_EQ(r[3], 0x3ff80000u);
  EXPECT_EQ(res.pc, kCode + 8);
  EXPECT_EQ(res.emulated, 2u);
}

TEST_F(Emulate, LikelyBranchNotTakenAnnulsItsSlot) {
  fpu.fcsr = isa::fcc_bit(0);
  code({kBc1fl_cc0_8, kLui_v0_1234, kAddu});
  const Resume res = run(kCode);
  EXPECT_EQ(res.pc, kCode + 8);
  EXPECT_EQ(r[2], 0u);
}

TEST_F(Emulate, SlotOfAnIntegerBranchCompletesTheBranch) {
  code({kJal, kAddD_f0_f2_f4});
  words[0x80100040] = kAddu;
  const Resume res = run(kCode, true);
  EXPECT_EQ(res.outcome, Outcome::done);
  EXPECT_EQ(res.pc, 0x80100040u);
  EXPECT_EQ(r[31], kCode + 8);
  EXPECT_EQ(d(0), 0x400c000000000000u);
}

TEST_F(Emulate, ReportsWhatItCannotDo) {
  struct Case {
    uint32_t word, fcsr, v0;
    Outcome outcome;
  };
  const Case cases[] = {
      {kCvtLD, 0, 0, Outcome::reserved},
      {kDivD_f0_f2_f4, 1u << 10, 0, Outcome::done},                 // Z enabled, 1.5 / 2 fine
      {kCtc1_v0_fcsr, 0, 1u << 24, Outcome::flush_to_zero},         // FS
      {kCtc1_v0_fcsr, 0, (1u << 11) | (1u << 16), Outcome::fp_exception},  // V enabled and caused
      {kBc1t_cc1_8, 0, 0, Outcome::address_error},                  // its slot is not in memory
  };
  for (const Case& c : cases) {
    words.clear();
    words[kCode] = c.word;
    words[kCode + 4] = kAddu;
    if (c.outcome == Outcome::address_error) words.erase(kCode + 4);
    fpu.fcsr = c.fcsr;
    r[2] = c.v0;
    const Resume res = run(kCode);
    EXPECT_EQ(res.outcome, c.outcome) << std::hex << c.word;
    if (c.outcome == Outcome::reserved) {
      EXPECT_EQ(res.word, c.word);
    }
  }
}

TEST_F(Emulate, EnabledExceptionWritesCauseButNoResult) {
  set_d(4, 0);
  fpu.fcsr = 1u << 10;  // divide-by-zero enabled
  code({kDivD_f0_f2_f4});
  const Resume res = run(kCode);
  EXPECT_EQ(res.outcome, Outcome::fp_exception);
  EXPECT_EQ(d(0), 0u);
  EXPECT_EQ(fpu.fcsr, (1u << 10) | (kDivByZero << 12));  // cause Z, flags untouched
}

// Words of the instructions below, from their fields (COP1, fmt D = 17).
constexpr uint32_t cop1_d(uint32_t ft, uint32_t fs, uint32_t fd, uint32_t funct) {
  return 0x46200000 | ft << 16 | fs << 11 | fd << 6 | funct;
}
constexpr uint32_t kCfc1_v0_fccr = 0x4442c800;  // cfc1 $v0, $25

// FCCR as the architecture defines it: bit 0 is condition code 0 (FCSR bit
// 23), bits 1 to 7 codes 1 to 7 (FCSR bits 25 to 31).
TEST_F(Emulate, FccrGathersTheEightConditionCodes) {
  for (const uint32_t codes : {0x01u, 0x02u, 0x80u, 0x55u, 0xaau, 0xffu}) {
    uint32_t fcsr = 0x00000003;  // RM toward -inf: not part of FCCR
    for (uint32_t i = 0; i < 8; ++i)
      if ((codes >> i) & 1) fcsr |= 1u << (i == 0 ? 23 : 24 + i);
    fpu.fcsr = fcsr;
    r[2] = 0xdeadbeef;
    code({kCfc1_v0_fccr, kAddu});
    const Resume res = run(kCode);
    EXPECT_EQ(res.outcome, Outcome::done);
    EXPECT_EQ(r[2], codes) << std::hex << fcsr;
  }
}

// c.cond.d with a NaN operand: the unordered forms are true, the ordered
// false, as the host FPU's comparisons say.
TEST_F(Emulate, CompareWithNanIsUnordered) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    uint32_t cond;  // funct 0x30 | cond
    bool (*holds)(double, double);
  };
  const Case cases[] = {
      {1, [](double a, double b) { return std::isunordered(a, b); }},                    // c.un
      {2, [](double a, double b) { return a == b; }},                                    // c.eq
      {3, [](double a, double b) { return std::isunordered(a, b) || a == b; }},          // c.ueq
      {4, [](double a, double b) { return a < b; }},                                     // c.olt
      {5, [](double a, double b) { return std::isunordered(a, b) || a < b; }},           // c.ult
      {12, [](double a, double b) { return a < b; }},                                    // c.lt
  };
  const double pairs[][2] = {{1.5, 2.0}, {2.0, 2.0}, {nan, 2.0}, {1.5, nan}};
  for (const Case& c : cases) {
    for (const auto& p : pairs) {
      set_d(2, std::bit_cast<uint64_t>(p[0]));
      set_d(4, std::bit_cast<uint64_t>(p[1]));
      fpu.fcsr = 0;
      code({cop1_d(4, 2, 2 << 2, 0x30 | c.cond), kAddu});  // condition code 2
      const Resume res = run(kCode);
      ASSERT_NE(res.outcome, Outcome::reserved);
      EXPECT_EQ(isa::fcc(fpu.fcsr, 2), c.holds(p[0], p[1])) << "cond " << c.cond << ": " << p[0] << ", " << p[1];
    }
  }
}

// movt.d and movf.d move by the condition code they name, and only by it.
TEST_F(Emulate, MovtAndMovfFollowTheirConditionCode) {
  for (const bool set : {false, true}) {
    for (const bool on_true : {false, true}) {
      fpu.fcsr = set ? isa::fcc_bit(1) : isa::fcc_bit(0);  // code 1, or only its neighbour
      set_d(0, 0);
      code({cop1_d((1 << 2) | (on_true ? 1 : 0), 2, 0, 0x11), kAddu});  // mov[tf].d $f0, $f2, $fcc1
      const Resume res = run(kCode);
      ASSERT_EQ(res.outcome, Outcome::done);
      EXPECT_EQ(d(0), set == on_true ? 0x3ff8000000000000u : 0u) << "set " << set << ", movt " << on_true;
    }
  }
}

volatile double host_a, host_b, host_sum;

// The rounding mode written to FCSR rounds add.d as the host FPU rounds it
// in the same mode.
TEST_F(Emulate, RoundingModeOfFcsrRoundsTheResult) {
  const int host_modes[] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};  // RM 0 to 3
  const double tiny = std::ldexp(1.0, -60);
  for (uint32_t rm = 0; rm < 4; ++rm) {
    for (const double b : {tiny, -tiny, 3 * tiny}) {
      host_a = 1.0;
      host_b = b;
      std::fesetround(host_modes[rm]);
      host_sum = host_a + host_b;  // globals: the calls around keep the sum between them
      std::fesetround(FE_TONEAREST);
      const double want = host_sum;
      set_d(2, std::bit_cast<uint64_t>(1.0));
      set_d(4, std::bit_cast<uint64_t>(b));
      fpu.fcsr = 0;
      r[2] = rm;
      code({kCtc1_v0_fcsr, kAddD_f0_f2_f4, kAddu});
      const Resume res = run(kCode);
      ASSERT_EQ(res.outcome, Outcome::done);
      EXPECT_EQ(d(0), std::bit_cast<uint64_t>(want)) << "RM " << rm << ", b " << b;
    }
  }
}

// The integer instructions a slot may hold, and release 2's for release 1.
TEST(Integer, Instructions) {
  struct Case {
    uint32_t word, a0, a1, v0;  // $a0 and $a1 before, $v0 after (0 before)
  };
  const Case cases[] = {
      {0x00851021, 5, 7, 12},                    // addu $v0, $a0, $a1
      {0x7c825900, 0x12345678, 0, 0x567},        // ext $v0, $a0, 4, 12
      {0x7c827a04, 0x123456ab, 0, 0xab00},       // ins $v0, $a0, 8, 8
      {0x7c051420, 0, 0x12345680, 0xffffff80},   // seb $v0, $a1
      {0x7c051620, 0, 0x1234f680, 0xfffff680},   // seh $v0, $a1
      {0x7c0510a0, 0, 0x11223344, 0x22114433},   // wsbh $v0, $a1
      {0x00251102, 0, 0x12345678, 0x81234567},   // rotr $v0, $a1, 4
      {0x70851002, 6, 7, 42},                    // mul $v0, $a0, $a1
      {0x70821020, 0x00010000, 0, 15},           // clz $v0, $a0
      {0x3c021234, 0, 0, 0x12340000},            // lui $v0, 0x1234
  };
  for (const Case& c : cases) {
    uint32_t r[32] = {}, hi = 0, lo = 0;
    State s{};
    Cpu cpu{r, &hi, &lo, &s, &kMemory};
    r[4] = c.a0;
    r[5] = c.a1;
    EXPECT_EQ(execute_integer(cpu, c.word), Outcome::done) << std::hex << c.word;
    EXPECT_EQ(r[2], c.v0) << std::hex << c.word;
  }
}

TEST(Integer, OverflowAndUnalignedAccess) {
  uint32_t r[32] = {}, hi = 0, lo = 0;
  State s{};
  Cpu cpu{r, &hi, &lo, &s, &kMemory};
  r[4] = 0x7fffffff;
  r[5] = 1;
  EXPECT_EQ(execute_integer(cpu, 0x00851020), Outcome::overflow);  // add $v0, $a0, $a1
  EXPECT_EQ(r[2], 0u);
  words.clear();
  words[0x1000] = 0x44332211;
  words[0x1004] = 0x88776655;
  r[4] = 0x1000;
  EXPECT_EQ(execute_integer(cpu, 0x8c820001), Outcome::address_error);  // lw $v0, 1($a0)
  // lwr then lwl: the unaligned word at 0x1001, little-endian.
  EXPECT_EQ(execute_integer(cpu, 0x98820001), Outcome::done);  // lwr $v0, 1($a0)
  EXPECT_EQ(execute_integer(cpu, 0x88820004), Outcome::done);  // lwl $v0, 4($a0)
  EXPECT_EQ(r[2], 0x55443322u);
  r[5] = 0xaabbccdd;  // swr, swl: store it back one byte on
  EXPECT_EQ(execute_integer(cpu, 0xb8850002), Outcome::done);  // swr $a1, 2($a0)
  EXPECT_EQ(execute_integer(cpu, 0xa8850005), Outcome::done);  // swl $a1, 5($a0)
  EXPECT_EQ(words[0x1000], 0xccdd2211u);
  EXPECT_EQ(words[0x1004], 0x8877aabbu);
}

}  // namespace
}  // namespace kolu::fpu

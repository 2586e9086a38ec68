// The software FPU and its integer instructions in both byte orders: which
// word of a doubleword in memory is its high half, and which bytes
// lwl/lwr/swl/swr take.  Memory here is bytes; the expected values are
// the byte orders' definitions applied by hand to those bytes.
#include <gtest/gtest.h>
#include <stdint.h>

#include <array>
#include <map>
#include <ostream>

#include "platform/mips/fpu/cop1.h"
#include "platform/mips/fpu/integer.h"
#include "contract/mips_isa.h"

namespace kolu::fpu {
namespace {

std::map<uint32_t, uint8_t> bytes;
bool big = false;

// A value of `size` bytes at `address` in the order `big` names.
bool load(uint32_t address, uint32_t size, uint32_t& value) {
  value = 0;
  for (uint32_t i = 0; i < size; ++i) {
    const auto it = bytes.find(address + i);
    if (it == bytes.end()) return false;
    value |= static_cast<uint32_t>(it->second) << (8 * (big ? size - 1 - i : i));
  }
  return true;
}

bool store(uint32_t address, uint32_t size, uint32_t value) {
  for (uint32_t i = 0; i < size; ++i) bytes[address + i] = static_cast<uint8_t>(value >> (8 * (big ? size - 1 - i : i)));
  return true;
}

constexpr uint32_t kBase = 0x1000;
constexpr std::array<uint8_t, 8> kBytes = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// rs = $a0 (4), rt or ft as given.
constexpr uint32_t i_type(uint32_t op, uint32_t rt, uint32_t offset) { return op << 26 | 4u << 21 | rt << 16 | offset; }

struct Case {
  bool big_endian;
  uint64_t doubleword;  // the eight bytes at kBase read as one value
  uint32_t unaligned;   // the four bytes at kBase + 1 read as one word
};

void PrintTo(const Case& c, std::ostream* os) { *os << (c.big_endian ? "big-endian" : "little-endian"); }

class ByteOrder : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    big = GetParam().big_endian;
    mem.big_endian = big;
    bytes.clear();
    for (uint32_t i = 0; i < 16; ++i) bytes[kBase + i] = i < 8 ? kBytes[i] : 0;
    r[4] = kBase;
  }
  std::array<uint8_t, 8> at(uint32_t address) const {
    std::array<uint8_t, 8> b{};
    for (uint32_t i = 0; i < 8; ++i) b[i] = bytes.at(address + i);
    return b;
  }

  uint32_t r[32] = {}, hi = 0, lo = 0;
  State fpu{};
  Memory mem{load, store};
  Cpu cpu{r, &hi, &lo, &fpu, &mem};
};

TEST_P(ByteOrder, Ldc1PutsTheLowHalfInTheEvenRegisterAndSdc1StoresTheSameBytes) {
  ASSERT_EQ(execute_fp(cpu, i_type(isa::kLdc1, 2, 0)), Outcome::done);  // ldc1 $f2, 0($a0)
  EXPECT_EQ(fpu.f[2], static_cast<uint32_t>(GetParam().doubleword));
  EXPECT_EQ(fpu.f[3], static_cast<uint32_t>(GetParam().doubleword >> 32));
  ASSERT_EQ(execute_fp(cpu, i_type(isa::kSdc1, 2, 8)), Outcome::done);  // sdc1 $f2, 8($a0)
  EXPECT_EQ(at(kBase + 8), kBytes);
}

TEST_P(ByteOrder, UnalignedWordLoadsAndStores) {
  // The pair that loads the word at kBase + 1: lwl takes the word's most
  // significant end, at the lower address big-endian, the higher one
  // little-endian.
  const uint32_t msb = big ? 1 : 4, lsb = big ? 4 : 1;
  ASSERT_EQ(execute_integer(cpu, i_type(isa::kLwl, 2, msb)), Outcome::done);
  ASSERT_EQ(execute_integer(cpu, i_type(isa::kLwr, 2, lsb)), Outcome::done);
  EXPECT_EQ(r[2], GetParam().unaligned);
  // Stored back at kBase + 9 (swl and swr at the same places), the same
  // four bytes come out.
  ASSERT_EQ(execute_integer(cpu, i_type(isa::kSwl, 2, msb + 8)), Outcome::done);
  ASSERT_EQ(execute_integer(cpu, i_type(isa::kSwr, 2, lsb + 8)), Outcome::done);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(bytes.at(kBase + 9 + i), kBytes[1 + i]) << "byte " << i;
  EXPECT_EQ(bytes.at(kBase + 8), 0);
  EXPECT_EQ(bytes.at(kBase + 13), 0);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ByteOrder,
                         ::testing::Values(Case{false, 0x8877665544332211, 0x55443322},
                                           Case{true, 0x1122334455667788, 0x22334455}),
                         [](const auto& info) { return info.param.big_endian ? "big" : "little"; });

}  // namespace
}  // namespace kolu::fpu

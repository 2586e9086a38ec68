// mipsmon's one place for guest memory's byte order: values from the bytes
// 11 22 33 44 (lowest address first) as each order defines them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tools/common/byte_order.h"

namespace {

using mipsmon::ByteOrder;

constexpr std::array<uint8_t, 4> kBytes = {0x11, 0x22, 0x33, 0x44};

struct Case {
  ByteOrder order;
  uint32_t word;
  uint16_t half;          // at byte 0
  uint32_t shifts[4];     // of the byte at each offset
  uint32_t half_shift[2];  // of the half at offsets 0 and 2
  uint8_t first_of_half;  // the byte a 2-byte store of 0xaabb puts first
};

const Case kCases[] = {
    {ByteOrder::little, 0x44332211, 0x2211, {0, 8, 16, 24}, {0, 16}, 0xbb},
    {ByteOrder::big, 0x11223344, 0x1122, {24, 16, 8, 0}, {16, 0}, 0xaa},
};

TEST(ByteOrder, WordsHalvesAndLanesInBothOrders) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(mipsmon::name_of(c.order));
    EXPECT_EQ(mipsmon::load_word(kBytes.data(), c.order), c.word);
    EXPECT_EQ(mipsmon::load_half(kBytes.data(), c.order), c.half);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(mipsmon::lane_shift(i, 1, c.order), c.shifts[i]) << "byte " << i;
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(mipsmon::lane_shift(2 * i, 2, c.order), c.half_shift[i]) << "half " << i;
    EXPECT_EQ(mipsmon::stored_byte(0xaabb, 2, 0, c.order), c.first_of_half);
    std::array<uint8_t, 4> out{};
    mipsmon::store_word(out.data(), c.word, c.order);
    EXPECT_EQ(out, kBytes);
  }
}

}  // namespace

// The integer-only image's Count extension: the wraps between the two
// timed readings, whatever the samples between them.
#include "platform/mips/count_extend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

namespace kolu {
namespace {

// A reading: timed (port::counter()) or a sample (a drawing call).
struct reading {
  bool timed;
  uint32_t count;
};

struct extension_case {
  const char* name;
  std::vector<reading> readings;
  uint32_t wraps;  // between the last two timed readings, counted by hand
};

void PrintTo(const extension_case& c, std::ostream* os) { *os << c.name; }

class CountExtensionTest : public ::testing::TestWithParam<extension_case> {};

TEST_P(CountExtensionTest, WrapsBetweenTimedReadings) {
  CountExtension e;
  for (const reading& r : GetParam().readings) {
    if (r.timed) {
      EXPECT_EQ(e.timed_read(r.count), r.count);
    } else {
      e.sample(r.count);
    }
  }
  EXPECT_EQ(e.wraps_between_reads(), GetParam().wraps);
}

constexpr bool T = true, S = false;

INSTANTIATE_TEST_SUITE_P(
    Runs, CountExtensionTest,
    ::testing::Values(
        extension_case{"no_wrap", {{T, 100}, {S, 2000}, {S, 90000}, {T, 100000}}, 0},
        extension_case{"one_wrap_seen_by_a_sample", {{T, 0xf0000000u}, {S, 0xfffffff0u}, {S, 0x10u}, {T, 0x20u}}, 1},
        extension_case{"one_wrap_seen_by_the_timed_read", {{T, 0xf0000000u}, {S, 0xfffffff0u}, {T, 0x10u}}, 1},
        // three wraps: each sample lies less than 2^32 ticks after the one before
        extension_case{"three_wraps",
                       {{T, 0x80000000u}, {S, 0x10u}, {S, 0x90000000u}, {S, 0x20u}, {S, 0xa0000000u}, {S, 0x30u},
                        {T, 0x90000000u}},
                       3},
        // wraps before the first timed reading do not count
        extension_case{"wraps_before_the_interval", {{S, 0xffffff00u}, {S, 0x100u}, {T, 0x200u}, {T, 0x300u}}, 0},
        // a Count that never moves, or reads 0: equal readings are no wrap
        extension_case{"count_still", {{S, 0x1234u}, {T, 0x1234u}, {S, 0x1234u}, {T, 0x1234u}}, 0},
        extension_case{"count_reads_zero", {{S, 0u}, {T, 0u}, {S, 0u}, {T, 0u}}, 0},
        // the later pair of timed readings counts
        extension_case{"last_pair_of_reads", {{T, 0xfffffff0u}, {T, 0x10u}, {T, 0x20u}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kolu

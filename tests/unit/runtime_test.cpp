// Machine services: the bump arena, the end of the run, the cycle counter,
// and the elapsed time that the timing line reports.
#include <limits.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/device.h"
#include "render/run.h"
#include "runtime/runtime.h"
#include "tests/capture_port.h"

namespace kolu {
namespace {

// ---- arena ------------------------------------------------------------

// Offset of p in the arena, -1 for null.
int offset_of(const void* p) { return p ? static_cast<int>(static_cast<const unsigned char*>(p) - heap) : -1; }

struct arena_case {
  const char* name;
  std::vector<int> requests;
  std::vector<int> offsets;  // -1: null
  int heap_p_after;
};

void PrintTo(const arena_case& c, std::ostream* os) { *os << c.name; }

class Arena : public ::testing::TestWithParam<arena_case> {
 protected:
  void SetUp() override {
    test::reset();
    heap_p = 0;
  }
  void TearDown() override { heap_p = 0; }
};

TEST_P(Arena, HandsOutSixteenByteStepsFromTheStart) {
  const arena_case& c = GetParam();
  ASSERT_EQ(c.requests.size(), c.offsets.size());
  for (size_t i = 0; i < c.requests.size(); ++i)
    EXPECT_EQ(offset_of(malloc(c.requests[i])), c.offsets[i]) << "request " << i << " of " << c.requests[i];
  EXPECT_EQ(heap_p, c.heap_p_after);
}

std::vector<int> mesh_offsets() {
  std::vector<int> v;
  for (int i = 0; i < 21; ++i) v.push_back(96 * i);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Arena,
    ::testing::Values(
        arena_case{"eighty", {80}, {0}, 96}, arena_case{"one", {1}, {0}, 16}, arena_case{"fifteen", {15}, {0}, 16},
        arena_case{"zero", {0}, {0}, 16}, arena_case{"sixteen", {16}, {0}, 32},
        arena_case{"zero_twice", {0, 0}, {0, 16}, 32}, arena_case{"seventeen_then_one", {17, 1}, {0, 32}, 48},
        arena_case{"coverage_mesh", std::vector<int>(21, 80), mesh_offsets(), 2016},
        // the whole arena fits exactly; after it nothing does, not even 0 bytes
        arena_case{"whole_arena", {50000, 0}, {0, -1}, 50016}, arena_case{"whole_arena_then_one", {50000, 1}, {0, -1}, 50016},
        arena_case{"one_too_many", {50001}, {-1}, 0},
        arena_case{"last_byte", {49999, 1}, {0, -1}, 50000},
        // a request that ends exactly at the arena's end still fits, one byte
        // more does not; 0 bytes at offset 50000 still fit
        arena_case{"ends_at_the_end", {0, 49984}, {0, 16}, 50016},
        arena_case{"one_past_the_end", {0, 49985}, {0, -1}, 16},
        arena_case{"zero_at_the_end", {49984, 0}, {0, 50000}, 50016},
        // negative and overflowing sizes do not fit and change nothing
        arena_case{"negative", {-1}, {-1}, 0}, arena_case{"negative_after_block", {32, -16}, {0, -1}, 48},
        arena_case{"most_negative", {32, INT_MIN}, {0, -1}, 48},
        arena_case{"overflowing", {32, INT_MAX}, {0, -1}, 48},
        arena_case{"overflowing_after_fit", {16, INT_MAX - 8}, {0, -1}, 32}),
    [](const ::testing::TestParamInfo<arena_case>& info) { return std::string(info.param.name); });

TEST(ArenaFree, ChangesNothingAndNothingIsReused) {
  heap_p = 0;
  void* a = malloc(32);
  ASSERT_EQ(offset_of(a), 0);
  free(a);
  free(nullptr);
  EXPECT_EQ(heap_p, 48);
  EXPECT_EQ(offset_of(malloc(32)), 48);
  heap_p = 0;
}

// ---- end of run -------------------------------------------------------

int exit_status(int status) {
  try {
    exit(status);
  } catch (const test::run_ended& e) {
    return e.status;
  }
  ADD_FAILURE() << "exit returned";
  return -1000;
}

TEST(Exit, ZeroSignalsSuccessEverythingElseFailure) {
  test::reset();
  EXPECT_EQ(exit_status(0), 0);
  EXPECT_EQ(exit_status(1), 1);
  EXPECT_EQ(exit_status(-1), 1);
  EXPECT_EQ(exit_status(INT_MIN), 1);
  EXPECT_EQ(test::machine().console, "");
}

// ---- counter ----------------------------------------------------------

class Counter : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override { test::reset(); }
};

TEST_P(Counter, IsReturnedUnchanged) {
  const uint32_t v = GetParam();
  test::machine().counter = v;
  EXPECT_EQ(static_cast<uint32_t>(timer(0)), v);
  EXPECT_EQ(static_cast<uint32_t>(timer(12345)), v);
  EXPECT_EQ(static_cast<uint32_t>(time(0)), v);
  EXPECT_EQ(static_cast<uint32_t>(ONTIME()), v);
}

INSTANTIATE_TEST_SUITE_P(Values, Counter,
                         ::testing::Values(0u, 1u, 100u, 0x7fffffffu, 0x80000000u, 0x80000005u, 0xffffffffu));

TEST(CounterReadings, DifferByProgressModuloTwoToThe32) {
  test::reset();
  test::machine().counter = 0xfffffff0u;
  const int a = timer(0);
  test::machine().counter = 0x10u;
  const int b = timer(0);
  EXPECT_EQ(static_cast<uint32_t>(b) - static_cast<uint32_t>(a), 0x20u);
}

// ---- elapsed time of the timing line ----------------------------------

struct elapsed_case {
  uint32_t t0, t1;
  int hours, minutes, seconds, total;
  const char* line;
};

void PrintTo(const elapsed_case& c, std::ostream* os) { *os << "t0 " << c.t0 << " t1 " << c.t1; }

class ElapsedTime : public ::testing::TestWithParam<elapsed_case> {
 protected:
  void SetUp() override { test::reset(); }
};

TEST_P(ElapsedTime, FieldsAndTimingLine) {
  const elapsed_case& c = GetParam();
  const elapsed e = elapsed_time(static_cast<int>(c.t0), static_cast<int>(c.t1));
  EXPECT_EQ(e.hours, c.hours);
  EXPECT_EQ(e.minutes, c.minutes);
  EXPECT_EQ(e.seconds, c.seconds);
  EXPECT_EQ(e.total, c.total);
  print_timing(e);
  EXPECT_EQ(test::machine().console, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, ElapsedTime,
    ::testing::Values(
        // a Count that did not move (stopped, or reading 0): no time at all
        elapsed_case{0, 0, 0, 0, 0, 0, " Total time took 0:0:0(0). Count did not move.\n"},
        elapsed_case{0x12345678u, 0x12345678u, 0, 0, 0, 0, " Total time took 0:0:0(0). Count did not move.\n"},
        elapsed_case{0, 99, 0, 0, 0, 0, " Total time took 0:0:0(0).\n"},
        elapsed_case{5000, 5099, 0, 0, 0, 0, " Total time took 0:0:0(0).\n"},
        elapsed_case{0, 100, 0, 0, 1, 1, " Total time took 0:0:1(1).\n"},
        elapsed_case{0, 6500, 0, 1, 5, 65, " Total time took 0:1:5(65).\n"},
        elapsed_case{0, 372500, 1, 2, 5, 3725, " Total time took 1:2:5(3725).\n"},
        elapsed_case{1000, 1000 + 36612300, 101, 42, 3, 366123, " Total time took 101:42:3(366123).\n"},
        // the counter wrapped once: 0xffffff00 -> 0x100 is 512 units
        elapsed_case{0xffffff00u, 0x100u, 0, 0, 5, 5, " Total time took 0:0:5(5).\n"},
        elapsed_case{0x7fffff00u, 0x80000100u, 0, 0, 5, 5, " Total time took 0:0:5(5).\n"},
        // 2^32 - 100 units read as -100
        elapsed_case{100, 0, 0, 0, -1, -1, " Total time took 0:0:-1(-1).\n"},
        // 2^31 units read as the most negative difference: s = -21474836,
        // m = -357913, hours -5965, minutes -13, seconds -56
        elapsed_case{0, 0x80000000u, -5965, -13, -56, -21474836, " Total time took -5965:-13:-56(-21474836).\n"}));

// A counter extended in software (kolu-int.elf): the readings t0 and t1 and
// the wraps between them make wraps * 2^32 + t1 - t0 ticks in all.
struct wrapped_case {
  uint32_t t0, t1, wraps;
  int hours, minutes, seconds, total;
};

void PrintTo(const wrapped_case& c, std::ostream* os) { *os << "t0 " << c.t0 << " t1 " << c.t1 << " wraps " << c.wraps; }

class ElapsedTimeWrapped : public ::testing::TestWithParam<wrapped_case> {};

TEST_P(ElapsedTimeWrapped, CountsEveryWrap) {
  const wrapped_case& c = GetParam();
  const elapsed e = elapsed_time(static_cast<int>(c.t0), static_cast<int>(c.t1), c.wraps);
  EXPECT_EQ(e.hours, c.hours);
  EXPECT_EQ(e.minutes, c.minutes);
  EXPECT_EQ(e.seconds, c.seconds);
  EXPECT_EQ(e.total, c.total);
  EXPECT_FALSE(e.counter_still);  // equal readings a whole wrap apart moved
}

// Expected: the tick count as a whole number, divided by 100, split into
// hours, minutes and seconds.
INSTANTIATE_TEST_SUITE_P(
    Intervals, ElapsedTimeWrapped,
    ::testing::Values(
        // 2^32 ticks exactly: 42949672 units
        wrapped_case{0x10u, 0x10u, 1, 11930, 27, 52, 42949672},
        // one wrap that the 32-bit difference already shows: 512 ticks
        wrapped_case{0xffffff00u, 0x100u, 1, 0, 0, 5, 5},
        // 2^33 - 1 ticks
        wrapped_case{0x80000000u, 0x7fffffffu, 2, 23860, 55, 45, 85899345},
        // 3 * 2^32 + 995 ticks
        wrapped_case{5u, 1000u, 3, 35791, 23, 48, 128849028}));

}  // namespace
}  // namespace kolu

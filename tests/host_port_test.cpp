// The host machine layer: counter rate, end-of-run status, progress port.
#include <gtest/gtest.h>
#include <time.h>

#include "display/device.h"
#include "platform/host/host_port.h"
#include "runtime/port.h"
#include "runtime/runtime.h"

namespace {

double monotonic_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The counter reads are bracketed by the monotonic clock, so the expected count spans the whole
// interval between them; at 100 a second the 150 ms sleep gives about 15 ticks, with 2 either way
// for where reads fall between tick edges, and never fewer than 14.
TEST(HostPort, CounterAdvancesOneHundredTimesPerSecond) {
  const double c0 = monotonic_seconds();
  const uint32_t t0 = kolu::port::counter();
  const timespec pause = {0, 150 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  const uint32_t t1 = kolu::port::counter();
  const double c1 = monotonic_seconds();
  const double expected = (c1 - c0) * 100.0;
  EXPECT_GE(static_cast<double>(t1 - t0), expected - 2.0);
  EXPECT_LE(static_cast<double>(t1 - t0), expected + 2.0);
  EXPECT_GE(t1 - t0, 14u);
}

// Every nonzero status becomes exit code 1, including -1 and 256, which would read as 255 and 0 if
// passed on as a raw 8-bit exit status.
TEST(HostPort, ExitStatusIsZeroForSuccessAndOneOtherwise) {
  EXPECT_EXIT(kolu::exit(0), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(kolu::exit(1), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(kolu::exit(-1), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(kolu::exit(256), testing::ExitedWithCode(1), "");
}

TEST(HostPort, ProgressPortCountsEveryDrawingCall) {
  kolu::Width = kolu::Height = 256;
  // Counted as a difference from `before`, so earlier drawing in this process does not matter: one
  // FILL and one PSET must add exactly two, and leave '.' as the last progress character.
  const uint64_t before = kolu::port::progress_count();
  const kolu::fill_block fill = {0, 0, 3, 3, 7};
  const kolu::pset_block pset = {1, 1, 9};
  kolu::FILL(&fill);
  kolu::PSET(&pset);
  EXPECT_EQ(kolu::port::progress_count() - before, 2u);
  EXPECT_EQ(kolu::port::progress_last(), '.');
}

}  // namespace

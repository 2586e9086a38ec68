// Frame-buffer set-up with frame sides near the int limit: the aspect factor
// must come out exact, not from a product that overflowed.
#include <gtest/gtest.h>

#include "display/frame.h"
#include "runtime/runtime.h"
#include "tests/capture_port.h"

namespace kolu {
namespace {

class FrameEdge : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    if (frame_type != -1) term_frame_buffer(0);
    ssiz0 = 0;
    test::reset();
  }
};

TEST_F(FrameEdge, TallFrameOnTheSquareDisplay) {
  // 512 * 2^30 does not fit 32 bits; the aspect is 2^30 * 1.5.
  EXPECT_EQ(init_frame_buffer(1, 1 << 30, 16, 0, 0), 1610612736.0);
  EXPECT_EQ(d_width, 512);
  EXPECT_EQ(f_height, 1 << 30);
}

TEST_F(FrameEdge, TallFrameOnTheWideDisplay) {
  // 4-bit format wider than 512: the 768 x 512 display with base 1.
  EXPECT_DOUBLE_EQ(init_frame_buffer(600, 1 << 28, 4, 0, 0), 768.0 * (1 << 28) / (512.0 * 600));
  EXPECT_EQ(d_width, 768);
}

TEST_F(FrameEdge, WidestFrameStillDraws) {
  // Every frame pixel maps to display pixel 0 or none; drawing must not fail.
  EXPECT_EQ(init_frame_buffer(2147483647, 2147483647, 16, 0, 0), 1.5);
  EXPECT_EQ(box_fill(0, 0, 2147483646, 2147483646, 255, 255, 255), 0);
  EXPECT_EQ(test::machine().progress_bytes, 1u);
}

// Colour codes far below the table: their index must not be formed by a
// product that wraps (-1431655765 * 3 wraps to 1, a valid entry).
TEST_F(FrameEdge, HugeNegativeColourSelectsNoMode) {
  EXPECT_EQ(screen_mode(0, -1431655765, 0), -1);
  EXPECT_EQ(screen_mode(3, -2147483647 - 1, 1), -1);
  EXPECT_EQ(screen_mode(screen_keep_size, -1431655765, 0), -1);
  // The nearest codes keep their entries: colour -1 with variant 1 is index 9.
  EXPECT_EQ(screen_mode(0, -1, 1), scrtbl[9]);
  EXPECT_EQ(screen_mode(0, -8, 1), -1);
}

}  // namespace
}  // namespace kolu

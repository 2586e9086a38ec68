// Box fill: mapping, clipping, quantisation and ordered dithering, observed
// in the drawing calls it makes, the preview bitmap and the progress port.
//
// With Width = Height = 64 a display pixel v (0 to 63) lands in preview cell
// v, so the value drawn at each display pixel can be read back from bmap.
#include <limits.h>
#include <string.h>

#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "display/device.h"
#include "display/frame.h"
#include "runtime/runtime.h"
#include "tests/capture_port.h"
#include "tests/unit/preview.h"

namespace kolu {
namespace {

using test::cell;
using test::draw_call;
using test::draws;

uint64_t progress_bytes() { return test::machine().progress_bytes; }

// The calls of a dithered box: one PSET per display pixel, the rows from the
// top and each row from the left, with the value value(x, y).
template <class F>
std::vector<draw_call> psets(int x1, int y1, int x2, int y2, F value) {
  std::vector<draw_call> calls;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) calls.push_back({'P', x, y, x, y, static_cast<unsigned>(value(x, y))});
  return calls;
}

class BoxFill : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }

  static void clean() {
    if (frame_type != -1) term_frame_buffer(0);
    memset(bmap, 0, sizeof bmap);
    Width = Height = 64;
    errno_ = 0;
    test::reset();
  }

  // Sets the layer up and forgets the set-up's own output.
  static void open(int width, int height, int bits, int dither) {
    init_frame_buffer(width, height, bits, dither, 0);
    ASSERT_NE(frame_type, -1);
    test::reset();
  }

  static std::set<cell> written() { return test::written(); }

  static std::set<cell> rect(int x1, int y1, int x2, int y2) {
    std::set<cell> s;
    for (int x = x1; x <= x2; ++x)
      for (int y = y1; y <= y2; ++y) s.insert({x, y});
    return s;
  }
};

TEST_F(BoxFill, WhiteBlockIsOneFillOfFFFE) {
  open(256, 256, 16, 0);
  EXPECT_EQ(box_fill(0, 0, 2, 2, 255, 255, 255), 0);
  EXPECT_EQ(draws(), (std::vector<draw_call>{{'F', 0, 0, 2, 2, 65534}}));
  EXPECT_EQ(progress_bytes(), 1u);
  EXPECT_EQ(test::machine().progress_last, progress_byte);
}

TEST_F(BoxFill, ClipsAtTheLastDisplayColumn) {
  // Unclipped, column 257 would map to cell 1, before cell 63, and nothing
  // would be stored.
  open(256, 256, 16, 0);
  EXPECT_EQ(box_fill(255, 0, 257, 2, 255, 0, 0), 0);
  EXPECT_EQ(draws(), (std::vector<draw_call>{{'F', 255, 0, 255, 2, 1984}}));
  EXPECT_EQ(written(), rect(63, 0, 63, 2));
}

TEST_F(BoxFill, ChannelsAboveFullAreFull) {
  open(256, 256, 16, 0);
  box_fill(0, 0, 0, 0, 300, 300, 300);
  box_fill(1, 0, 1, 0, 255, 255, 255);
  box_fill(2, 0, 2, 0, INT_MAX, 1000, 256);
  EXPECT_EQ(bmap[0][0], 65534);
  EXPECT_EQ(bmap[1][0], 65534);
  EXPECT_EQ(bmap[2][0], 65534);
}

TEST_F(BoxFill, NegativeChannelsAreDark) {
  open(256, 256, 16, 0);
  box_fill(0, 0, 0, 0, -300, 255, INT_MIN);
  EXPECT_EQ(bmap[0][0], 31 * 2048);
  box_fill(1, 0, 1, 0, -1, -1, -1000);
  EXPECT_EQ(bmap[1][0], 0);
  EXPECT_EQ(progress_bytes(), 2u);
}

// ---- quantisation levels of the 16-bit format ----------------------------

struct level_case {
  int channel;
  int level;
};

void PrintTo(const level_case& c, std::ostream* os) { *os << "channel " << c.channel; }

class Levels16 : public BoxFill, public ::testing::WithParamInterface<level_case> {
 protected:
  void SetUp() override {
    BoxFill::SetUp();
    open(256, 256, 16, 0);
    memset(bmap, 0xff, sizeof bmap);  // so that a stored 0 shows
  }
};

TEST_P(Levels16, EachChannelInItsField) {
  const int c = GetParam().channel;
  const int level = GetParam().level;
  box_fill(0, 0, 0, 0, c, 0, 0);
  box_fill(1, 0, 1, 0, 0, c, 0);
  box_fill(2, 0, 2, 0, 0, 0, c);
  EXPECT_EQ(bmap[0][0], level * 64) << "red";
  EXPECT_EQ(bmap[1][0], level * 2048) << "green";
  EXPECT_EQ(bmap[2][0], level * 2) << "blue";
  EXPECT_EQ(progress_bytes(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Channels, Levels16,
                         ::testing::Values(level_case{0, 0}, level_case{7, 0}, level_case{8, 1}, level_case{128, 16},
                                           level_case{240, 30}, level_case{247, 30}, level_case{248, 31},
                                           level_case{255, 31}));

// ---- empty boxes and misuse -------------------------------------------

struct box_case {
  int x1, y1, x2, y2;
};

void PrintTo(const box_case& c, std::ostream* os) {
  *os << "(" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")";
}

class EmptyBox : public BoxFill, public ::testing::WithParamInterface<box_case> {};

TEST_P(EmptyBox, DrawsNothingAndReturnsZero) {
  const box_case& b = GetParam();
  open(256, 256, 16, 1);  // dithered: one call per pixel if anything were drawn
  EXPECT_EQ(box_fill(b.x1, b.y1, b.x2, b.y2, 255, 255, 255), 0);
  EXPECT_EQ(progress_bytes(), 0u);
  EXPECT_TRUE(written().empty());
  // and the same without dithering, where it would be one FILL
  term_frame_buffer(0);
  open(256, 256, 16, 0);
  EXPECT_EQ(box_fill(b.x1, b.y1, b.x2, b.y2, 255, 255, 255), 0);
  EXPECT_EQ(progress_bytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Boxes, EmptyBox,
                         ::testing::Values(box_case{256, 0, 258, 2}, box_case{5, 0, 3, 2}, box_case{0, 5, 2, 3},
                                           box_case{0, 256, 2, 300}, box_case{-10, 0, -1, 2},
                                           box_case{0, -10, 2, -1}, box_case{INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                                           box_case{INT_MIN, INT_MIN, INT_MIN, INT_MIN},
                                           box_case{INT_MAX, INT_MIN, INT_MIN, INT_MAX},
                                           box_case{INT_MIN, 0, INT_MIN + 5, 255}));

TEST_F(BoxFill, RefusedBeforeSetUpAndAfterTearDown) {
  errno_ = 5;
  EXPECT_EQ(box_fill(0, 0, 2, 2, 255, 255, 255), -1);
  EXPECT_EQ(errno_, 0);
  EXPECT_EQ(put_pixel(0, 0, 255, 255, 255), -1);
  open(256, 256, 16, 0);
  ASSERT_EQ(term_frame_buffer(0), 0);
  errno_ = 5;
  EXPECT_EQ(box_fill(0, 0, 2, 2, 255, 255, 255), -1);
  EXPECT_EQ(errno_, 0);
  EXPECT_EQ(progress_bytes(), 0u);
  EXPECT_TRUE(written().empty());
}

// ---- dithering --------------------------------------------------------

TEST_F(BoxFill, DitherLevelTwoSpreadsTheBlueRemainder) {
  // L = 125, q = 62: level 15, remainder 2; thresholds (0, 2), (3, 1).
  open(256, 256, 16, 2);
  EXPECT_EQ(box_fill(0, 0, 1, 1, 0, 0, 128), 0);
  EXPECT_EQ(draws(), (std::vector<draw_call>{
                         {'P', 0, 0, 0, 0, 32}, {'P', 1, 0, 1, 0, 30}, {'P', 0, 1, 0, 1, 30}, {'P', 1, 1, 1, 1, 32}}));
  EXPECT_EQ(progress_bytes(), 4u);
}

TEST_F(BoxFill, DitherLevelFourRaisesTwoPixelsOfSixteen) {
  // L = 497, q = 194: level 12, remainder 2; thresholds 0 and 1 lie at
  // (0, 0) and (2, 2).
  open(256, 256, 16, 4);
  EXPECT_EQ(box_fill(0, 0, 3, 3, 0, 0, 100), 0);
  EXPECT_EQ(draws(), psets(0, 0, 3, 3, [](int x, int y) { return (x == 0 && y == 0) || (x == 2 && y == 2) ? 26 : 24; }));
  EXPECT_EQ(progress_bytes(), 16u);
}

TEST_F(BoxFill, DitherLevelThreeUsesItsWideMatrixByRowAndColumn) {
  // L = 249, blue 102: q = 99, level 12, remainder 3; thresholds 0, 1 and 2
  // lie in row 0, columns 0 and 1, and in row 1, column 2.
  open(256, 256, 16, 3);
  box_fill(0, 0, 7, 3, 0, 0, 102);
  const char* raised[4] = {"RR..RR..", "..R...R.", "RR..RR..", "..R...R."};
  EXPECT_EQ(draws(), psets(0, 0, 7, 3, [&](int x, int y) { return raised[y][x] == 'R' ? 26 : 24; }));
  EXPECT_EQ(progress_bytes(), 32u);
}

TEST_F(BoxFill, DitherMatrixIsAnchoredAtTheDisplayOrigin) {
  // Same colour as above, box starting at (1, 1): the raised pixel is still
  // (2, 2), not the box's first pixel.
  open(256, 256, 16, 4);
  box_fill(1, 1, 4, 4, 0, 0, 100);
  EXPECT_EQ(draws(), psets(1, 1, 4, 4, [](int x, int y) { return (x == 4 && y == 4) || (x == 2 && y == 2) ? 26 : 24; }));
}

TEST_F(BoxFill, DitherNeverCarriesIntoTheNextField) {
  // A full channel has no remainder: every pixel is 0xFFFE.
  open(256, 256, 16, 4);
  box_fill(0, 0, 3, 3, 255, 255, 255);
  EXPECT_EQ(draws(), psets(0, 0, 3, 3, [](int, int) { return 0xFFFE; }));
}

// ---- palette formats --------------------------------------------------

TEST_F(BoxFill, EightBitFormatValues) {
  open(256, 256, 8, 0);
  box_fill(0, 0, 0, 0, 255, 255, 255);
  EXPECT_EQ(bmap[0][0], 255);
  box_fill(1, 0, 1, 0, 0, 255, 0);  // green level 7
  EXPECT_EQ(bmap[1][0], 7 * 32);
  box_fill(2, 0, 2, 0, 255, 0, 0);  // red level 7
  EXPECT_EQ(bmap[2][0], 7 * 4);
  box_fill(3, 0, 3, 0, 0, 0, 128);  // blue: 128 * 4 / 255 = 2
  EXPECT_EQ(bmap[3][0], 2);
}

TEST_F(BoxFill, FourBitFormatSwitchesAChannelOnAt128) {
  open(256, 256, 4, 0);
  box_fill(0, 0, 0, 0, 127, 128, 255);
  EXPECT_EQ(bmap[0][0], 5);
  box_fill(1, 0, 1, 0, 128, 128, 128);
  EXPECT_EQ(bmap[1][0], 7);
  box_fill(2, 0, 2, 0, 255, 0, 0);
  EXPECT_EQ(bmap[2][0], 2);
  box_fill(3, 0, 3, 0, 127, 127, 127);
  EXPECT_EQ(bmap[3][0], 0);
  EXPECT_EQ(progress_bytes(), 4u);
}

// ---- frame to display mapping -----------------------------------------

TEST_F(BoxFill, Frame300CoversOneOrTwoDisplayPixels) {
  open(300, 300, 16, 0);
  ASSERT_EQ(d_width, 512);
  put_pixel(0, 0, 255, 255, 255);
  EXPECT_EQ(written(), rect(0, 0, 0, 0));
  memset(bmap, 0, sizeof bmap);
  put_pixel(1, 1, 255, 255, 255);
  EXPECT_EQ(written(), rect(1, 1, 2, 2));
  EXPECT_EQ(progress_bytes(), 2u);
}

TEST_F(BoxFill, Frame1000LeavesSomePixelsWithoutDisplayPixels) {
  open(1000, 1000, 16, 0);
  ASSERT_EQ(d_width, 512);
  EXPECT_EQ(put_pixel(0, 0, 255, 255, 255), 0);
  EXPECT_EQ(progress_bytes(), 0u);
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(put_pixel(1, 1, 255, 255, 255), 0);
  EXPECT_EQ(progress_bytes(), 1u);
  EXPECT_EQ(written(), rect(0, 0, 0, 0));
}

TEST_F(BoxFill, WideFourBitFrameFillsTheWholeWideDisplay) {
  // 768 x 512 display: the box of the whole frame ends at display (767, 511),
  // cells 767 % 64 = 63 and 511 % 64 = 63.
  open(800, 600, 4, 0);
  ASSERT_EQ(d_width, 768);
  box_fill(0, 0, 799, 599, 255, 255, 255);
  EXPECT_EQ(written(), rect(0, 0, 63, 63));
  EXPECT_EQ(bmap[63][63], 7);
}

TEST_F(BoxFill, HugeCornersAreClippedToTheDisplay) {
  open(256, 256, 16, 0);
  EXPECT_EQ(box_fill(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 255, 255, 255), 0);
  EXPECT_EQ(progress_bytes(), 1u);
  EXPECT_EQ(written(), rect(0, 0, 63, 63));
  memset(bmap, 0, sizeof bmap);
  // reversed huge corners are empty
  EXPECT_EQ(box_fill(INT_MAX, INT_MAX, INT_MIN, INT_MIN, 255, 255, 255), 0);
  EXPECT_EQ(progress_bytes(), 1u);
  // one huge corner, one ordinary
  EXPECT_EQ(box_fill(INT_MIN, 10, 3, INT_MAX, 0, 0, 255), 0);
  EXPECT_EQ(written(), rect(0, 10, 3, 63));
}

TEST_F(BoxFill, HugeCornersWithDitherDrawEveryDisplayPixelOnce) {
  open(256, 256, 16, 1);
  Width = Height = 256;
  EXPECT_EQ(box_fill(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 255, 255, 255), 0);
  EXPECT_EQ(draws(), psets(0, 0, 255, 255, [](int, int) { return 0xFFFE; }));
  EXPECT_EQ(progress_bytes(), 256u * 256u);
}

TEST_F(BoxFill, SweepOfThreeByThreeBlocksLeavesTheLastBlockInEachCell) {
  // The built-in sweep: 256 x 256 frame, display and image, 3 x 3 blocks in
  // increasing y and within each row increasing x, one FILL each. Cell c ends
  // with the block that starts at pixel 3 * floor((4c + 3) / 3). The block
  // index is encoded as red level (x) and blue level (y), modulo 32.
  open(256, 256, 16, 0);
  Width = Height = 256;
  for (int y = 0; y < 256; y += 3)
    for (int x = 0; x < 256; x += 3) box_fill(x, y, x + 2, y + 2, (x / 3 % 32) * 8, 0, (y / 3 % 32) * 8);
  EXPECT_EQ(progress_bytes(), 7396u);
  for (int cx = 0; cx < 64; ++cx)
    for (int cy = 0; cy < 64; ++cy) {
      const int bx = (4 * cx + 3) / 3;
      const int by = (4 * cy + 3) / 3;
      EXPECT_EQ(bmap[cx][cy], (bx % 32) * 64 + (by % 32) * 2) << cx << "," << cy;
    }
}

}  // namespace
}  // namespace kolu

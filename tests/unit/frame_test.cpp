// Frame-buffer set-up and tear-down, screen modes and palettes.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "display/device.h"
#include "display/frame.h"
#include "runtime/runtime.h"
#include "tests/capture_port.h"

namespace kolu {
namespace {

// Tests for the frame-buffer layer. init_frame_buffer picks a format code, a display size and a
// dither matrix from the requested sizes, bit depth and dither level, and returns an aspect
// factor. term_frame_buffer, clear_frame_buffer, screen_mode and the palettes are also covered.
// All of them share global state (frame_type, where -1 means not set up, ssiz0, errno_ and the
// captured machine output), so every fixture resets it before and after each test. Calls must come
// in order: clear and term are refused before set-up, and a second set-up is refused until term.
const std::string& console() { return test::machine().console; }

// Leaves the layer not set up, with no output and no error number.
void reset_layer() {
  // Term only runs while set up, because term on an idle layer is refused; either way frame_type
  // ends at -1.
  if (frame_type != -1) term_frame_buffer(0);
  // ssiz0 is the recorded screen size code; zeroing it gives keep-size lookups a known start.
  ssiz0 = 0;
  // Cleared so that a test which expects 0 after a refusal sees the call's doing, not a leftover.
  errno_ = 0;
  test::reset();
}

class FrameBuffer : public ::testing::Test {
 protected:
  void SetUp() override { reset_layer(); }
  void TearDown() override { reset_layer(); }
};

// ---- set-up -----------------------------------------------------------

struct init_case {
  // Inputs to init_frame_buffer; every later field is an expected result read from the globals.
  int width, height, bits, dither;
  // In these cases the low nibble is the dither level, 0x10 marks the 8-bit format, 0x20 marks the
  // 4-bit one, 0x100 marks a 256 x 256 display and 0x200 a 768 x 512 one.
  int frame_type;
  int f_width, f_height, d_width, d_height;
  // Every case equals 1.5 * f_height / f_width, e.g. 300 x 200 gives 1.5 * 200 / 300 = 1.0, and
  // 100 x 600 gives 9.0.
  double aspect;
  // Entry count, width and height of the dither matrix: 1,1,1 undithered, then 2,2,2 / 4,2,2 /
  // 8,4,2 / 16,4,4 for levels 1 to 4.
  int dme, dmw, dmh;
};

void PrintTo(const init_case& c, std::ostream* os) {
  *os << "init(" << c.width << ", " << c.height << ", " << c.bits << ", " << c.dither << ")";
}

class InitFrameBuffer : public ::testing::TestWithParam<init_case> {
 protected:
  void SetUp() override { reset_layer(); }
  void TearDown() override { reset_layer(); }
};

TEST_P(InitFrameBuffer, ChoosesFormatDisplayAndDither) {
  const init_case& c = GetParam();
  const double aspect = init_frame_buffer(c.width, c.height, c.bits, c.dither, 0);
  EXPECT_DOUBLE_EQ(aspect, c.aspect);
  EXPECT_EQ(frame_type, c.frame_type);
  EXPECT_EQ(f_width, c.f_width);
  EXPECT_EQ(f_height, c.f_height);
  EXPECT_EQ(d_width, c.d_width);
  EXPECT_EQ(d_height, c.d_height);
  EXPECT_EQ(dme, c.dme);
  EXPECT_EQ(dmw, c.dmw);
  EXPECT_EQ(dmh, c.dmh);
  // The level indexes dm0, and the check proves the active matrix dm is a copy of that level's
  // table, level 0 included.
  const int level = c.frame_type & 15;
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) EXPECT_EQ(dm[r][col], dm0[level][r][col]) << r << "," << col;
  // The last argument 0 asks for no clear, so no wipe character may reach the console.
  EXPECT_EQ(console(), "");  // no clear asked for
}

// A display of 256 is used only when both sides fit 256, otherwise 512. 257 x 256 already needs
// 512, and aspect falls to 1.5 * 256 / 257.
INSTANTIATE_TEST_SUITE_P(
    Sizes, InitFrameBuffer,
    ::testing::Values(
        init_case{256, 256, 16, 0, 0x100, 256, 256, 256, 256, 1.5, 1, 1, 1},
        init_case{257, 256, 16, 0, 0x000, 257, 256, 512, 512, 1.4941634241245136, 1, 1, 1},
        init_case{300, 200, 16, 0, 0x000, 300, 200, 512, 512, 1.0, 1, 1, 1},
        init_case{200, 100, 16, 0, 0x100, 200, 100, 256, 256, 0.75, 1, 1, 1},
        init_case{256, 257, 16, 0, 0x000, 256, 257, 512, 512, 1.5 * 257.0 / 256.0, 1, 1, 1},
        // only the 4-bit format may use 768 x 512, and only the width is tested
        init_case{513, 100, 4, 0, 0x220, 513, 100, 768, 512, 0.29239766081871343, 1, 1, 1},
        init_case{800, 600, 3, 1, 0x221, 800, 600, 768, 512, 1.125, 2, 2, 2},
        init_case{512, 100, 4, 0, 0x020, 512, 100, 512, 512, 0.29296875, 1, 1, 1},
        init_case{600, 100, 8, 0, 0x010, 600, 100, 512, 512, 0.25, 1, 1, 1},
        init_case{100, 600, 4, 0, 0x020, 100, 600, 512, 512, 9.0, 1, 1, 1},
        // sizes below 1 make both sizes 512
        init_case{0, 300, 16, 0, 0x000, 512, 512, 512, 512, 1.5, 1, 1, 1},
        init_case{100, -5, 16, 0, 0x000, 512, 512, 512, 512, 1.5, 1, 1, 1}));

// Only 8 bits gives 0x10, 4 and 3 bits give 0x20, and every other depth, even 0 or negative, falls
// to the 16-bit code.
INSTANTIATE_TEST_SUITE_P(
    Formats, InitFrameBuffer,
    ::testing::Values(init_case{256, 256, 8, 0, 0x110, 256, 256, 256, 256, 1.5, 1, 1, 1},
                      init_case{256, 256, 4, 0, 0x120, 256, 256, 256, 256, 1.5, 1, 1, 1},
                      init_case{256, 256, 3, 0, 0x120, 256, 256, 256, 256, 1.5, 1, 1, 1},
                      init_case{256, 256, 15, 0, 0x100, 256, 256, 256, 256, 1.5, 1, 1, 1},
                      init_case{256, 256, 24, 0, 0x100, 256, 256, 256, 256, 1.5, 1, 1, 1},
                      init_case{256, 256, 1, 0, 0x100, 256, 256, 256, 256, 1.5, 1, 1, 1},
                      init_case{256, 256, 0, 0, 0x100, 256, 256, 256, 256, 1.5, 1, 1, 1},
                      init_case{256, 256, -8, 0, 0x100, 256, 256, 256, 256, 1.5, 1, 1, 1}));

// Levels 1 to 4 are kept and combine with the format bits (3 bits with level 3 is 0x123); 5 and -1
// fall back to no dither.
INSTANTIATE_TEST_SUITE_P(
    DitherLevels, InitFrameBuffer,
    ::testing::Values(init_case{256, 256, 16, 1, 0x101, 256, 256, 256, 256, 1.5, 2, 2, 2},
                      init_case{256, 256, 16, 2, 0x102, 256, 256, 256, 256, 1.5, 4, 2, 2},
                      init_case{256, 256, 3, 3, 0x123, 256, 256, 256, 256, 1.5, 8, 4, 2},
                      init_case{256, 256, 8, 4, 0x114, 256, 256, 256, 256, 1.5, 16, 4, 4},
                      init_case{256, 256, 16, 5, 0x100, 256, 256, 256, 256, 1.5, 1, 1, 1},
                      init_case{256, 256, 16, -1, 0x100, 256, 256, 256, 256, 1.5, 1, 1, 1}));

// Clearing prints "\v" once, selects mode 14 (the 16-bit 256 x 256 entry of the mode table) and
// loads 65536 palette pairs. The aspect is compared exactly, not within a tolerance.
TEST_F(FrameBuffer, BuiltInSetUpClearsOnceAndReturnsExactlyOneAndAHalf) {
  EXPECT_EQ(init_frame_buffer(256, 256, 16, 0, 1), 1.5);
  EXPECT_EQ(frame_type, 0x100);
  EXPECT_EQ(ssiz0, 0);
  EXPECT_EQ(console(), "\v");
  EXPECT_EQ(test::machine().modes, std::vector<int>{14});
  // The 16-bit palette maps every value to itself.
  const auto& palette = test::machine().palette;
  ASSERT_EQ(palette.size(), 65536u);
  for (int i = 0; i < 65536; ++i) ASSERT_EQ(palette[i], std::make_pair(i, i)) << i;
}

TEST_F(FrameBuffer, PaletteFormatsLoadEveryIndexInOrder) {
  // 8-bit: green, red and blue levels spread over five bits; 4-bit: the table.
  init_frame_buffer(256, 256, 8, 0, 0);
  ASSERT_EQ(test::machine().palette.size(), 256u);
  // Entries must arrive as (index, colour) pairs in index order, not just as a set.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(test::machine().palette[i], std::make_pair(i, palet_8_color(i))) << i;
  // Needed between the two set-ups, since a second one without term is refused.
  reset_layer();
  init_frame_buffer(256, 256, 4, 0, 0);
  ASSERT_EQ(test::machine().palette.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(test::machine().palette[i], std::make_pair(i, static_cast<int>(pal4[i]))) << i;
}

// Level 4 is a fixed 4 x 4 ordered-dither layout. At each level every threshold 0 to dme-1 appears
// w*h/dme times: twice at level 1 (4/2), once at levels 2 to 4.
TEST_F(FrameBuffer, DitherMatricesHoldEveryThresholdEquallyOften) {
  const int expected_level4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(dm0[4][r][c], expected_level4[r][c]);
  for (int level = 1; level <= 4; ++level) {
    int count[16] = {};
    for (int r = 0; r < dmh0[level]; ++r)
      for (int c = 0; c < dmw0[level]; ++c) ++count[dm0[level][r][c]];
    const int each = dmw0[level] * dmh0[level] / dme0[level];
    for (int t = 0; t < dme0[level]; ++t) EXPECT_EQ(count[t], each) << "level " << level << " threshold " << t;
  }
}

TEST_F(FrameBuffer, SecondSetUpIsRefusedAndChangesNothing) {
  ASSERT_EQ(init_frame_buffer(256, 256, 16, 0, 0), 1.5);
  errno_ = 5;
  // Refused even with a clear asked for: returns -1.0, zeros errno_, leaves all state of the first
  // set-up and prints nothing.
  EXPECT_EQ(init_frame_buffer(600, 100, 4, 2, 1), -1.0);
  EXPECT_EQ(errno_, 0);
  EXPECT_EQ(frame_type, 0x100);
  EXPECT_EQ(f_width, 256);
  EXPECT_EQ(d_width, 256);
  EXPECT_EQ(dme, 1);
  EXPECT_EQ(console(), "");
}

TEST_F(FrameBuffer, ClearBeforeSetUpIsRefused) {
  errno_ = 5;
  EXPECT_EQ(clear_frame_buffer(), -1);
  EXPECT_EQ(errno_, 0);
  EXPECT_EQ(frame_type, -1);
  EXPECT_EQ(console(), "");
}

TEST_F(FrameBuffer, ClearPrintsTheWipeCharacterAndKeepsThePreview) {
  ASSERT_EQ(init_frame_buffer(256, 256, 16, 0, 0), 1.5);
  ASSERT_EQ(console(), "");
  // Puts a mark in the preview map so the test can show that clearing does not touch it.
  bmap[3][4] = 1234;
  EXPECT_EQ(clear_frame_buffer(), 0);
  EXPECT_EQ(console(), "\v");
  EXPECT_EQ(bmap[3][4], 1234);
  // bmap is global and not reset by reset_layer, so the mark is undone by hand.
  bmap[3][4] = 0;
}

TEST_F(FrameBuffer, TermWithoutRestoreIsSilent) {
  ASSERT_EQ(init_frame_buffer(256, 256, 16, 0, 0), 1.5);
  EXPECT_EQ(term_frame_buffer(0), 0);
  EXPECT_EQ(frame_type, -1);
  EXPECT_EQ(ssiz0, 0);
  EXPECT_EQ(console(), "");
  // sizes stay until the next set-up
  EXPECT_EQ(f_width, 256);
  EXPECT_EQ(d_width, 256);
}

TEST_F(FrameBuffer, TermWithRestoreClearsAndSelectsSizeTwo) {
  ASSERT_EQ(init_frame_buffer(256, 256, 16, 0, 0), 1.5);
  // Drops the set-up's output so only what term prints is checked.
  test::reset();
  EXPECT_EQ(term_frame_buffer(1), 0);
  EXPECT_EQ(console(), std::string(1, static_cast<char>(11)));
  EXPECT_EQ(ssiz0, 2);  // screen(2, 0, 1)
  // screen(2, 0, 1) has no table entry, so the mode recorded is -1 while ssiz0 still becomes 2.
  EXPECT_EQ(test::machine().modes, std::vector<int>{-1});
  EXPECT_EQ(frame_type, -1);
}

TEST_F(FrameBuffer, TermTwiceIsRefusedTheSecondTime) {
  ASSERT_EQ(init_frame_buffer(256, 256, 16, 0, 0), 1.5);
  ASSERT_EQ(term_frame_buffer(0), 0);
  errno_ = 5;
  EXPECT_EQ(term_frame_buffer(1), -1);
  EXPECT_EQ(errno_, 0);
  EXPECT_EQ(console(), "");
}

// After term a new set-up with other sizes and format is accepted again.
TEST_F(FrameBuffer, SetUpAgainAfterTerm) {
  ASSERT_EQ(init_frame_buffer(256, 256, 16, 0, 0), 1.5);
  ASSERT_EQ(term_frame_buffer(0), 0);
  EXPECT_DOUBLE_EQ(init_frame_buffer(200, 100, 8, 0, 0), 0.75);
  EXPECT_EQ(frame_type, 0x110);
}

TEST_F(FrameBuffer, InerrClearsTheErrorNumber) {
  errno_ = 7;
  // The same -1-and-zero result every refusal above shows.
  EXPECT_EQ(inerr(), -1);
  EXPECT_EQ(errno_, 0);
}

// ---- screen modes -----------------------------------------------------

struct mode_case {
  int size, colour, variant;
  // Expected value from the mode table, or -1 where the codes select none.
  int mode;
};

void PrintTo(const mode_case& c, std::ostream* os) {
  *os << "screen(" << c.size << ", " << c.colour << ", " << c.variant << ")";
}

class ScreenMode : public ::testing::TestWithParam<mode_case> {
 protected:
  void SetUp() override { reset_layer(); }
  void TearDown() override { reset_layer(); }
};

TEST_P(ScreenMode, ReadsTheModeTableAndRecordsTheSize) {
  const mode_case& c = GetParam();
  EXPECT_EQ(screen_mode(c.size, c.colour, c.variant), c.mode);
  // The size code is recorded as size & 3 even when no mode is found, e.g. size 3 records 3 and
  // size 4 records 0.
  EXPECT_EQ(ssiz0, c.size & 3);
}

// Codes init_frame_buffer and term use; 768 x 512 colour 0 has no entry.
INSTANTIATE_TEST_SUITE_P(
    SetUpModes, ScreenMode,
    ::testing::Values(mode_case{1, 3, 1, 12},   // 16-bit, 512 x 512
                      mode_case{1, 2, 1, 8},    // 8-bit, 512 x 512
                      mode_case{1, 1, 1, 4},    // 4-bit, 512 x 512
                      mode_case{0, 3, 1, 14},   // 16-bit, 256 x 256
                      mode_case{0, 2, 1, 10},   // 8-bit, 256 x 256
                      mode_case{0, 1, 1, 6},    // 4-bit, 256 x 256
                      mode_case{2, 0, 1, -1}),  // 4-bit, 768 x 512
    [](const ::testing::TestParamInfo<mode_case>& info) {
      // Names are built from size and colour only; the seven pairs here are distinct, so names
      // stay unique.
      return "size" + std::to_string(info.param.size) + "_colour" + std::to_string(info.param.colour);
    });

// Size 4 behaves as 0 and 5 as 1, variant 3 as 1. Colours above 3, negative colours and size 3 all
// give -1.
INSTANTIATE_TEST_SUITE_P(OtherCodes, ScreenMode,
                         ::testing::Values(mode_case{0, 0, 0, 3}, mode_case{1, 3, 0, 13}, mode_case{1, 1, 1, 4},
                                           mode_case{2, 1, 1, 16}, mode_case{2, 3, 1, -1},
                                           // only bit 0 of the variant and the low two bits of the size count
                                           mode_case{0, 3, 3, 14}, mode_case{4, 3, 1, 14}, mode_case{5, 2, 1, 8},
                                           // codes that point outside the table select no mode
                                           mode_case{0, 4, 1, -1}, mode_case{2, 4, 1, -1},
                                           mode_case{1, 100, 1, -1}, mode_case{3, 3, 1, -1},
                                           mode_case{0, -5, 0, -1}, mode_case{0, -100, 1, -1},
                                           // the rest of the table
                                           mode_case{1, 0, 0, 1}, mode_case{2, 0, 0, -1}, mode_case{0, 1, 0, 7},
                                           mode_case{1, 1, 0, 5}, mode_case{2, 1, 0, -1}, mode_case{0, 2, 0, 11},
                                           mode_case{1, 2, 0, 9}, mode_case{2, 2, 0, -1}, mode_case{0, 3, 0, 15},
                                           mode_case{2, 3, 0, -1}, mode_case{0, 0, 1, 2}, mode_case{1, 0, 1, 0},
                                           mode_case{2, 2, 1, -1}));

// Keep-size looks up with the last recorded ssiz0 and records nothing. It still uses size 2 after
// a call that found no mode, so colour 1 then gives 16.
TEST_F(FrameBuffer, KeepSizeReusesTheLastSizeAndDoesNotRecordIt) {
  ASSERT_EQ(screen_mode(0, 3, 1), 14);
  EXPECT_EQ(screen_mode(screen_keep_size, 2, 1), 10);  // size 0, colour 2
  EXPECT_EQ(ssiz0, 0);
  ASSERT_EQ(screen_mode(1, 3, 1), 12);
  EXPECT_EQ(screen_mode(screen_keep_size, 1, 1), 4);  // size 1, colour 1
  EXPECT_EQ(ssiz0, 1);
  ASSERT_EQ(screen_mode(2, 0, 1), -1);
  EXPECT_EQ(screen_mode(screen_keep_size, 1, 1), 16);  // size 2, colour 1
  EXPECT_EQ(screen_mode(screen_keep_size, 0, 1), -1);  // -1 stays -1
  EXPECT_EQ(screen_mode(screen_keep_size, 4, 1), -1);  // outside the table
  EXPECT_EQ(ssiz0, 2);
}

TEST_F(FrameBuffer, ScreenRecordsTheSizeCode) {
  screen(1, 3, 1);
  EXPECT_EQ(ssiz0, 1);
  screen(screen_keep_size, 3, 1);
  EXPECT_EQ(ssiz0, 1);
  screen(6, 3, 1);
  // 6 & 3 is 2, the same masking as screen_mode.
  EXPECT_EQ(ssiz0, 2);
}

// 300 x 300 needs a 512 display (code 1), a 4-bit frame wider than 512 gets 768 x 512 (code 2),
// and 100 x 100 fits 256 (code 0).
TEST_F(FrameBuffer, SetUpSelectsTheSizeCodeOfItsDisplay) {
  ASSERT_EQ(init_frame_buffer(300, 300, 16, 0, 0), 1.5);
  EXPECT_EQ(ssiz0, 1);
  ASSERT_EQ(term_frame_buffer(0), 0);
  init_frame_buffer(600, 300, 4, 0, 0);
  EXPECT_EQ(ssiz0, 2);
  ASSERT_EQ(term_frame_buffer(0), 0);
  init_frame_buffer(100, 100, 4, 0, 0);
  EXPECT_EQ(ssiz0, 0);
}

// ---- palettes ---------------------------------------------------------

struct palette_case {
  int index;
  int color;
};

void PrintTo(const palette_case& c, std::ostream* os) { *os << "index " << c.index; }

class Palette8 : public ::testing::TestWithParam<palette_case> {};

TEST_P(Palette8, HoldsTheSixteenBitColour) { EXPECT_EQ(palet_8_color(GetParam().index), GetParam().color); }

// Index bits 7-5, 4-2 and 1-0 pick levels placed at 2048, 64 and 2. So 255 gives 31*2048 + 31*64 +
// 31*2 = 0xFFFE, and index 1 gives blue level 10 * 2 = 0x14.
INSTANTIATE_TEST_SUITE_P(Entries, Palette8,
                         ::testing::Values(palette_case{255, 0xFFFE}, palette_case{32, 0x2000},
                                           palette_case{4, 0x0100}, palette_case{1, 0x0014}, palette_case{0, 0},
                                           palette_case{3, 31 * 2}, palette_case{28, 31 * 64},
                                           palette_case{224, 31 * 2048}));

TEST(Palette8Levels, SpreadOverFiveBits) {
  // Each level is l*31/7 rounded to the nearest whole number, e.g. 2 gives 8.86 and so 9. Blue
  // uses l*31/3, so 1 gives 10 and 2 gives 21.
  const int green_red[8] = {0, 4, 9, 13, 18, 22, 27, 31};
  const int blue[4] = {0, 10, 21, 31};
  for (int g = 0; g < 8; ++g) EXPECT_EQ(palet_8_color(g * 32), green_red[g] * 2048) << "green " << g;
  for (int r = 0; r < 8; ++r) EXPECT_EQ(palet_8_color(r * 4), green_red[r] * 64) << "red " << r;
  for (int b = 0; b < 4; ++b) EXPECT_EQ(palet_8_color(b), blue[b] * 2) << "blue " << b;
  // No entry ever sets bit 0 of the 16-bit colour.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(palet_8_color(i) & 1, 0) << i;
}

TEST(Palette4, BitsAreBlueRedGreenAndBitThreeRepeats) {
  for (int i = 0; i < 8; ++i) {
    // Bit 2 of the index fills the field at 2048, bit 1 the one at 64, bit 0 the one at 2, each
    // with the full value 31.
    const int expected = ((i & 4) ? 31 * 2048 : 0) + ((i & 2) ? 31 * 64 : 0) + ((i & 1) ? 31 * 2 : 0);
    EXPECT_EQ(pal4[i], expected) << i;
    // Indices 8 to 15 repeat 0 to 7, so bit 3 of the index has no effect.
    EXPECT_EQ(pal4[i + 8], pal4[i]) << i;
  }
}

}  // namespace
}  // namespace kolu

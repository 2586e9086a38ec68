// The device calls: preview cells of FILL and PSET, the progress port, and
// the character picture that DISP prints.
#include <stdint.h>
#include <string.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "display/device.h"
#include "runtime/runtime.h"
#include "tests/capture_port.h"
#include "tests/unit/preview.h"

namespace kolu {
namespace {

using test::cell;

// Returns a reference into the shared test machine, so a later call to test::reset() changes what
// an earlier caller sees.
const std::string& console() { return test::machine().console; }
uint64_t progress_bytes() { return test::machine().progress_bytes; }

class Device : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }

  // Runs before and after every test, so no test sees bitmap cells, console text or progress bytes
  // left by another.
  static void clean() {
    memset(bmap, 0, sizeof bmap);
    // At 256 each cell covers four coordinates, since a cell is coordinate * 64 / Width (and
    // likewise for Height): x = 7 gives 448 / 256 = 1.
    Width = Height = 256;
    test::reset();
  }

  static std::set<cell> written() { return test::written(); }

  static void fill(int x1, int y1, int x2, int y2, int color) {
    // The block holds 16-bit fields, so every coordinate the tests pass stays within -32768 to
    // 32767.
    const fill_block b = {static_cast<int16_t>(x1), static_cast<int16_t>(y1), static_cast<int16_t>(x2),
                          static_cast<int16_t>(y2), static_cast<uint16_t>(color)};
    FILL(&b);
  }

  static void pset(int x, int y, int color) {
    const pset_block b = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(color)};
    PSET(&b);
  }
};

// ---- FILL cells -------------------------------------------------------

struct fill_case {
  int x1, y1, x2, y2;
  std::set<cell> cells;
};

void PrintTo(const fill_case& c, std::ostream* os) {
  *os << "FILL (" << c.x1 << ", " << c.y1 << ") to (" << c.x2 << ", " << c.y2 << ")";
}

class FillCells : public Device, public ::testing::WithParamInterface<fill_case> {};

TEST_P(FillCells, StoresTheColourInTheCoveredCells) {
  const fill_case& c = GetParam();
  // Any colour that no other cell holds will do; the test only checks where it lands.
  fill(c.x1, c.y1, c.x2, c.y2, 0x1234);
  EXPECT_EQ(written(), c.cells);
  // The bitmap is indexed first by x cell, then by y cell.
  for (const cell& k : c.cells) EXPECT_EQ(bmap[k.first][k.second], 0x1234);
  // one progress byte whether or not anything was stored
  EXPECT_EQ(progress_bytes(), 1u);
  // FILL and PSET send the same last progress byte.
  EXPECT_EQ(test::machine().progress_last, 46);
}

// Cells follow C division and remainder, which truncate toward zero: -1 * 64 / 256 is 0, -8 gives
// cell -2 (skipped), -32768 gives -8192 % 64 = 0, -32767 gives -8191 % 64 = -63 (skipped), and
// 32767 gives 8191 % 64 = 63.
INSTANTIATE_TEST_SUITE_P(
    Image256, FillCells,
    ::testing::Values(fill_case{3, 0, 5, 2, {{0, 0}, {1, 0}}}, fill_case{255, 255, 255, 255, {{63, 63}}},
                      fill_case{0, 0, 0, 0, {{0, 0}}}, fill_case{4, 8, 7, 11, {{1, 2}}},
                      fill_case{0, 4, 3, 12, {{0, 1}, {0, 2}, {0, 3}}},
                      // x = 256 wraps to cell 0, before cell 63: nothing is stored
                      fill_case{252, 0, 256, 0, {}},
                      // reversed corners store nothing
                      fill_case{8, 0, 4, 0, {}},
                      // negative cells are not stored; x = -1 still lies in cell 0
                      fill_case{-8, -8, 3, 3, {{0, 0}}}, fill_case{-300, 0, -1, 0, {{0, 0}}},
                      fill_case{4, -8, 7, 0, {{1, 0}}}, fill_case{8, -300, 8, -5, {}},
                      fill_case{-300, -300, -5, -5, {}}, fill_case{-32768, -32768, -32768, -32768, {{0, 0}}},
                      fill_case{-32767, 0, -32767, 0, {}}, fill_case{32767, 0, 32767, 0, {{63, 0}}}));

TEST_F(Device, FillScalesByTheImageSizeNotTheDisplay) {
  Width = 512;
  Height = 128;
  fill(8, 2, 15, 3, 9);  // x cells 1 (8 * 64 / 512) to 1, y cells 1 to 1
  EXPECT_EQ(written(), (std::set<cell>{{1, 1}}));
}

// The second fill covers only cell (1, 1), so cell (0, 0) keeps the first colour.
TEST_F(Device, LaterStoresReplaceEarlierOnes) {
  fill(0, 0, 7, 7, 5);
  fill(4, 4, 4, 4, 6);
  EXPECT_EQ(bmap[0][0], 5);
  EXPECT_EQ(bmap[1][1], 6);
  EXPECT_EQ(progress_bytes(), 2u);
}

// ---- PSET cells -------------------------------------------------------

TEST_F(Device, PsetStoresOneCell) {
  pset(7, 9, 77);
  EXPECT_EQ(written(), (std::set<cell>{{1, 2}}));
  EXPECT_EQ(bmap[1][2], 77);
  pset(256, 3, 88);  // wraps to x cell 0
  EXPECT_EQ(bmap[0][0], 88);
  EXPECT_EQ(progress_bytes(), 2u);
  EXPECT_EQ(test::machine().progress_last, 46);
}

TEST_F(Device, PsetWithANegativeCellStoresNothing) {
  Width = Height = 64;  // cell = coordinate, so -1 is cell -1
  pset(-1, 5, 1);
  pset(5, -1, 1);
  pset(-63, -63, 1);
  pset(-32767, 0, 1);
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(progress_bytes(), 4u);
  pset(-64, 0, 1);  // -64 % 64 is 0
  EXPECT_EQ(written(), (std::set<cell>{{0, 0}}));
}

// ---- DISP -------------------------------------------------------------

std::string picture_line(char c) { return std::string(64, c) + "\n"; }

TEST_F(Device, DispOfAnEmptyBitmap) {
  DISP();
  // The picture is one newline, then 32 lines of 64 characters each ending in a newline: 1 + 32 *
  // 65 = 2081 characters.
  std::string expected = "\n";
  for (int k = 0; k < 32; ++k) expected += picture_line('0');
  EXPECT_EQ(console(), expected);
  EXPECT_EQ(console().size(), 2081u);
}

TEST_F(Device, DispPrintsEvenXCellsDownAndYCellsAcross) {
  bmap[2][5] = 10;    // line 1, column 5: 'a'
  bmap[1][0] = 63;    // odd x cells are never printed
  bmap[62][63] = 63;  // last line, last column: '%'
  bmap[0][63] = 36;   // first line, last column: 'A'
  DISP();
  std::string expected = "\n";
  // Line k prints x cell 2k, and its column y prints y cell y.
  for (int k = 0; k < 32; ++k) {
    std::string line = picture_line('0');
    if (k == 0) line[63] = 'A';
    if (k == 1) line[5] = 'a';
    if (k == 31) line[63] = '%';
    expected += line;
  }
  EXPECT_EQ(console(), expected);
}

TEST_F(Device, DispLeavesTheBitmapAndRepeats) {
  bmap[4][7] = 54;
  DISP();
  const std::string first = console();
  EXPECT_EQ(bmap[4][7], 54);
  // Clears the console and progress count, so the second DISP is compared on its own output and
  // any progress byte would show.
  test::reset();
  DISP();
  EXPECT_EQ(console(), first);
  EXPECT_EQ(progress_bytes(), 0u);
}

struct char_case {
  uint16_t value;
  char printed;
};

void PrintTo(const char_case& c, std::ostream* os) { *os << "value " << c.value; }

class CharSet : public Device, public ::testing::WithParamInterface<char_case> {};

TEST_P(CharSet, LowSixBitsChooseTheCharacter) {
  bmap[0][0] = GetParam().value;
  DISP();
  // Index 0 is the leading newline, so index 1 is the character for cell (0, 0).
  ASSERT_GE(console().size(), 2u);
  EXPECT_EQ(console()[1], GetParam().printed);
}

// The alphabet by its rule: the digits, the lower-case letters, the
// upper-case ones with T before S, then '#' and '%'.
char alphabet(int v) {
  if (v < 10) return static_cast<char>('0' + v);
  if (v < 36) return static_cast<char>('a' + v - 10);
  if (v < 62) {
    const char c = static_cast<char>('A' + v - 36);
    // Swaps only S and T; every other upper-case letter stays in order.
    return c == 'S' ? 'T' : c == 'T' ? 'S' : c;
  }
  return v == 62 ? '#' : '%';
}

// Every six-bit value, then values whose higher bits must be ignored.
std::vector<char_case> char_cases() {
  std::vector<char_case> cases;
  for (int v = 0; v < 64; ++v) cases.push_back({static_cast<uint16_t>(v), alphabet(v)});
  // 64 and 65472 have their low six bits clear, so they print as value 0; 0xFFFE keeps 62 there.
  cases.push_back({64, '0'});
  cases.push_back({65472, '0'});
  cases.push_back({0xFFFE, '#'});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Values, CharSet, ::testing::ValuesIn(char_cases()));

// ---- calls without drawing --------------------------------------------

TEST_F(Device, WipePrintsVerticalTabAndKeepsThePreview) {
  bmap[1][1] = 3;
  WIPE();
  // WIPE prints only a vertical tab and leaves both the bitmap and the progress port alone.
  EXPECT_EQ(console(), "\v");
  EXPECT_EQ(bmap[1][1], 3);
  EXPECT_EQ(progress_bytes(), 0u);
}

TEST_F(Device, CallsWithoutEffectDoNothing) {
  GPALET(3, 0xFFFF);
  G_CLR_ON();
  CRTMOD(14);
  B_CUROFF();
  B_CURON();
  EXPECT_EQ(console(), "");
  EXPECT_EQ(progress_bytes(), 0u);
  EXPECT_TRUE(written().empty());
}

TEST_F(Device, OntimeReadsTheCounter) {
  test::machine().counter = 0x9abcdef0u;
  // The cast compares all 32 bits, whatever signed type ONTIME returns.
  EXPECT_EQ(static_cast<uint32_t>(ONTIME()), 0x9abcdef0u);
}

}  // namespace
}  // namespace kolu

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/scene.h"
#include "tests/unit/grid.h"

namespace kolu {
namespace {

TEST(Mesh, DiscOfRadiusTenHasTheKnownRowWidths) {
  test::grid g(20);
  ASSERT_EQ(circle(10, 10, 10, 1), 325);
  // Half-widths of the rows at offsets 0..10 from the centre row.
  const int half[] = {10, 10, 10, 10, 9, 9, 8, 7, 6, 4, 0};
  for (int y = 0; y < 20; ++y) {
    const int w = half[std::abs(y - 10)];
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 10 - w && x <= 10 + w;
      EXPECT_EQ(g.at(x, y), inside ? 1 : 0) << "cell " << x << "," << y;
    }
  }
  EXPECT_EQ(g.count(1), 325);
  EXPECT_EQ(circle(10, 10, 10, 1), 0);    // nothing changes the second time
  EXPECT_EQ(circle(10, 10, 10, 0), 325);  // and mark 0 takes it all back
  EXPECT_EQ(g.count(0), 400);
}

TEST(Mesh, SmallDiscs) {
  test::grid g(20);
  EXPECT_EQ(circle(5, 5, -1, 1), 0);
  EXPECT_EQ(circle(5, 5, 0, 1), 1);
  EXPECT_EQ(g.at(5, 5), 1);
  EXPECT_EQ(circle(12, 12, 1, 1), 5);  // a plus sign, its centre row counted once
  EXPECT_EQ(g.at(12, 11) + g.at(12, 13) + g.at(11, 12) + g.at(13, 12) + g.at(12, 12), 5);
  EXPECT_EQ(g.count(1), 6);
}

TEST(Mesh, DiscsOutsideOrAroundTheGrid) {
  test::grid g(20);
  EXPECT_EQ(circle(-30, 5, 10, 1), 0);
  EXPECT_EQ(circle(5, 45, 20, 1), 0);
  EXPECT_EQ(g.count(0), 400);
  // Radii far larger than the grid take the wide walk and still cover it.
  EXPECT_EQ(circle(10, 10, 40000, 1), 400);
  EXPECT_EQ(circle(-5000, 10, 5100, 0), 400);
  EXPECT_EQ(g.count(0), 400);
}

TEST(Mesh, SpansAreClippedToTheGrid) {
  test::grid g(20);
  const struct {
    int left, right, row, count;
  } cases[] = {{0, 5, -1, 0}, {0, 5, 20, 0}, {-5, 3, 0, 4}, {15, 40, 1, 5}, {7, 6, 2, 0}, {-100, 100, 3, 20}};
  for (const auto& c : cases) EXPECT_EQ(h_line(c.left, c.right, c.row, 1), c.count) << c.left << ".." << c.right;
  EXPECT_EQ(g.at(0, 0) + g.at(3, 0) + g.at(4, 0), 2);
  EXPECT_EQ(g.at(14, 1) + g.at(15, 1) + g.at(19, 1), 2);
  EXPECT_EQ(g.count(1), 4 + 5 + 20);
  EXPECT_EQ(h_line(0, 19, 3, 1), 0);  // only changed cells count
}

}  // namespace
}  // namespace kolu

namespace kolu {
namespace {

// The disc as the incremental walk draws it, step by step: the independent
// account that the rasteriser must agree with.
int walked_disc(int cx, int cy, int r, int mark) {
  if (r < 0) return 0;
  int64_t x = 0, y = r, d = 2 * (1 - int64_t{r}), last = -1;
  int total = 0;
  const auto clamp = [](int64_t v) { return static_cast<int>(v < -1 ? -1 : v > mesh ? mesh : v); };
  while (y >= 0) {
    if (y != last) {
      last = y;
      total += h_line(clamp(cx - x), clamp(cx + x), clamp(cy - y), mark);
      total += h_line(clamp(cx - x), clamp(cx + x), clamp(cy + y), mark);
    }
    if (d < 0 && 2 * (d + y) - 1 <= 0) {
      ++x;
      d += 2 * x + 1;
    } else if (d > 0 && 2 * (d - x) - 1 > 0) {
      --y;
      d += 1 - 2 * y;
    } else {
      ++x;
      --y;
      d += 2 * (x - y) + 2;
    }
  }
  return total;
}

TEST(Mesh, DiscsMatchTheStepByStepWalk) {
  test::grid drawn(20);
  std::vector<std::vector<int>> expected;
  int cases = 0;
  const int radii[] = {0, 1, 2, 3, 7, 10, 13, 31, 64, 99, 250, 1179, 4096, 32767, 32768, 100000};
  const int centres[] = {-100000, -1200, -40, -19, -3, 0, 4, 10, 19, 20, 33, 1180, 99999};
  for (int r : radii) {
    for (int cx : centres) {
      for (int cy : centres) {
        if (std::abs(cx - 10) > r + 30 && std::abs(cy - 10) > r + 30) continue;
        // Start from a pattern so that counts depend on what was there.
        for (int x = 0; x < 20; ++x)
          for (int y = 0; y < 20; ++y) drawn.at(x, y) = (x * 7 + y * 3) % 3 == 0;
        const int want = walked_disc(cx, cy, r, 1);
        expected.assign(20, std::vector<int>(20));
        for (int x = 0; x < 20; ++x)
          for (int y = 0; y < 20; ++y) expected[x][y] = drawn.at(x, y), drawn.at(x, y) = (x * 7 + y * 3) % 3 == 0;
        ASSERT_EQ(circle(cx, cy, r, 1), want) << "r " << r << " at " << cx << "," << cy;
        for (int x = 0; x < 20; ++x)
          for (int y = 0; y < 20; ++y) ASSERT_EQ(drawn.at(x, y), expected[x][y]) << "r " << r << " cell " << x << "," << y;
        ++cases;
      }
    }
  }
  EXPECT_GT(cases, 100);  // the filter above must leave a real sample
}

TEST(Mesh, EverySmallRadiusAtEveryOffsetMatchesTheWalk) {
  test::grid drawn(20);
  for (int r = 0; r <= 300; ++r) {
    for (int c = -r - 1; c <= r + 20; c += (r / 16) + 1) {
      drawn.fill(0);
      const int want = walked_disc(c, 9, r, 1);
      const int cells = drawn.count(1);
      drawn.fill(0);
      ASSERT_EQ(circle(c, 9, r, 1), want) << "r " << r << " cx " << c;
      ASSERT_EQ(drawn.count(1), cells) << "r " << r << " cx " << c;
    }
  }
}

}  // namespace
}  // namespace kolu

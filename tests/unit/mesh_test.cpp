#include <gtest/gtest.h>

#include <cstdlib>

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

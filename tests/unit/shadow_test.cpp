#include <gtest/gtest.h>

#include <cstdint>

#include "render/scene.h"
#include "tests/unit/grid.h"

namespace kolu {
namespace {

// A light straight overhead whose disc is 1 unit wide at unit distance
// (cosr = 1/sqrt(2)), so that on a mesh of 20 a sphere of radius R at height
// t above the point projects to a disc of radius INTEGER(10 R / t) about the
// centre cell.
class Shadow : public testing::Test {
 protected:
  void SetUp() override {
    read_data();
    nsph = 0;
    overhead = {-2, vecmake(0, 0, 1), 0.70710678118654752, vecmake(1, 1, 1)};
  }
  void TearDown() override { read_data(); }
  void add(vector c, double r) { sph[nsph++] = {1, c, r}; }
  light overhead;
};

TEST_F(Shadow, NothingInTheWayLeavesTheWholeLight) {
  test::grid g(20);
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, -1), 1.0);
  add(vecmake(30, 0, 10), 2);  // off to the side: projects outside the grid
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, -1), 1.0);
}

TEST_F(Shadow, PartialAndFullCover) {
  test::grid g(20);
  add(vecmake(0, 0, 10), 5.5);  // projected radius 5 at the centre
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, -1), 236.0 / 325.0);
  EXPECT_EQ(g.count(1), 236);
  sph[0].radius = 10.5;  // radius 10: the whole disc
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, -1), 0.0);
}

TEST_F(Shadow, OnceTheLightIsCoveredNoFurtherSphereIsDrawn) {
  test::grid g(20);
  add(vecmake(0, 0, 10), 20);
  add(vecmake(0, 0, 20), 1);  // would draw 0 over cells outside the light too
  g.fill(5);
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, -1), 0.0);
  EXPECT_EQ(g.count(0), 400);
}

TEST_F(Shadow, SpheresThatCannotShadowAreIgnored) {
  test::grid g(20);
  add(vecmake(0, 0, -1), 1);   // 0: the point's own sphere
  add(vecmake(0, 0, -5), 4);   // 1: behind the point
  add(vecmake(0, 0, 10), 0.5);  // 2: smaller than a cell
  add(vecmake(3, 0, 0), 2);     // 3: level with the point, reaching up toward the light
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, 0), 1.0);
  add(vecmake(0, 0, 10), 20);  // 4: this one covers the light
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, 0), 0.0);
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, 4), 1.0);
}

TEST_F(Shadow, PointLightsIgnoreTheirOwnBodyAndWhatLiesBeyond) {
  test::grid g(20);
  add(vecmake(0, 0, 100), 10);  // 0: the light's body
  add(vecmake(0, 0, 150), 50);  // 1: beyond the light
  const light bulb = {0, vecmake(0, 0, 100), 5, vecmake(1, 1, 1)};
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), bulb, -1), 1.0);
  // Only centres beyond the light's distance are left out: one level with
  // it still shadows.
  add(vecmake(3, 0, 100.5), 1);  // 2: just beyond
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), bulb, -1), 1.0);
  sph[2].center.z = 100;  // level with the light
  EXPECT_LT(shadowing(vecmake(0, 0, 0), bulb, -1), 1.0);
  nsph = 2;
  add(vecmake(0, 0, 50), 10);  // 2: between: blocks it all
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), bulb, -1), 0.0);
}

// The smallest disc drawn: radius 1.5 at height 10 projects to a radius of
// one cell, which covers the centre and at most its eight neighbours (of the
// light's 325 cells).
TEST_F(Shadow, ADiscOfOneCellRadiusCovers) {
  test::grid g(20);
  add(vecmake(0, 0, 10), 1.5);
  const double covered = 325.0 - 325.0 * shadowing(vecmake(0, 0, 0), overhead, -1);
  EXPECT_GT(covered, 0.0);
  EXPECT_LE(covered, 9.0);
}

TEST_F(Shadow, ADiscReachingTheGridWithItsEdgeCoversThoseCells) {
  // Radius 3.5 at height 10 projects to radius 3, and an offset of 13.5 puts
  // the disc's centre 3 cells outside the grid (the light straight overhead
  // maps +x to the left, +y downward). Its outermost row is one cell wide,
  // its three middle rows are as wide as the disc: they reach the grid's
  // first row or column, where the light has cells too.
  const struct {
    vector centre;
    int covered;
  } cases[] = {{vecmake(0, -13.5, 10), 1}, {vecmake(13.5, 0, 10), 3}};
  test::grid g(20);
  for (const auto& c : cases) {
    nsph = 0;
    add(c.centre, 3.5);
    EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, -1), (325.0 - c.covered) / 325.0) << c.centre.x << ", " << c.centre.y;
  }
}

TEST_F(Shadow, TurningTheSceneAboutTheVerticalLeavesTheEstimate) {
  // A light tilted toward +y, a sphere 10 along it and 7.5 to the side, half
  // off the light's disc; then the same scene a quarter turn about the
  // vertical: the light tilted toward +x. Only a light straight overhead
  // takes its grid axes from another direction than the vertical.
  test::grid g(20);
  add(vecmake(7.5, 6, 8), 5.5);
  const double tilted = shadowing(vecmake(0, 0, 0), {-2, vecmake(0, 0.6, 0.8), overhead.cosr, overhead.color}, -1);
  EXPECT_GT(tilted, 0.0);
  EXPECT_LT(tilted, 1.0);
  sph[0].center = vecmake(6, -7.5, 8);
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), {-2, vecmake(0.6, 0, 0.8), overhead.cosr, overhead.color}, -1), tilted);
}

TEST_F(Shadow, WithoutAGridTheAnswerIsAllOrNothing) {
  add(vecmake(0, 0, 10), 2);
  mesh = 0;
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, -1), 1.0);
  mesh = 1;  // one ray toward the light
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, -1), 0.0);
  EXPECT_EQ(shadowing(vecmake(5, 0, 0), overhead, -1), 1.0);
  const light bulb = {0, vecmake(0, 0, 10), 2, vecmake(1, 1, 1)};  // sphere 0 is its body
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), bulb, -1), 1.0);
}

}  // namespace
}  // namespace kolu

namespace kolu {
namespace {

// The estimate worked on bit rows must leave the same answer and the same
// grid as the estimate drawn span by span on the grid, for every point and
// grid size where both apply.
TEST(ShadowBits, MatchTheGridDrawingAcrossTheBuiltInScene) {
  read_data();
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  int partial = 0;
  for (int side : {2, 3, 7, 20, 31, 32}) {
    test::grid bits(side), drawn(side);
    for (int n = 0; n < 400; ++n) {
      // Points on the ground near the ring and on the spheres, lit by the
      // scene's light and by point lights of several sizes.
      const vector P = n % 2 ? vecmake(next() * 300 - 150, next() * 300 - 150, 0)
                             : vecadd(sph[n % 10].center, scltimes(32, unity(vecmake(next() - 0.5, next() - 0.5, next()))));
      const int obj = n % 2 ? -1 : n % 10;
      light l = lit[0];
      if (n % 3 == 0) l = {-2, vecmake(0, 0, 1), 0.95 + 0.05 * next(), vecmake(1, 1, 1)};
      if (n % 5 == 0) l = {10, vecmake(next() * 100 - 50, next() * 100 - 50, 80 + next() * 50), next() * 20, vecmake(1, 1, 1)};
      test::grid* use[] = {&bits, &drawn};
      double result[2];
      for (int k = 0; k < 2; ++k) {
        use[k]->fill(3);  // whatever the grid held before
        use[k]->select();
        result[k] = shadowing_on_grid(P, l, obj, k == 0);
      }
      ASSERT_EQ(result[0], result[1]) << "side " << side << " point " << n;
      ASSERT_TRUE(bits.intact() && drawn.intact()) << "side " << side << " point " << n;
      for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y) ASSERT_EQ(bits.at(x, y), drawn.at(x, y)) << "side " << side << " point " << n;
      partial += result[0] > 0 && result[0] < 1;
    }
  }
  EXPECT_GT(partial, 50);  // the sample must reach into penumbrae
  read_data();
}

}  // namespace
}  // namespace kolu

namespace kolu {
namespace {

TEST_F(Shadow, LightsOfNoSizeCastHardShadows) {
  for (const bool bits : {true, false}) {
    test::grid g(20);
    const light sun = {-2, vecmake(0, 0, 1), 1.0, vecmake(1, 1, 1)};   // cos 0 = 1: no disc
    const light dot = {-1, vecmake(0, 0, 1), 1.5, vecmake(1, 1, 1)};   // no real size at all
    const light bulb = {5, vecmake(0, 0, 100), 0, vecmake(1, 1, 1)};  // a point light of radius 0
    for (const light& l : {sun, dot, bulb}) {
      nsph = 0;
      EXPECT_EQ(shadowing_on_grid(vecmake(0, 0, 0), l, -1, bits), 1.0);
      EXPECT_EQ(g.count(1), 325);
      add(vecmake(0.5, 0, 10), 1);  // in the way of the single ray
      EXPECT_EQ(shadowing_on_grid(vecmake(0, 0, 0), l, -1, bits), 0.0);
      EXPECT_EQ(g.count(0), 400);
      EXPECT_EQ(shadowing_on_grid(vecmake(3, 0, 0), l, -1, bits), 1.0);  // beside it
    }
  }
}

TEST_F(Shadow, HugeProjectedDiscsAreDrawnWithoutStalling) {
  // A sphere almost level with the point projects to a disc of radius in the
  // billions; it covers the light when its centre lies toward the light.
  test::grid g(20);
  add(vecmake(0, 0, 1e-9), 50);
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), overhead, -1), 0.0);
  sph[0].center = vecmake(60, 0, 1e-9);  // off to the side: its edge misses the grid
  const double share = shadowing(vecmake(0, 0, 0), overhead, -1);
  EXPECT_GE(share, 0.0);
  EXPECT_LE(share, 1.0);
}

}  // namespace
}  // namespace kolu

#include <gtest/gtest.h>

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
  add(vecmake(0, 0, 50), 10);  // 2: between: blocks it all
  EXPECT_EQ(shadowing(vecmake(0, 0, 0), bulb, -1), 0.0);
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

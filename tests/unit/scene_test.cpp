#include <gtest/gtest.h>

#include <cmath>

#include "render/scene.h"

namespace kolu {
namespace {

TEST(Scene, BuiltInSceneAndCamera) {
  read_data();
  EXPECT_EQ(nsph, 11);
  EXPECT_EQ(nlit, 1);
  EXPECT_EQ(ww.x, -20);
  EXPECT_EQ(ww.y, -100);
  EXPECT_EQ(ww.z, 220);
  EXPECT_NEAR(vecabs(uu), 1, 1e-15);
  EXPECT_NEAR(vecabs(vv), 1, 1e-15);
  EXPECT_NEAR(sclprod(uu, vv), 0, 1e-15);
  EXPECT_NEAR(sclprod(uu, ww), 0, 1e-12);
  EXPECT_NEAR(sclprod(vv, ww), 0, 1e-12);
  EXPECT_EQ(uu.z < 0 && uu.x > 0, true);  // right on the screen, seen from the camera
  EXPECT_GT(vv.z, 0);                     // up on the screen
  EXPECT_EQ(Width, 256);
  EXPECT_EQ(mesh, 20);
}

TEST(Scene, LightIsAUnitDirectionWithTheCosineOfFourDegrees) {
  read_data();
  EXPECT_NEAR(vecabs(lit[0].pos), 1, 1e-15);
  EXPECT_GT(lit[0].pos.z, 0);
  EXPECT_EQ(lit[0].kind, -2);
  EXPECT_NEAR(lit[0].cosr, std::cos(4 * M_PI / 180), 1e-15);
}

TEST(Scene, AttributeRecordsAndSphereIndices) {
  read_data();
  EXPECT_EQ(atr[0].color.x + atr[0].color.y + atr[0].color.z + atr[0].refl + atr[0].spec + atr[0].power, 0);
  EXPECT_EQ(atr[13].refl, 1);
  EXPECT_EQ(atr[13].color.x + atr[13].color.y + atr[13].color.z, 0);
  EXPECT_EQ(sph[0].attr, 1);
  EXPECT_EQ(sph[10].attr, 13);
  EXPECT_EQ(sph[10].center.z + sph[10].radius, 10);  // the dome's top
}

TEST(Scene, ReadingTwiceGivesTheSameScene) {
  read_data();
  const sphere first = sph[5];
  const vector camera = vv;
  read_data();
  EXPECT_EQ(nsph, 11);
  EXPECT_EQ(nlit, 1);
  EXPECT_EQ(sph[5].center.y, first.center.y);
  EXPECT_EQ(vv.x, camera.x);
}

}  // namespace
}  // namespace kolu

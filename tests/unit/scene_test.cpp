// The built-in scene, by what it is (ten matt spheres in a ring, a black
// mirror dome beneath them, a checkered ground, a light-blue sky, one
// distant light with a disc, a camera that looks at the ring), not by
// restating read_data's numbers: the picture tests pin those.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/scene.h"

namespace kolu {
namespace {

bool matt(const attribute& a) { return a.refl <= 0.001 && a.spec == 0; }
bool black_mirror(const attribute& a) { return a.refl == 1 && a.color.x + a.color.y + a.color.z == 0; }

TEST(Scene, TenMattSpheresInARingAndABlackMirrorDomeBeneathThem) {
  read_data();
  std::vector<sphere> ring, dome;
  for (int i = 0; i < nsph; ++i) {
    const attribute& a = atr[sph[i].attr];
    if (matt(a)) ring.push_back(sph[i]);
    if (black_mirror(a)) dome.push_back(sph[i]);
  }
  ASSERT_EQ(ring.size(), 10u);
  ASSERT_EQ(dome.size(), 1u);
  EXPECT_EQ(nsph, 11);  // nothing else
  // One ring: the same size and height, the same distance from the axis,
  // ten different colours, about 36 degrees apart.
  const double r0 = std::hypot(ring[0].center.x, ring[0].center.y);
  for (size_t i = 0; i < ring.size(); ++i) {
    const sphere& s = ring[i];
    EXPECT_EQ(s.radius, ring[0].radius);
    EXPECT_EQ(s.center.z, ring[0].center.z);
    EXPECT_NEAR(std::hypot(s.center.x, s.center.y), r0, r0 * 0.01);
    const sphere& next = ring[(i + 1) % ring.size()];
    const double step = std::remainder(std::atan2(next.center.y, next.center.x) - std::atan2(s.center.y, s.center.x),
                                       2 * M_PI);
    EXPECT_NEAR(std::fabs(step), 2 * M_PI / 10, 0.01) << "sphere " << i;
    for (size_t j = 0; j < i; ++j) {
      const vector& a = atr[s.attr].color;
      const vector& b = atr[ring[j].attr].color;
      EXPECT_FALSE(a.x == b.x && a.y == b.y && a.z == b.z) << "spheres " << j << " and " << i;
    }
  }
  // The dome: under the ring's centre, its top below the spheres' bottoms.
  EXPECT_EQ(dome[0].center.x, 0);
  EXPECT_EQ(dome[0].center.y, 0);
  EXPECT_LT(dome[0].center.z + dome[0].radius, ring[0].center.z - ring[0].radius);
}

TEST(Scene, CheckeredGroundAndLightBlueSky) {
  read_data();
  const vector& a = atr[gnd1].color;
  const vector& b = atr[gnd2].color;
  EXPECT_FALSE(a.x == b.x && a.y == b.y && a.z == b.z);
  EXPECT_GT(chkr, 0);
  EXPECT_TRUE(sky.z >= sky.y && sky.y > sky.x && sky.x > 0 && sky.z <= 1) << sky.x << " " << sky.y << " " << sky.z;
}

TEST(Scene, OneDistantLightAboveWithASmallDisc) {
  read_data();
  ASSERT_EQ(nlit, 1);
  EXPECT_LT(lit[0].kind, 0);  // distant
  EXPECT_NEAR(vecabs(lit[0].pos), 1, 1e-15);
  EXPECT_GT(lit[0].pos.z, 0);
  // A disc, not a point (soft shadows), of a few degrees at most.
  EXPECT_LT(lit[0].cosr, 1);
  EXPECT_GT(lit[0].cosr, std::cos(10 * M_PI / 180));
}

TEST(Scene, CameraIsOrthonormalAndLooksAtTheRing) {
  read_data();
  EXPECT_NEAR(vecabs(uu), 1, 1e-15);
  EXPECT_NEAR(vecabs(vv), 1, 1e-15);
  EXPECT_NEAR(sclprod(uu, vv), 0, 1e-15);
  EXPECT_NEAR(sclprod(uu, ww), 0, 1e-12);
  EXPECT_NEAR(sclprod(vv, ww), 0, 1e-12);
  EXPECT_GT(vv.z, 0);  // up on the screen is up in the scene
  // Right, up and back toward the eye form a right-handed frame, so that
  // the picture is not mirrored.
  EXPECT_GT(sclprod(vecprod(uu, vv), ww), 0);
  // ww points back from the scene to the eye: the ring's centre lies within
  // 15 degrees of the line of sight.
  const vector to_ring = vecsub(vecmake(0, 0, sph[0].center.z), eye);
  EXPECT_LT(-sclprod(to_ring, ww) / (vecabs(to_ring) * vecabs(ww)), 1.0 + 1e-12);
  EXPECT_GT(-sclprod(to_ring, ww) / (vecabs(to_ring) * vecabs(ww)), std::cos(15 * M_PI / 180));
}

TEST(Scene, ReadingTwiceGivesTheSameScene) {
  read_data();
  const int spheres = nsph, lights = nlit;
  const sphere first = sph[5];
  const vector camera = vv;
  read_data();
  EXPECT_EQ(nsph, spheres);
  EXPECT_EQ(nlit, lights);
  EXPECT_EQ(sph[5].center.y, first.center.y);
  EXPECT_EQ(vv.x, camera.x);
}

}  // namespace
}  // namespace kolu

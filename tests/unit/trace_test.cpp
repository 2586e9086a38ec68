#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "render/scene.h"
#include "tests/unit/grid.h"

namespace kolu {
namespace {

// A small scene: no lights unless a test adds them, full ambient, so that a
// hit shows its attribute's colour.
class Tracing : public testing::Test {
 protected:
  void SetUp() override {
    read_data();
    nsph = 0;
    nlit = 0;
    amb = 1;
    atr[gnd1] = {vecmake(0, 0.25, 0), 0, 0, 0};
    atr[gnd2] = {vecmake(0.5, 0.5, 0.5), 0, 0, 0};
  }
  void TearDown() override { read_data(); }
  static ray down_at(double x, double y) { return {vecmake(x, y, 10), vecmake(0, 0, -1), -2, 0}; }
};

TEST_F(Tracing, BeyondTheDepthLimitIsBlack) {
  const vector c = trace({vecmake(0, 0, 10), vecmake(0, 0, -1), -2, max + 1});
  EXPECT_EQ(c.x + c.y + c.z, 0);
  const vector d = trace({vecmake(0, 0, 10), vecmake(0, 0, -1), -2, max});
  EXPECT_GT(d.y, 0);  // depth max itself is still traced

  // Between a mirror floor and a mirror sphere above it the ray bounces
  // straight up and down: each of the max + 1 surfaces met before the limit
  // adds its own colour once.
  atr[gnd1] = atr[gnd2] = {vecmake(0.125, 0, 0), 1, 0, 0};
  sph[nsph++] = {gnd1, vecmake(0, 0, 20), 5};
  max = 3;
  EXPECT_EQ(trace(down_at(0, 0)).x, 4 * 0.125);
}

TEST_F(Tracing, MissSeesTheSkyAndTheDiscsOfDistantLights) {
  const ray up = {vecmake(0, 0, 10), vecmake(0, 0, 1), -2, 0};
  lit[0] = {-2, vecmake(0, 0, 1), 0.999, vecmake(1, 1, 1)};  // beyond the count: not in the sky
  vector c = trace(up);
  EXPECT_EQ(c.x, sky.x);
  EXPECT_EQ(c.y, sky.y);
  EXPECT_EQ(c.z, sky.z);

  dift = 0.25;
  lit[nlit++] = {-2, vecmake(0, 0, 1), 0.999, vecmake(0.5, 0.25, 1)};
  lit[nlit++] = {-1, vecmake(0, 0, 1), 0.9, vecmake(1, 1, 1)};
  lit[nlit++] = {3, vecmake(0, 0, 100), 0.9, vecmake(8, 8, 8)};  // point lights are not in the sky
  c = trace(up);
  EXPECT_EQ(c.x, sky.x + 0.75 * 0.5 + 0.75);
  EXPECT_EQ(c.y, sky.y + 0.75 * 0.25 + 0.75);
  EXPECT_EQ(c.z, sky.z + 0.75 + 0.75);
  // Looking past the discs: the sky alone.
  c = trace({vecmake(0, 0, 10), unity(vecmake(1, 0, 1)), -2, 0});
  EXPECT_EQ(c.z, sky.z);
}

TEST_F(Tracing, CheckerSquaresNextToTheAxesAreTwiceAsWide) {
  const struct {
    double x, y;
    int index;
  } cases[] = {{35, 10, 11}, {-35, 10, 11}, {80, 10, 12}, {-80, 10, 12}, {80, 80, 11}, {-80, 80, 11}};
  for (const auto& c : cases) {
    const vector colour = trace(down_at(c.x, c.y));
    EXPECT_EQ(colour.y, atr[c.index].color.y) << c.x << "," << c.y;
  }
  chkr = 0;
  EXPECT_EQ(trace(down_at(80, 10)).y, atr[gnd1].color.y);
}

TEST_F(Tracing, ReflectionStartsAboveTheThreshold) {
  const vector plain = trace(down_at(35, 10));
  atr[gnd1].refl = 0.001;
  EXPECT_EQ(trace(down_at(35, 10)).z, plain.z);
  atr[gnd1].refl = 0.0011;
  // The ground reflects the ray straight up into the sky.
  EXPECT_EQ(trace(down_at(35, 10)).z, 0.0011 * sky.z + plain.z);
}

TEST_F(Tracing, FogBlendsTowardTheSky) {
  dift = 0.5;
  const vector clear = trace(down_at(35, 10));
  EXPECT_EQ(clear.y, atr[gnd1].color.y);  // alpha 0: no fog whatever dift is
  alpha = 71;                              // t * alpha = 710: beyond the cut-off
  sky.z = 0.75;                            // the scene's sky is 1 in blue: a factor of 1 would hide
  const vector thick = trace(down_at(35, 10));
  EXPECT_EQ(thick.x, dift * sky.x);
  EXPECT_EQ(thick.y, dift * sky.y);
  EXPECT_EQ(thick.z, dift * sky.z);
}

class Shading : public Tracing {};

TEST_F(Shading, NoLightsGiveTheAmbientTerm) {
  amb = 0.5;
  const attribute a = {vecmake(0.2, 0.4, 0.8), 0, 0, 0};
  const vector c = rendering(vecmake(0, 0, 0), vecmake(0, 0, -1), vecmake(0, 0, 1), a, -1);
  EXPECT_EQ(c.x, 0.5 * 0.2);
  EXPECT_EQ(c.y, 0.5 * 0.4);
  EXPECT_EQ(c.z, 0.5 * 0.8);
}

TEST_F(Shading, LightOverheadOnMattGroundAddsItsColourTimesTheSurface) {
  test::grid g(20);
  amb = 0;
  lit[nlit++] = {-2, vecmake(0, 0, 1), 0.99, vecmake(0.5, 1, 2)};
  const attribute a = {vecmake(0.2, 0.4, 0.8), 0, 1, 3};  // refl 0: no highlight
  const vector c = rendering(vecmake(0, 0, 0), vecmake(0, 0, -1), vecmake(0, 0, 1), a, -1);
  EXPECT_EQ(c.x, 0.5 * 0.2);
  EXPECT_EQ(c.y, 1 * 0.4);
  EXPECT_EQ(c.z, 2 * 0.8);
}

TEST_F(Shading, MirrorGetsOnlyTheHighlight) {
  test::grid g(20);
  amb = 0;
  lit[nlit++] = {-2, vecmake(0, 0, 1), 0.99, vecmake(1, 1, 1)};
  const attribute a = {vecmake(1, 1, 1), 1, 0.5, 3};
  // Seen from 45 degrees off the normal, the half-vector between the light
  // and the eye lies 22.5 degrees off it: the highlight is 0.5 cos^3 22.5°.
  const double highlight = 0.5 * std::pow(std::cos(std::numbers::pi / 8), 3);
  const vector c = rendering(vecmake(0, 0, 0), unity(vecmake(1, 0, -1)), vecmake(0, 0, 1), a, -1);
  EXPECT_NEAR(c.x, highlight, 1e-15);
  EXPECT_NEAR(c.z, highlight, 1e-15);
}

TEST_F(Shading, GrazingLightsAndOwnBodiesNeverAskForAShadow) {
  test::grid g(20);
  g.fill(7);  // an estimate would clear the grid
  amb = 0;
  lit[nlit++] = {-2, vecmake(1, 0, 0), 0.99, vecmake(1, 1, 1)};  // grazing the ground
  const attribute a = {vecmake(1, 1, 1), 0, 0, 0};
  vector c = rendering(vecmake(0, 0, 0), vecmake(0, 0, -1), vecmake(0, 0, 1), a, -1);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(g.count(7), 400);

  // A point light inside sphere 0 lights that sphere from within: L equals N.
  nlit = 0;
  sph[nsph++] = {1, vecmake(0, 0, 50), 5};
  lit[nlit++] = {0, vecmake(0, 0, 50), 1, vecmake(1, 1, 1)};
  const vector P = vecmake(0, 5, 50);
  c = rendering(P, vecmake(0, -1, 0), vecmake(0, 1, 0), a, 0);
  EXPECT_NEAR(c.x, 1, 1e-15);
  EXPECT_EQ(g.count(7), 400);
}

TEST_F(Shading, ShadowFactorScalesTheWholeContribution) {
  test::grid g(20);
  amb = 0;
  lit[nlit++] = {-2, vecmake(0, 0, 1), 0.9, vecmake(1, 1, 1)};
  sph[nsph++] = {1, vecmake(0, 0, 20), 10};  // hides the whole light from the origin
  const attribute a = {vecmake(1, 1, 1), 0, 0, 0};
  const vector c = rendering(vecmake(0, 0, 0), vecmake(0, 0, -1), vecmake(0, 0, 1), a, -1);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.z, 0);
}

// The own-body test is made for distant lights too: one of kind -1 takes the
// ground (index -1) for its body and never shadows it; kind -2 names nothing.
TEST_F(Shading, ADistantLightOfKindMinusOneNeverShadowsTheGround) {
  const struct {
    int kind;
    double lit;
  } cases[] = {{-1, 1}, {-2, 0}};
  for (const auto& k : cases) {
    test::grid g(20);
    amb = 0;
    nlit = 0;
    lit[nlit++] = {k.kind, vecmake(0, 0, 1), 0.9, vecmake(1, 1, 1)};
    nsph = 0;
    sph[nsph++] = {1, vecmake(0, 0, 20), 10};  // hides the whole light from the origin
    const attribute a = {vecmake(1, 1, 1), 0, 0, 0};
    EXPECT_EQ(rendering(vecmake(0, 0, 0), vecmake(0, 0, -1), vecmake(0, 0, 1), a, obj_ground).x, k.lit) << k.kind;
  }
}

}  // namespace
}  // namespace kolu

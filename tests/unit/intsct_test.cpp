/*
 * Tests intsct and INTEGER. intsct finds the nearest surface along a ray among the spheres and the
 * ground, reporting the object (-1 for the ground) and the distance, and leaves obj and t
 * untouched on a miss. INTEGER converts a double to an int.
 */
#include <gtest/gtest.h>

#include <climits>

#include "render/scene.h"

namespace kolu {
namespace {

class Intersection : public testing::Test {
 protected:
  void SetUp() override { nsph = 0; }
  void add(vector c, double r) { sph[nsph++] = {1, c, r}; }
};

struct hit_case {
  const char* name;
  vector origin, dir;
  // exclude names the object the ray leaves from: a sphere index, -1 for the ground, or -2 for
  // none.
  int exclude;
  int found, obj;
  double t;
};

TEST_F(Intersection, NearestSurfaceAndTieRules) {
  // Spheres: 0 at (0,0,5) r 1; 1 at (0,0,-1) r 1, touching the ground at the origin.
  add(vecmake(0, 0, 5), 1);
  add(vecmake(0, 0, -1), 1);
  const vector down = vecmake(0, 0, -1);
  // In the first case the ray comes down from z 10 and meets sphere 0's top at z 6, 4 away, which
  // is nearer than the ground 10 away.
  const hit_case cases[] = {
      {"sphere before ground", vecmake(0, 0, 10), down, -2, 1, 0, 4},
      {"excluded sphere: the next surface, a tie won by the sphere", vecmake(0, 0, 10), down, 0, 1, 1, 10},
      {"ray up meets nothing", vecmake(0, 0, 10), vecmake(0, 0, 1), -2, 0, 99, -7},
      {"origin below the ground", vecmake(5, 5, -5), down, -2, 0, 99, -7},
      {"parallel to the ground", vecmake(5, 5, 1), vecmake(1, 0, 0), -2, 0, 99, -7},
      {"from inside a sphere outward", vecmake(0, 0, 5), vecmake(1, 0, 0), -2, 0, 99, -7},
  };
  for (const auto& c : cases) {
    // The sentinels 99 and -7 show whether intsct wrote obj and t, and each miss case expects them
    // unchanged.
    int obj = 99;
    double t = -7;
    EXPECT_EQ(intsct(obj, t, c.origin, c.dir, c.exclude), c.found) << c.name;
    EXPECT_EQ(obj, c.obj) << c.name;
    EXPECT_EQ(t, c.t) << c.name;
  }
}

TEST_F(Intersection, GroundAloneAndExcluded) {
  int obj = 99;
  double t = -7;
  EXPECT_EQ(intsct(obj, t, vecmake(0, 0, 10), vecmake(0, 0, -1), -2), 1);
  EXPECT_EQ(obj, -1);
  EXPECT_EQ(t, 10);
  obj = 99;
  t = -7;
  EXPECT_EQ(intsct(obj, t, vecmake(0, 0, 10), vecmake(0, 0, -1), -1), 0);
  EXPECT_EQ(obj, 99);
  EXPECT_EQ(t, -7);
}

TEST_F(Intersection, SphereTouchingTheGroundWinsTheTie) {
  add(vecmake(0, 0, -1), 1);
  int obj = 99;
  double t = 0;
  ASSERT_EQ(intsct(obj, t, vecmake(0, 0, 10), vecmake(0, 0, -1), -2), 1);
  EXPECT_EQ(obj, 0);
  EXPECT_EQ(t, 10);
}

// Two identical spheres give equal distances, and the one later in sph is reported, so a tie goes
// to the higher index.
TEST_F(Intersection, LaterOfTwoEqualSpheresWins) {
  add(vecmake(0, 0, 5), 1);
  add(vecmake(0, 0, 5), 1);
  int obj = 99;
  double t = 0;
  ASSERT_EQ(intsct(obj, t, vecmake(0, 0, 10), vecmake(0, 0, -1), -2), 1);
  EXPECT_EQ(obj, 1);
}

TEST(Integer, TruncatesTowardZeroAndSaturates) {
  const struct {
    double in;
    int out;
  } cases[] = {
      {69.99, 69},          {-0.5, 0},         {-70.0, -70},     {2.7, 2},
      {-2.7, -2},           {2147483647.9, INT_MAX}, {-2147483648.9, INT_MIN},
      {1e300, INT_MAX},     {-1e300, INT_MIN}, {2147483648.0, INT_MAX},
      {__builtin_inf(), INT_MAX}, {-__builtin_inf(), INT_MIN}, {__builtin_nan(""), 0},
  };
  // 2147483647.9 truncates to INT_MAX, while 2147483648.0 is already out of range and is clamped;
  // NaN gives 0.
  for (const auto& c : cases) EXPECT_EQ(INTEGER(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kolu

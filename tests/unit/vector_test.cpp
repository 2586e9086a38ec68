/*
 * Checks the vector helpers bit for bit: unity's rounding through a reciprocal, its zero result
 * for zero or underflowing lengths, operand order in cross products and differences, left-to-right
 * sums of three terms, and component's stores through references.
 */
#include <gtest/gtest.h>

#include "render/scene.h"

namespace kolu {
namespace {

// EXPECT_EQ on doubles: any difference in the last bit fails.
void expect_bits(vector v, double x, double y, double z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

TEST(Vector, UnityMultipliesByTheReciprocalOfTheLength) {
  // 3 * (1/5) is 0.6000000000000001; 3 / 5 would be exactly 0.6.
  expect_bits(unity(vecmake(3, 0, 4)), 3 * 0.2, 0, 4 * 0.2);
  EXPECT_NE(unity(vecmake(3, 0, 4)).x, 0.6);
}

TEST(Vector, UnityOfAZeroLengthVectorIsZero) {
  expect_bits(unity(vecmake(0, 0, 0)), 0, 0, 0);
  // Squares underflow to zero, so the computed length is zero too.
  expect_bits(unity(vecmake(1e-200, 1e-200, 1e-200)), 0, 0, 0);
}

TEST(Vector, OperandOrder) {
  expect_bits(vecprod(vecmake(1, 0, 0), vecmake(0, 1, 0)), 0, 0, 1);
  // Swapping the operands of the cross product flips its sign.
  expect_bits(vecprod(vecmake(0, 1, 0), vecmake(1, 0, 0)), 0, 0, -1);
  expect_bits(vecsub(vecmake(1, 2, 3), vecmake(1, 1, 1)), 0, 1, 2);
  expect_bits(scltimes(2, vecmake(1, 2, 3)), 2, 4, 6);
  expect_bits(vecadd(vecmake(1, 2, 3), vecmake(0.5, -2, 4)), 1.5, 0, 7);
}

TEST(Vector, SumsOfThreeAreFormedLeftToRight) {
  // (1e16 + 1) + -1e16 loses the 1; a different grouping would keep it.
  EXPECT_EQ(sclprod(vecmake(1e16, 1, -1e16), vecmake(1, 1, 1)), 0.0);
  // 9 + 16 + 144 = 169, whose square root 13 is exact.
  EXPECT_EQ(vecabs(vecmake(3, 4, 12)), 13.0);
  const vector u = unity(vecmake(1, 2, 3));
  EXPECT_NEAR(sclprod(u, u), 1.0, 1e-15);
  // -2 + 2 + 0: perpendicular vectors give exactly zero.
  EXPECT_EQ(sclprod(vecmake(1, 2, 0), vecmake(-2, 1, 5)), 0.0);
}

TEST(Vector, ComponentStoresThroughItsReferences) {
  double x = 0, y = 0, z = 0;
  component(x, y, z, vecmake(1, -2, 3));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, -2);
  EXPECT_EQ(z, 3);
}

}  // namespace
}  // namespace kolu

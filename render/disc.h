// The rows of a rasterised disc, shared by the span writer's disc filler and
// the soft-shadow estimator.
#pragma once

#include <stdint.h>

namespace kolu::disc {

// Bresenham's circle walk over one quadrant, from (0, r) to (r, 0), with the
// decision variable d = (x + 1)^2 + (y - 1)^2 - r^2 of the diagonal
// neighbour, steps to whichever neighbour lies nearest the circle; each row
// offset y is drawn with the half-width x that the walk has when it first
// reaches that row. That half-width has a closed form:
//
//   X(y) = min(A, B),  A = least x >= 0 with x^2 >= r^2 - y^2 - y,
//                      B = least x >= 0 with x(x + 1) >= r^2 - y^2
//
// (A where the walk moves mostly across, B where it moves mostly down), so
// rows that miss the grid need no walking at all: a disc costs the rows it
// draws, whatever its radius. I must hold r^2.

template <class I>
I least_root(I t) {  // least x >= 0 with x * x >= t
  if (t <= 0) return 0;
  I x = static_cast<I>(__builtin_sqrt(static_cast<double>(t)));
  while (x * x < t) ++x;
  while (x > 0 && (x - 1) * (x - 1) >= t) --x;
  return x;
}

template <class I>
I half_width(I r, I y) {
  const I s = r * r - y * y;
  const I a = least_root<I>(s - y);
  // B > A exactly when A(A + 1) < s. Otherwise B is A or A - 1, because
  // (A - 2)(A - 1) < (A - 1)^2 < s - y <= s.
  if (a * (a + 1) < s) return a;
  return a > 0 && (a - 1) * a >= s ? a - 1 : a;
}

// A coordinate pinned to [-1, side]: beyond the grid every value behaves
// alike. Only wide values need it; int ones reach the span's own clipping as
// they are.
template <class I>
int pin(I v, int side) {
  if constexpr (sizeof(I) > sizeof(int)) return v < -1 ? -1 : v > side ? side : static_cast<int>(v);
  return v;
}

template <class I>
I lesser(I a, I b) {
  return a < b ? a : b;
}
template <class I>
I greater(I a, I b) {
  return a < b ? b : a;
}

// Calls span(left, right, row) for the rows of the disc of radius r >= 0 about
// (cx, cy) that can meet a grid of side cells, in the walk's order: row offsets
// from r down to 0, for each the row above the centre, then the row below (at
// offset 0 the same row twice). Coordinates beyond the grid may come pinned
// to [-1, side]; the spans clip them.
template <class I, class Span>
void for_each_row(I cx, I cy, I r, int side, Span span) {
  // Both ranges are non-empty only when cy lies in the grid, and then both
  // start at 0, so together they form one range.
  const I m = side;
  const I above_lo = greater<I>(0, cy - m + 1), above_hi = lesser<I>(r, cy);
  const I below_lo = greater<I>(0, -cy), below_hi = lesser<I>(r, m - 1 - cy);
  I top = -1, bottom = 0;
  if (above_lo <= above_hi) top = above_hi, bottom = above_lo;
  if (below_lo <= below_hi) bottom = top < 0 ? below_lo : lesser(bottom, below_lo), top = greater(top, below_hi);
  for (I y = top; y >= bottom; --y) {
    const I x = half_width<I>(r, y);
    const int left = pin<I>(cx - x, side), right = pin<I>(cx + x, side);
    span(left, right, pin<I>(cy - y, side));
    span(left, right, pin<I>(cy + y, side));
  }
}

// The same rows, found by taking the walk step by step: cheaper than the
// closed form while the disc is small. Values stay far inside an int.
template <class Span>
void walk_rows(int cx, int cy, int r, Span span) {
  int x = 0, y = r, d = 2 * (1 - r), last_row = -1;
  while (y >= 0) {
    if (y != last_row) {
      last_row = y;
      span(cx - x, cx + x, cy - y);
      span(cx - x, cx + x, cy + y);
    }
    if (d < 0 && 2 * (d + y) - 1 <= 0) {  // across
      ++x;
      d += 2 * x + 1;
    } else if (d > 0 && 2 * (d - x) - 1 > 0) {  // down
      --y;
      d += 1 - 2 * y;
    } else {  // diagonal
      ++x;
      --y;
      d += 2 * (x - y) + 2;
    }
  }
}

// Calls span for the rows as above, with the cheapest method that is exact
// for the values given.
template <class Span>
void rows(int cx, int cy, int r, int side, Span span) {
  constexpr int walked = 40, small = 1 << 15, near = 1 << 29;
  const bool in_int = cx > -near && cx < near && cy > -near && cy < near && side < near;
  if (r <= walked && in_int)
    walk_rows(cx, cy, r, span);
  else if (r < small && in_int)
    for_each_row<int>(cx, cy, r, side, span);
  else
    for_each_row<int64_t>(cx, cy, r, side, span);
}

}  // namespace kolu::disc

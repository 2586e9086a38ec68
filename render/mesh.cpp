// The coverage mesh and its disc rasteriser. Both operations count the cells
// they change while writing, so the estimator never scans the grid.
#include "render/scene.h"

namespace kolu {

int** depth_buffer;

int h_line(int left, int right, int row, int mark) {
  if (row < 0 || row >= mesh) return 0;
  const int first = left < 0 ? 0 : left;
  const int last = right < mesh ? right : mesh - 1;
  int count = 0;
  for (int x = first; x <= last; ++x) {
    int& cell = depth_buffer[x][row];
    if (cell != mark) ++count;
    cell = mark;
  }
  return count;
}

namespace {

// A coordinate of the walk as h_line takes it: anything beyond the grid
// behaves the same, so wide values are pinned just outside it.
template <class I>
int pin(I v) {
  if constexpr (sizeof(I) > sizeof(int)) return v < -1 ? -1 : v > mesh ? mesh : static_cast<int>(v);
  return v;
}

// Bresenham's circle walk over one quadrant, from (0, r) to (r, 0). The
// decision variable d is the error of the diagonal neighbour,
// (x + 1)^2 + (y - 1)^2 - r^2. Each row offset is drawn once, with the
// half-width the walk has when it first reaches it. I is wide enough for
// every value of the walk.
template <class I>
int walk(int cx, int cy, int r, int mark) {
  I x = 0;
  I y = r;
  I d = 2 * (1 - I{r});
  I last_row = -1;
  int total = 0;
  while (y >= 0) {
    if (y != last_row) {
      last_row = y;
      const int left = pin<I>(cx - x), right = pin<I>(cx + x);
      total += h_line(left, right, pin<I>(cy - y), mark);
      total += h_line(left, right, pin<I>(cy + y), mark);
    }
    if (d < 0) {
      if (2 * (d + y) - 1 > 0) {
        ++x;
        --y;
        d += 2 * (x - y) + 2;
      } else {
        ++x;
        d += 2 * x + 1;
      }
    } else if (d > 0) {
      if (2 * (d - x) - 1 > 0) {
        --y;
        d += 1 - 2 * y;
      } else {
        ++x;
        --y;
        d += 2 * (x - y) + 2;
      }
    } else {
      ++x;
      --y;
      d += 2 * (x - y) + 2;
    }
  }
  return total;
}

}  // namespace

int circle(int cx, int cy, int r, int mark) {
  if (r < 0) return 0;
  constexpr int small = 1 << 14, near = 1 << 20;
  if (r < small && cx > -near && cx < near && cy > -near && cy < near) return walk<int>(cx, cy, r, mark);
  return walk<int64_t>(cx, cy, r, mark);
}

}  // namespace kolu

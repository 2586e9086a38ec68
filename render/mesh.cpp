// The coverage mesh and its disc rasteriser. Both operations count the cells
// they change while writing, so the estimator never scans the grid.
#include "render/disc.h"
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

int circle(int cx, int cy, int r, int mark) {
  if (r < 0) return 0;
  int total = 0;
  disc::rows(cx, cy, r, mesh, [&](int left, int right, int row) { total += h_line(left, right, row, mark); });
  return total;
}

}  // namespace kolu

// The coverage mesh with any arguments: h_line and circle on a grid of any
// side up to 64 with any contents. No store may land outside the grid (each
// column is its own allocation, so AddressSanitizer sees an overrun of any
// one of them), and every returned count must equal the number of cells that
// a comparison of the grid before and after finds changed to the mark.
//
// Radii are kept below 100000: the walk takes 2r + 1 steps, and larger radii
// only make each input slower without reaching other code.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "render/scene.h"

namespace {

constexpr int max_side = 64;
constexpr int max_radius = 99999;
constexpr int max_ops = 32;

[[noreturn]] void finding(const char* what, int op, int a, int b, int c, int mark, int got, int want) {
  fprintf(stderr, "%s: op %d (%d, %d, %d, mark %d) returned %d, cells say %d\n", what, op, a, b, c, mark, got, want);
  abort();
}

// A coordinate: mostly near the grid, sometimes anything at all.
int coordinate(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 3) == 0) return in.ConsumeIntegral<int>();
  return in.ConsumeIntegralInRange(-2 * max_side, 3 * max_side);
}

int radius(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 3) == 0) return in.ConsumeIntegralInRange(-max_radius, max_radius);
  return in.ConsumeIntegralInRange(-2, 2 * max_side);
}

int mark_of(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) return in.ConsumeIntegral<int>();
  return in.ConsumeIntegralInRange(-1, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int side = in.ConsumeIntegralInRange(0, max_side);

  std::vector<std::unique_ptr<int[]>> cells(side);
  std::unique_ptr<int*[]> columns(new int*[side > 0 ? side : 1]);
  for (int x = 0; x < side; ++x) {
    cells[x].reset(new int[side]);
    columns[x] = cells[x].get();
    for (int y = 0; y < side; ++y) columns[x][y] = in.ConsumeIntegralInRange(0, 2);
  }
  kolu::mesh = side;
  kolu::depth_buffer = columns.get();

  std::vector<int> before(static_cast<size_t>(side) * side);
  for (int op = 0; op < max_ops && in.remaining_bytes() > 0; ++op) {
    for (int x = 0; x < side; ++x) std::copy(columns[x], columns[x] + side, before.begin() + x * side);

    const bool is_circle = in.ConsumeBool();
    const int a = coordinate(in);
    const int b = coordinate(in);
    const int c = is_circle ? radius(in) : coordinate(in);
    const int mark = mark_of(in);
    // h_line(left = a, right = b, row = c); circle(cx = a, cy = b, r = c)
    const int got = is_circle ? kolu::circle(a, b, c, mark) : kolu::h_line(a, b, c, mark);

    int changed = 0;
    for (int x = 0; x < side; ++x) {
      for (int y = 0; y < side; ++y) {
        const int old = before[x * side + y], now = columns[x][y];
        if (now == old) continue;
        if (now != mark) finding("a cell got a value other than the mark", op, a, b, c, mark, got, changed);
        ++changed;
        const bool inside = is_circle ? c >= 0 && std::llabs(int64_t{x} - a) <= c && std::llabs(int64_t{y} - b) <= c
                                      : y == c && x >= a && x <= b;
        if (!inside) finding("a cell outside the shape changed", op, a, b, c, mark, got, changed);
      }
    }
    if (got != changed) finding("count differs from the changed cells", op, a, b, c, mark, got, changed);

    if (!is_circle && c >= 0 && c < side) {
      // The whole clipped span must hold the mark afterwards.
      for (int x = std::max(a, 0); x <= std::min(b, side - 1); ++x)
        if (columns[x][c] != mark) finding("a span cell was not written", op, a, b, c, mark, got, changed);
    }
    if (is_circle && c >= 0 && a >= 0 && a < side && b >= 0 && b < side && columns[a][b] != mark)
      finding("the centre of a disc was not written", op, a, b, c, mark, got, changed);
  }

  kolu::depth_buffer = nullptr;
  return 0;
}

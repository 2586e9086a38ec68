// The soft-shadow estimator: the light's disc is drawn on the coverage mesh,
// every sphere between the point and the light is projected onto it and
// drawn over it, and the share of light cells left uncovered is returned.
#include <stdint.h>

#include "render/disc.h"
#include "render/scene.h"
#include "runtime/runtime.h"

namespace kolu {

namespace {

// The estimate drawn on the grid itself: clear it, draw the light with 1,
// draw each obstacle with 0.
struct grid_cover {
  int start(int half) {
    for (int x = 0; x < mesh; ++x)
      for (int y = 0; y < mesh; ++y) depth_buffer[x][y] = 0;
    return circle(half, half, half, 1);
  }
  int cover(int cx, int cy, int r) { return circle(cx, cy, r, 0); }
  void finish() {}
};

// The number of 1 bits, without a loop or a popcount instruction (MIPS32r2
// has none): add neighbouring bits in pairs, the pairs in nibbles, the
// nibbles in bytes; the multiply then sums the four bytes into the top one.
// No field overflows: a byte counts at most 8, and the sum, at most 32, fits
// the top byte.
inline int bit_count(uint32_t v) {
  v = v - ((v >> 1) & 0x55555555u);  // each 2-bit field: its two bits' count
  v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
  v = (v + (v >> 4)) & 0x0f0f0f0fu;
  return static_cast<int>((v * 0x01010101u) >> 24);
}

// The same estimate on grids of up to 32 cells a side, worked on one bit per
// cell and one word per row, and stored into the grid once at the end. While
// it runs the grid would hold only 0 and 1, so a span's count is the number
// of 1 cells under it: the counts, the result and the final grid are those of
// the drawing span by span.
constexpr int max_mask_side = 32;

struct mask_cover {
  uint32_t row[max_mask_side];

  static uint32_t span_bits(int left, int right) {
    if (left < 0) left = 0;
    if (right >= mesh) right = mesh - 1;
    if (left > right) return 0;
    return (2u << right) - (1u << left);  // bits left..right; 2u << 31 wraps to 0
  }

  int start(int half) {
    for (int y = 0; y < mesh; ++y) row[y] = 0;
    int n = 0;
    disc::rows(half, half, half, mesh, [&](int left, int right, int y) {
      // Each row gets one span; only the centre row comes twice, alike.
      if (y < 0 || y >= mesh || row[y]) return;
      if (left < 0) left = 0;
      if (right >= mesh) right = mesh - 1;
      if (left > right) return;
      row[y] = span_bits(left, right);
      n += right - left + 1;
    });
    return n;
  }

  int cover(int cx, int cy, int r) {
    int covered = 0;
    disc::rows(cx, cy, r, mesh, [&](int left, int right, int y) {
      if (y < 0 || y >= mesh) return;
      const uint32_t hit = row[y] & span_bits(left, right);
      if (!hit) return;
      row[y] &= ~hit;
      covered += bit_count(hit);
    });
    return covered;
  }

  // The grid gets every cell once, two columns and four rows at a time (one
  // word of bits serves both columns); columns without a light cell (all of
  // them in an umbra) are plain zeros.
  static void zeros(int* column, int m) {
    int y = 0;
    for (; y + 4 <= m; y += 4) column[y] = column[y + 1] = column[y + 2] = column[y + 3] = 0;
    for (; y < m; ++y) column[y] = 0;
  }

  void finish() {
    const int m = mesh;
    uint32_t lit = 0;
    for (int y = 0; y < m; ++y) lit |= row[y];
    int x = 0;
    for (; x + 2 <= m; x += 2) {
      int* c0 = depth_buffer[x];
      int* c1 = depth_buffer[x + 1];
      if (!(lit >> x & 3u)) {
        zeros(c0, m);
        zeros(c1, m);
        continue;
      }
      int y = 0;
      for (; y + 4 <= m; y += 4) {
        const uint32_t w0 = row[y] >> x, w1 = row[y + 1] >> x, w2 = row[y + 2] >> x, w3 = row[y + 3] >> x;
        c0[y] = static_cast<int>(w0 & 1u);
        c1[y] = static_cast<int>(w0 >> 1 & 1u);
        c0[y + 1] = static_cast<int>(w1 & 1u);
        c1[y + 1] = static_cast<int>(w1 >> 1 & 1u);
        c0[y + 2] = static_cast<int>(w2 & 1u);
        c1[y + 2] = static_cast<int>(w2 >> 1 & 1u);
        c0[y + 3] = static_cast<int>(w3 & 1u);
        c1[y + 3] = static_cast<int>(w3 >> 1 & 1u);
      }
      for (; y < m; ++y) {
        c0[y] = static_cast<int>(row[y] >> x & 1u);
        c1[y] = static_cast<int>(row[y] >> (x + 1) & 1u);
      }
    }
    if (x < m)
      for (int y = 0; y < m; ++y) depth_buffer[x][y] = static_cast<int>(row[y] >> x & 1u);
  }
};

// One ray toward the light decides: 1 when it meets nothing or the light's
// own sphere, else 0.
double single_ray(vector P, vector L, const light& l, int obj) {
  int hit;
  double t;
  if (!intsct(hit, t, P, unity(L), obj)) return 1.0;
  return is_body(l, hit) ? 1.0 : 0.0;
}

// The projection. Everything is seen from P on one picture plane, the plane
// perpendicular to the light's direction L at unit distance from P. M = -L
// points from the light toward P; U and V span the plane, and with M they
// make an orthonormal frame. The grid's first index (x) runs along U, its
// second (y) along V, and the grid's middle, coordinate mesh / 2 on both
// axes, is where the line from P to the light's centre pierces the plane.
//
// A point X, with D = X - P, lies
//
//   t = L.D = -(M.D)       along the light's direction (its depth), and
//   E = D - tL = D + tM    across it.
//
// The line from P through X meets the plane at the offset E / t from the
// middle (similar triangles: scale depth t down to depth 1), so with k grid
// cells per unit of offset on the plane, X lands at the grid coordinates
//
//   x = k (E.U) / t + mesh/2,   y = k (E.V) / t + mesh/2,
//
// computed as s (E.U) + mesh/2 with s = k / t, the cells per scene unit at
// depth t. INTEGER truncates toward zero, not down: cell c >= 0 holds the
// coordinates c to c + 1, and a negative coordinate moves up to a cell
// toward the grid (-0.5 lands in cell 0).
//
// The light's disc. A distant light of angular radius a (cone_cosine =
// cos a) covers on the plane a disc of radius tau = tan a, and
// tan^2 a = 1 / cos^2 a - 1. A point light of body radius R at distance dist
// gets tau = R / dist, its body's radius as at the depth of its centre (a
// little under tan(asin(R / dist)), the tangent of the half-angle that the
// body subtends). The scale k = mesh / (2 tau) turns that disc into the one
// start() draws: radius mesh / 2 cells about the middle's cell, mesh / 2.
//
// A sphere's disc. A sphere of radius rad whose centre lies at depth t is
// drawn as the disc of radius s rad = k rad / t about its centre's image:
// its radius scaled as a disc facing the light at depth t would be. The true
// outline, where the cone from P tangent to the sphere cuts the plane, is an
// ellipse that this disc matches only for a small sphere straight toward the
// light; the shadows are made of this disc, so it stays. A sphere whose
// centre stands level with P or behind it (t <= 0), or beyond a point light
// (t > dist), is left out, even where its side reaches across.
//
// The frame. U = H x M made unit, with H the vertical (0, 0, 1), is
// horizontal; V = M x U completes the frame. H x M vanishes for a light
// straight overhead, which takes H = (0, 1, 0) instead. (A light straight
// below, L = (0, 0, -1), still gets a zero frame, U = V = 0, and draws every
// sphere about the middle; the built-in light shines from above.)
template <class Cover>
double estimate(vector P, const light& l, int obj, vector L, Cover& grid) {
  const vector toward = L;  // as the single ray of a one-cell grid takes it
  const int half = mesh / 2;
  const int N = grid.start(half);
  int remaining = N;

  double tau;
  double dist = 0;  // to a point light
  if (is_distant(l)) {
    const double q = 1 / cone_cosine(l);  // 1 / cos a
    tau = sqrt(q * q - 1);                // tan a
  } else {
    dist = vecabs(L);
    tau = body_radius(l) / dist;
    L = unity(L);
  }

  const vector H = (L.x == 0.0 && L.y == 0.0 && L.z == 1.0) ? vecmake(0, 1, 0) : vecmake(0, 0, 1);
  const vector M = scltimes(-1.0, L);
  const vector U = unity(vecprod(H, M));
  const vector V = unity(vecprod(M, U));
  const double k = mesh / (2 * tau);  // grid cells per unit of offset on the plane
  if (!(tau > 0) || !(k < __builtin_inf())) {
    // A light of no size (or of no meaningful size) has no penumbra: one ray
    // decides, and a blocked light leaves no light cell.
    if (single_ray(P, toward, l, obj) == 0.0) remaining -= grid.cover(half, half, mesh);
    grid.finish();
    return static_cast<double>(remaining) / static_cast<double>(N);
  }

  for (int i = 0; remaining > 0 && i < nsph; ++i) {
    if (i == obj || is_body(l, i)) continue;
    const vector D = vecsub(sph[i].center, P);
    const double t = -sclprod(M, D);  // depth along the light's direction
    if (t <= 0) continue;
    if (!is_distant(l) && t > dist) continue;
    const vector E = vecadd(D, scltimes(t, M));  // across it
    const double s = k / t;  // grid cells per scene unit at depth t
    const int cx = INTEGER(s * sclprod(E, U) + mesh * 0.5);
    const int cy = INTEGER(s * sclprod(E, V) + mesh * 0.5);
    const int r = INTEGER(s * sph[i].radius);
    if (r == 0) continue;
    if (int64_t{cx} + r < 0 || int64_t{cx} - r >= mesh || int64_t{cy} + r < 0 || int64_t{cy} - r >= mesh) continue;
    remaining -= grid.cover(cx, cy, r);
  }
  grid.finish();
  return static_cast<double>(remaining) / static_cast<double>(N);
}

}  // namespace

double shadowing_on_grid(vector P, const light& l, int obj, bool bits) {
  const vector L = is_distant(l) ? l.pos : vecsub(l.pos, P);
  if (mesh <= 0) return 1.0;
  if (mesh == 1) return single_ray(P, L, l, obj);
  if (bits && mesh <= max_mask_side) {
    mask_cover grid;
    return estimate(P, l, obj, L, grid);
  }
  grid_cover grid;
  return estimate(P, l, obj, L, grid);
}

double shadowing(vector P, const light& l, int obj) { return shadowing_on_grid(P, l, obj, true); }

}  // namespace kolu

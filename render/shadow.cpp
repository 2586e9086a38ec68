// The soft-shadow estimator: the light's disc is drawn on the coverage mesh,
// every sphere between the point and the light is projected onto it and
// drawn over it, and the share of light cells left uncovered is returned.
#include "render/scene.h"
#include "runtime/runtime.h"

namespace kolu {

double shadowing(vector P, const light& l, int obj) {
  vector L = l.kind < 0 ? l.pos : vecsub(l.pos, P);
  if (mesh <= 0) return 1.0;
  if (mesh == 1) {
    int hit;
    double t;
    if (!intsct(hit, t, P, unity(L), obj)) return 1.0;
    return hit == l.kind ? 1.0 : 0.0;
  }

  for (int x = 0; x < mesh; ++x)
    for (int y = 0; y < mesh; ++y) depth_buffer[x][y] = 0;
  const int half = mesh / 2;
  const int N = circle(half, half, half, 1);
  int remaining = N;

  double tau;
  double dist = 0;
  if (l.kind < 0) {
    const double q = 1 / l.cosr;
    tau = sqrt(q * q - 1);
  } else {
    dist = vecabs(L);
    tau = l.cosr / dist;
    L = unity(L);
  }

  const vector H = (L.x == 0.0 && L.y == 0.0 && L.z == 1.0) ? vecmake(0, 1, 0) : vecmake(0, 0, 1);
  const vector M = scltimes(-1.0, L);
  const vector U = unity(vecprod(H, M));
  const vector V = unity(vecprod(M, U));
  const double k = mesh / (2 * tau);

  for (int i = 0; remaining > 0 && i < nsph; ++i) {
    if (i == obj || i == l.kind) continue;
    const vector D = vecsub(sph[i].center, P);
    const double t = -sclprod(M, D);
    if (t <= 0) continue;
    if (l.kind >= 0 && t > dist) continue;
    const vector E = vecadd(D, scltimes(t, M));
    const double s = k / t;
    const int cx = INTEGER(s * sclprod(E, U) + mesh * 0.5);
    const int cy = INTEGER(s * sclprod(E, V) + mesh * 0.5);
    const int r = INTEGER(s * sph[i].radius);
    if (r == 0) continue;
    if (int64_t{cx} + r < 0 || int64_t{cx} - r >= mesh || int64_t{cy} + r < 0 || int64_t{cy} - r >= mesh) continue;
    remaining -= circle(cx, cy, r, 0);
  }
  return static_cast<double>(remaining) / static_cast<double>(N);
}

}  // namespace kolu

// One ray to one colour: sky and distant lights on a miss; on a hit the
// checkered ground or a sphere, its mirror reflection, local shading and fog.
#include "render/scene.h"
#include "runtime/runtime.h"

namespace kolu {

vector trace(ray r) {
  if (r.depth > max) return vecmake(0, 0, 0);

  int obj;
  double t;
  if (!intsct(obj, t, r.origin, r.dir, r.exclude)) {
    vector colour = sky;
    for (int i = 0; i < nlit; ++i) {
      const light& l = lit[i];
      if (is_distant(l) && sclprod(l.pos, r.dir) - cone_cosine(l) > 0)
        colour = vecadd(colour, scltimes(1 - dift, l.color));
    }
    return colour;
  }

  const vector P = vecadd(r.origin, scltimes(t, r.dir));
  vector N;
  int index;
  if (obj < 0) {
    N = vecmake(0, 0, 1);
    if (chkr <= 0) {
      index = gnd1;
    } else {
      const int k = INTEGER(P.x / chkr) + INTEGER(P.y / chkr);
      index = (k & 1) ? gnd2 : gnd1;
    }
  } else {
    N = unity(vecsub(P, sph[obj].center));
    index = sph[obj].attr;
  }
  const attribute& a = atr[index];

  vector reflected = vecmake(0, 0, 0);
  if (a.refl > 0.001) {
    const double s = sclprod(r.dir, N);
    const vector R = vecsub(r.dir, scltimes(2 * s, N));
    reflected = trace({P, R, obj, r.depth + 1});
  }

  // Shading comes after the reflected ray is finished: the shadow estimator
  // has a single scratch grid.
  const vector local = rendering(P, r.dir, N, a, obj);

  const double e = t * -alpha;
  const double m = e < -700 ? 0.0 : exp(e);
  const double f = dift * (1 - m);
  return {m * (a.refl * reflected.x + local.x) + f * sky.x, m * (a.refl * reflected.y + local.y) + f * sky.y,
          m * (a.refl * reflected.z + local.z) + f * sky.z};
}

}  // namespace kolu

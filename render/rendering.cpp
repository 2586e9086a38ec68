// Local shading: ambient, plus a Lambert term and a white half-vector
// highlight for every light that faces the point, scaled by its visible share.
#include "render/scene.h"
#include "runtime/runtime.h"

namespace kolu {

vector rendering(vector P, vector d, vector N, const attribute& a, int obj) {
  vector colour = {amb * a.color.x, amb * a.color.y, amb * a.color.z};
  for (int i = 0; i < nlit; ++i) {
    const light& l = lit[i];
    vector L;
    if (is_distant(l)) {
      L = l.pos;
    } else {
      L = unity(vecsub(l.pos, P));
      // The light's body is lit from inside: from the light out through P.
      if (is_body(l, obj)) L = scltimes(-1, L);
    }
    const double c = sclprod(N, L);
    if (c <= 0) continue;
    const double S = is_body(l, obj) ? 1.0 : shadowing(P, l, obj);
    const vector H = unity(vecsub(L, d));
    const double w = c * (1 - a.refl);
    const double h = (a.refl * a.spec) * pow(sclprod(N, H), a.power);
    colour.x = colour.x + (S * l.color.x) * (w * a.color.x + h);
    colour.y = colour.y + (S * l.color.y) * (w * a.color.y + h);
    colour.z = colour.z + (S * l.color.z) * (w * a.color.z + h);
  }
  return colour;
}

}  // namespace kolu

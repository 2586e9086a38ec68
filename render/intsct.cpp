// Nearest surface along a ray: the ground plane z = 0, then the spheres in
// table order. A later sphere at the same distance wins.
#include "render/scene.h"
#include "runtime/runtime.h"

namespace kolu {

int INTEGER(double v) {
  // Truncation toward zero; values outside the int range saturate and NaN
  // gives 0, where a plain conversion would be undefined.
  if (v != v) return 0;
  if (v >= 2147483648.0) return 2147483647;
  if (v <= -2147483649.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

int intsct(int& obj, double& t, vector origin, vector dir, int exclude) {
  bool found = false;
  if (dir.z < 0 && exclude != obj_ground) {
    const double tg = -origin.z / dir.z;
    if (tg > 0) {
      obj = obj_ground;
      t = tg;
      found = true;
    }
  }
  for (int i = 0; i < nsph; ++i) {
    if (i == exclude) continue;
    const vector v = vecsub(origin, sph[i].center);
    const double b = sclprod(v, dir);
    const double c = sclprod(v, v);
    const double r = sph[i].radius;
    const double disc = b * b - (c - r * r);
    if (disc < 0) continue;
    const double ts = -b - sqrt(disc);
    if (ts > 0 && (!found || ts <= t)) {
      obj = i;
      t = ts;
      found = true;
    }
  }
  return found ? 1 : 0;
}

}  // namespace kolu

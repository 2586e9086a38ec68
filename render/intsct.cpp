// Nearest surface along a ray: the ground plane z = 0, then the spheres in
// table order. A later sphere at the same distance wins.
#include "render/scene.h"
#include "runtime/runtime.h"

namespace kolu {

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

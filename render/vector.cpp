// Vector arithmetic. The order of every operation is fixed: the picture is
// made of exactly these roundings.
#include "render/scene.h"
#include "runtime/runtime.h"

namespace kolu {

double vecabs(vector v) { return sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void component(double& x, double& y, double& z, vector v) {
  x = v.x;
  y = v.y;
  z = v.z;
}

vector unity(vector v) {
  const double len = vecabs(v);
  // Multiplying by the reciprocal, not dividing each component, is part of
  // the result.
  const double k = len == 0 ? 0.0 : 1.0 / len;
  return {v.x * k, v.y * k, v.z * k};
}

}  // namespace kolu

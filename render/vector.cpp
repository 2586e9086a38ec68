// Vector arithmetic. The order of every operation is fixed: the picture is
// made of exactly these roundings.
#include "render/scene.h"
#include "runtime/runtime.h"

namespace kolu {

double vecabs(vector v) { return sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

double sclprod(vector a, vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void component(double& x, double& y, double& z, vector v) {
  x = v.x;
  y = v.y;
  z = v.z;
}

vector vecmake(double x, double y, double z) { return {x, y, z}; }

vector vecprod(vector a, vector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

vector vecsub(vector a, vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

vector vecadd(vector a, vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

vector scltimes(double s, vector v) { return {s * v.x, s * v.y, s * v.z}; }

vector unity(vector v) {
  const double len = vecabs(v);
  // Multiplying by the reciprocal, not dividing each component, is part of
  // the result.
  const double k = len == 0 ? 0.0 : 1.0 / len;
  return {v.x * k, v.y * k, v.z * k};
}

}  // namespace kolu

// The scene model shared by the driver, the tracing core and the soft
// shadows: vectors, rays, the scene tables and the run settings.
#pragma once

#include "display/device.h"

namespace kolu {

struct vector {
  double x, y, z;
};

struct ray {
  vector origin;
  vector dir;    // unit length
  int exclude;   // object the intersection search skips
  int depth;     // reflections so far
};

struct attribute {
  vector color;
  double refl;   // mirror reflection; 0.001 or less traces no reflected ray
  double spec;   // highlight coefficient
  double power;  // highlight exponent
};

struct sphere {
  int attr;  // index into atr
  vector center;
  double radius;
};

struct light {
  int kind;      // negative: distant light; else a point light inside sphere `kind`
  vector pos;    // distant: unit vector toward the light; point: position
  double cosr;   // distant: cosine of the angular radius; point: radius
  vector color;
};

// Object indices: 0 or more a sphere, -1 the ground plane, -2 no object.
constexpr int obj_ground = -1;
constexpr int obj_none = -2;

constexpr int max_spheres = 128;
constexpr int max_attributes = 128;
constexpr int max_lights = 32;

extern sphere sph[max_spheres];
extern attribute atr[max_attributes];
extern light lit[max_lights];
extern int nsph, nlit;

// Settings (Width and Height live with the device calls, which scale by them).
extern int bit, dither;
extern int x1, y1_, x2, y2;
extern int dx, dy;
extern int max;
extern int mesh;
extern vector eye, ww, uu, vv;
extern double du, dv, Aspect;
extern int gnd1, gnd2;
extern double chkr;
extern vector sky;
extern double amb, alpha, dift;

void read_data();

// ---- vector arithmetic ----
// Inline: these are the innermost operations of the renderer. The order of
// every operation is fixed; the picture is made of exactly these roundings.
double vecabs(vector v);
inline double sclprod(vector a, vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
void component(double& x, double& y, double& z, vector v);
inline vector vecmake(double x, double y, double z) { return {x, y, z}; }
inline vector vecprod(vector a, vector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline vector vecsub(vector a, vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vector vecadd(vector a, vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vector scltimes(double s, vector v) { return {s * v.x, s * v.y, s * v.z}; }
vector unity(vector v);

// ---- tracing ----
// Truncation toward zero; values outside the int range saturate and NaN
// gives 0, where a plain conversion would be undefined.
inline int INTEGER(double v) {
  if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int>(v);
  if (v != v) return 0;
  return v > 0 ? 2147483647 : -2147483647 - 1;
}
int intsct(int& obj, double& t, vector origin, vector dir, int exclude);
vector trace(ray r);
vector rendering(vector P, vector d, vector N, const attribute& a, int obj);

// ---- soft shadows ----
extern int** depth_buffer;
int h_line(int left, int right, int row, int mark);
int circle(int cx, int cy, int r, int mark);
double shadowing(vector P, const light& l, int obj);
// The same estimate, drawn span by span on the grid itself when bits is
// false; shadowing() works on bit rows where the grid is small enough.
double shadowing_on_grid(vector P, const light& l, int obj, bool bits);

// ---- the sweep ----
// Also starts the result signature (render/signature.h) and adds every
// traced colour to it.
void Ray_Trace();

}  // namespace kolu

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
  vector color;  // red, green, blue in x, y, z, 0 to 1 a channel
  double refl;   // mirror reflection; 0.001 or less traces no reflected ray
  double spec;   // highlight coefficient
  double power;  // highlight exponent
};

struct sphere {
  int attr;       // index into atr
  vector center;  // scene units
  double radius;  // scene units
};

// A light is one of two kinds, told apart by the sign of `kind`; `pos` and
// `cosr` change meaning with it. The helpers below name each meaning.
struct light {
  int kind;      // negative: a distant light; 0 or more: a point light, and the
                 // index into sph of its body, a sphere the light sits inside
  vector pos;    // distant: unit vector from the scene toward the light;
                 // point: the light's position (scene units)
  double cosr;   // distant: cosine of the angular radius of the light's disc;
                 // point: radius of the light's body (scene units)
  vector color;  // colour and strength, multiplied into what it lights
};

inline bool is_distant(const light& l) { return l.kind < 0; }

// A distant light's cone: the cosine of its angular radius. A ray inside
// the cone sees the light's disc in the sky; the cone's width sets the
// width of the penumbra.
inline double cone_cosine(const light& l) { return l.cosr; }

// A point light's body radius, in scene units: seen from a point, it sets
// the width of the penumbra.
inline double body_radius(const light& l) { return l.cosr; }

// Whether object obj is the light's own body, lit from inside and never a
// shadow on its own light. The test is made for distant lights too: one of
// kind -1 would take the ground (index -1) for its body, hence the built-in
// light's -2.
inline bool is_body(const light& l, int obj) { return l.kind == obj; }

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

// ---- the run settings ----
// Written once by read_data (Aspect by main, dv by Ray_Trace) and only read
// during the sweep. Width and Height, the image size in pixels, live with the
// device calls, which scale by them.

// Frame buffer, handed by main to init_frame_buffer. bit: bits per pixel
// (8 picks the 8-bit palette format, 3 or 4 the 4-bit one, anything else
// the 16-bit one). dither: the ordered dither level, 0 none, 1 to 4 dithers
// of 2, 4, 8 and 16 steps (other values count as 0).
extern int bit, dither;

// The window of the image that is traced, in pixels, both corners included;
// y counts from the top. (y1_: plain y1 is taken by the C maths library.)
extern int x1, y1_, x2, y2;

// One camera ray per block of dx by dy pixels: the sweep's steps, in pixels.
extern int dx, dy;

// The most mirror reflections a ray may follow, a count: a ray whose depth
// exceeds it is black.
extern int max;

// Side of the soft-shadow coverage grid, in cells. 1 means one hard-shadow
// ray per light, 0 or less no shadows at all.
extern int mesh;

// The camera, in scene units. eye: where it stands. ww: eye minus the
// target point, not unit; the camera looks along -ww, and its length is the
// distance to the target. uu and vv: unit vectors to the right and up on the
// screen, perpendicular to ww and to each other.
extern vector eye, ww, uu, vv;

// The screen window's half-width and half-height, in scene units, measured
// in the plane through the target point. du is read_data's; Ray_Trace sets
// dv from du, the image size and Aspect, so pixels keep their shape. Aspect,
// set by main from init_frame_buffer, is how much wider than tall a pixel
// shows on the display (1.5 on the 256 x 256 display).
extern double du, dv, Aspect;

// The ground's two checker squares, as indices into atr, and the squares'
// side in scene units (0 or less: a plain gnd1 ground).
extern int gnd1, gnd2;
extern double chkr;

// What a ray that meets nothing sees: a colour, 0 to 1 a channel.
extern vector sky;

// amb: the ambient coefficient, the share of its colour that a surface shows
// with no light on it. alpha: fog
// extinction per scene unit along the ray (0: no fog). dift: the share of
// the sky colour that full fog adds; the sky's light discs are dimmed by the
// same share.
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
// What trace needs before the first camera ray: dv set, the soft-shadow grid
// allocated (out of memory ends the run). end_sweep frees the grid.
void begin_sweep();
void end_sweep();

// The camera ray of the block whose top left pixel is (x, y), with
// fy = camera_fy(y): the screen point's coordinates along uu and vv.
inline double camera_fy(int y) { return (dv / Height) * (Height - (2 * y + 1)); }
inline ray camera_ray(int x, double fy) {
  const double fx = (du / Width) * (2 * x - (Width - 1));
  const vector a = scltimes(fx, uu);
  const vector b = scltimes(fy, vv);
  const vector s = vecadd(a, b);
  const vector q = vecsub(s, ww);
  return {eye, unity(q), obj_none, 0};
}

// Also starts the result signature (render/signature.h) and adds every
// traced colour to it.
void Ray_Trace();

}  // namespace kolu

// The built-in scene: ten matt spheres in a ring, a mirror dome, a checkered
// ground, a light-blue sky and one distant light of 4 degrees.
#include "render/scene.h"
#include "runtime/runtime.h"

namespace kolu {

sphere sph[max_spheres];
attribute atr[max_attributes];
light lit[max_lights];
int nsph, nlit;

int bit, dither;
int x1, y1_, x2, y2;
int dx, dy;
int max;
int mesh;
vector eye, ww, uu, vv;
double du, dv, Aspect;
int gnd1, gnd2;
double chkr;
vector sky;
double amb, alpha, dift;

namespace {

// A distant light (kind negative) toward pos, whose disc is degrees in
// angular radius.
void add_distant_light(int kind, vector pos, double degrees, vector color) {
  light& l = lit[nlit++];
  l.kind = kind;
  l.pos = unity(pos);
  // 3.14159265358979 / 180: a few units in the last place below pi / 180.
  l.cosr = cos(degrees * 0.017453292519943278);
  l.color = color;
}

void set_attribute(int i, double r, double g, double b, double refl, double spec, double power) {
  atr[i] = {vecmake(r, g, b), refl, spec, power};
}

void add_sphere(int attr, double x, double y, double z, double radius) {
  sph[nsph++] = {attr, vecmake(x, y, z), radius};
}

}  // namespace

void read_data() {
  nsph = 0;
  nlit = 0;
  bit = 16;
  Width = 256;
  Height = 256;
  dither = 0;
  x1 = 0;
  y1_ = 0;
  x2 = 255;
  y2 = 255;
  dx = 3;
  dy = 3;
  max = 3;
  mesh = 20;

  // The camera looks from eye at target. The up hint need not be
  // perpendicular to the line of sight: vv comes out as its part that is,
  // made unit (ww x (hint x ww) is a positive multiple of it).
  eye = vecmake(-50, -100, 260);
  const vector target = vecmake(-30, 0, 40);
  const vector up_hint = vecmake(2, 5, 0);
  du = 200;
  ww = vecsub(eye, target);
  uu = unity(vecprod(up_hint, ww));
  vv = unity(vecprod(ww, uu));

  add_distant_light(-2, vecmake(3, -3, 2), 4, vecmake(1, 1, 1));

  set_attribute(1, 0.484, 1.0, 0.484, 0, 0, 0);
  set_attribute(2, 0.774, 1.0, 0.484, 0, 0, 0);
  set_attribute(3, 1.0, 0.903, 0.484, 0, 0, 0);
  set_attribute(4, 1.0, 0.613, 0.484, 0, 0, 0);
  set_attribute(5, 1.0, 0.484, 0.677, 0, 0, 0);
  set_attribute(6, 1.0, 0.484, 1.0, 0, 0, 0);
  set_attribute(7, 0.71, 0.484, 1.0, 0, 0, 0);
  set_attribute(8, 0.484, 0.581, 1.0, 0, 0, 0);
  set_attribute(9, 0.484, 0.871, 1.0, 0, 0, 0);
  set_attribute(10, 0.484, 1.0, 0.806, 0, 0, 0);
  set_attribute(11, 0, 0.6, 0, 0, 0, 0);
  set_attribute(12, 0.6, 0.6, 0.6, 0, 0, 0);
  set_attribute(13, 0, 0, 0, 1, 1, 2);

  add_sphere(1, 100, 0, 50, 32);
  add_sphere(2, 80.92, 58.75, 50, 32);
  add_sphere(3, 30.96, 95.09, 50, 32);
  add_sphere(4, -30.81, 95.14, 50, 32);
  add_sphere(5, -80.83, 58.88, 50, 32);
  add_sphere(6, -100, 0.16, 50, 32);
  add_sphere(7, -81.01, -58.62, 50, 32);
  add_sphere(8, -31.11, -95.04, 50, 32);
  add_sphere(9, 30.66, -95.18, 50, 32);
  add_sphere(10, 80.73, -59.01, 50, 32);
  add_sphere(13, 0, 0, -240, 250);

  gnd1 = 11;
  gnd2 = 12;
  chkr = 70;
  sky = vecmake(0.6, 0.9, 1.0);
  amb = 0.5;
  alpha = 0;
  dift = 0;
}

}  // namespace kolu

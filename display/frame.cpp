// Frame-buffer set-up and tear-down, screen modes and palettes.
#include "display/frame.h"

#include <stdint.h>

#include "display/device.h"
#include "runtime/runtime.h"

namespace kolu {

int frame_type = -1;
int f_width, f_height;
int d_width, d_height;
int dme, dmw, dmh;
int dm[4][4];
int ssiz0;

const int dme0[5] = {1, 2, 4, 8, 16};
const int dmw0[5] = {1, 2, 2, 4, 4};
const int dmh0[5] = {1, 2, 2, 2, 4};
const int dm0[5][4][4] = {
    {{0}},
    {{0, 1}, {1, 0}},
    {{0, 2}, {3, 1}},
    {{0, 1, 4, 5}, {6, 7, 2, 3}},
    {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}},
};

const unsigned short pal4[16] = {0x0000, 0x003E, 0x07C0, 0x07FE, 0xF800, 0xF83E, 0xFFC0, 0xFFFE,
                                 0x0000, 0x003E, 0x07C0, 0x07FE, 0xF800, 0xF83E, 0xFFC0, 0xFFFE};

// Screen mode numbers by variant * 12 + colour code * 3 + size code.
const signed char scrtbl[24] = {3, 1, -1, 7, 5, -1, 11, 9, -1, 15, 13, -1,
                                2, 0, -1, 6, 4, 16, 10, 8, -1, 14, 12, -1};

int inerr() {
  errno_ = 0;
  return -1;
}

namespace {

// The display a frame of width x height pixels in a format goes to: its
// size in pixels, the mode flags it adds to frame_type, and its aspect.
struct display_choice {
  int width, height, flags;
  double aspect;
};

display_choice choose_display(int width, int height, int format) {
  display_choice d;
  double base;
  if (format == 2 && width > 512) {
    d = {768, 512, 0x200, 0};
    base = 1.0;
  } else if (width <= 256 && height <= 256) {
    d = {256, 256, 0x100, 0};
    base = 1.5;
  } else {
    d = {512, 512, 0, 0};
    base = 1.5;
  }
  // The products are formed in 64 bits: a frame side near the int limit
  // would overflow 32. Every product is exact either way, so the sizes that
  // fit 32 bits give the same aspect as before.
  d.aspect = static_cast<double>(int64_t{d.width} * height) / static_cast<double>(int64_t{d.height} * width) * base;
  return d;
}

int format_of(int bits) { return (bits == 3 || bits == 4) ? 2 : bits == 8 ? 1 : 0; }

}  // namespace

double frame_aspect(int width, int height, int bits) {
  if (width < 1 || height < 1) width = height = 512;
  return choose_display(width, height, format_of(bits)).aspect;
}

double init_frame_buffer(int width, int height, int bits, int dither, int clear) {
  if (frame_type != -1) return inerr();

  const int format = format_of(bits);
  const int level = static_cast<unsigned>(dither) < 5u ? dither : 0;
  frame_type = format * 16 + level;
  dme = dme0[level];
  dmw = dmw0[level];
  dmh = dmh0[level];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) dm[r][c] = dm0[level][r][c];

  if (width < 1 || height < 1) width = height = 512;
  f_width = width;
  f_height = height;

  const display_choice d = choose_display(width, height, format);
  d_width = d.width;
  d_height = d.height;
  frame_type |= d.flags;
  const double aspect = d.aspect;

  const int size = (frame_type & 0x200) ? 2 : (frame_type & 0x100) ? 0 : 1;
  const int colour = (frame_type & 0x200) ? 0 : 3 - format;
  screen(size, colour, 1);

  init_palet();
  G_CLR_ON();
  if (clear != 0) clear_frame_buffer();
  return aspect;
}

int clear_frame_buffer() {
  if (frame_type == -1) return inerr();
  WIPE();
  return 0;
}

int term_frame_buffer(int restore) {
  if (frame_type == -1) return inerr();
  if (restore != 0) {
    clear_frame_buffer();
    screen(2, 0, 1);
  }
  frame_type = -1;
  return 0;
}

int screen_mode(int size, int colour, int variant) {
  variant &= 1;
  // Colours below -8 point before the table whatever the size and variant;
  // pinning them there keeps colour * 3 from overflowing.
  if (colour > 4) colour = 4;
  if (colour < -8) colour = -8;
  // Codes that point outside the table select no mode (-1).
  const auto entry = [](int i) -> int { return (i >= 0 && i < 24) ? scrtbl[i] : -1; };
  int mode;
  if (size == screen_keep_size) {
    mode = entry(variant * 12 + colour * 3 + ssiz0) | 0x100;
  } else {
    size &= 3;
    mode = entry(variant * 12 + colour * 3 + size);
    ssiz0 = size;
  }
  return static_cast<signed char>(mode);  // the mode is a byte, sign-extended
}

void screen(int size, int colour, int variant) { CRTMOD(screen_mode(size, colour, variant)); }

void init_palet() {
  switch ((frame_type >> 4) & 15) {
    case 0:
      init_palet_16();
      break;
    case 1:
      init_palet_8();
      break;
    case 2:
      init_palet_4();
      break;
    default:
      break;
  }
}

void init_palet_16() {
  for (int i = 0; i < 65536; ++i) GPALET(i, i);
}

int palet_8_color(int index) {
  const auto five = [](int level, int top) {
    const int v = 32 * level / top;
    return v < 31 ? v : 31;
  };
  return five(index >> 5 & 7, 7) * 2048 + five(index >> 2 & 7, 7) * 64 + five(index & 3, 3) * 2;
}

void init_palet_8() {
  for (int g = 0; g < 8; ++g)
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 4; ++b) GPALET(g * 32 + r * 4 + b, palet_8_color(g * 32 + r * 4 + b));
}

void init_palet_4() {
  for (int i = 0; i < 16; ++i) GPALET(i, pal4[i]);
}

}  // namespace kolu

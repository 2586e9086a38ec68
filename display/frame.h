// The frame-buffer layer: pixel formats, display sizes, screen modes,
// palettes, and the box fill that maps, clips, quantises and dithers.
#pragma once

namespace kolu {

// Mode word: bits 0-3 dither level, 4-7 pixel format (0 16-bit, 1 8-bit,
// 2 4-bit), 0x100 a 256 x 256 display, 0x200 a 768 x 512 one. -1: not set up.
extern int frame_type;
extern int f_width, f_height;
// The display size in pixels; C linkage, so that a machine can read it by
// its plain name.
extern "C" int d_width, d_height;
extern int dme, dmw, dmh;
extern int dm[4][4];
extern int ssiz0;

extern const int dme0[5], dmw0[5], dmh0[5];
extern const int dm0[5][4][4];
extern const unsigned short pal4[16];
extern const signed char scrtbl[24];

// The size code that makes screen() reuse the last selected size.
constexpr int screen_keep_size = 0x4E415349;

double init_frame_buffer(int width, int height, int bits, int dither, int clear);
// The aspect init_frame_buffer returns for the same frame, without opening it.
double frame_aspect(int width, int height, int bits);
int clear_frame_buffer();
int term_frame_buffer(int restore);
void screen(int size, int colour, int variant);
// The mode number screen() hands to CRTMOD; records the size code as screen() does.
int screen_mode(int size, int colour, int variant);
// The 16-bit colour that the 8-bit palette holds at index.
int palet_8_color(int index);
void init_palet();
void init_palet_16();
void init_palet_8();
void init_palet_4();
int inerr();

int box_fill(int x1, int y1, int x2, int y2, int red, int green, int blue);
int put_pixel(int x, int y, int red, int green, int blue);

}  // namespace kolu

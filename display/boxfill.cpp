// Box fill: frame coordinates to display pixels, 8-bit channels to the pixel
// format, with an optional ordered dither anchored at display pixel (0, 0).
#include "display/device.h"
#include "display/frame.h"

namespace kolu {

namespace {

struct channel_format {
  int max;   // largest field value
  int unit;  // the value 1 placed in the field
};

// green, red, blue per pixel format
constexpr channel_format formats[3][3] = {
    {{31, 2048}, {31, 64}, {31, 2}},
    {{7, 32}, {7, 4}, {3, 1}},
    {{1, 4}, {1, 2}, {1, 1}},
};

// The display pixels first..last that frame pixels a..b cover, clipped to
// the display (d pixels for f frame pixels). Coordinates far outside any
// frame take 64 bits, so that no product can overflow.
template <class I>
inline void clip_span(I lo, I hi, int d, int& first, int& last) {
  first = lo < 0 ? 0 : lo > d ? d : static_cast<int>(lo);
  last = hi > d - 1 ? d - 1 : hi < -1 ? -1 : static_cast<int>(hi);
}

inline void to_display(int a, int b, int d, int f, int& first, int& last) {
  constexpr int near = 1 << 20;
  if (a > -near && a < near && b > -near && b < near)
    clip_span<int>(a * d / f, (b + 1) * d / f - 1, d, first, last);
  else
    clip_span<int64_t>(int64_t{a} * d / f, (int64_t{b} + 1) * d / f - 1, d, first, last);
}

}  // namespace

int box_fill(int x1, int y1, int x2, int y2, int red, int green, int blue) {
  if (frame_type == -1) return inerr();

  int left, right, top, bottom;
  to_display(x1, x2, d_width, f_width, left, right);
  to_display(y1, y2, d_height, f_height, top, bottom);
  if (bottom < top || right < left) return 0;

  const channel_format* fmt = formats[((frame_type >> 4) & 15) % 3];
  const int value[3] = {green, red, blue};
  int base = 0;
  int rest[3];
  for (int i = 0; i < 3; ++i) {
    // Channels are limited to 0..255; below 0 is as dark as it gets.
    const int c = value[i] < 0 ? 0 : value[i] > 255 ? 255 : value[i];
    const int levels = fmt[i].max * dme + 1;
    int q = c * levels / 255;
    if (q >= levels) q = levels - 1;
    base += q / dme * fmt[i].unit;
    rest[i] = q % dme;
  }

  if ((frame_type & 15) == 0) {
    const fill_block b = {static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                          static_cast<int16_t>(bottom), static_cast<uint16_t>(base)};
    FILL(&b);
    return 0;
  }
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const int t = dm[y % dmh][x % dmw];
      int step = 0;
      for (int i = 0; i < 3; ++i)
        if (t < rest[i]) step += fmt[i].unit;
      const pset_block b = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint16_t>(base + step)};
      PSET(&b);
    }
  }
  return 0;
}

int put_pixel(int x, int y, int red, int green, int blue) { return box_fill(x, y, x, y, red, green, blue); }

}  // namespace kolu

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

// Frame coordinate to display coordinate. Coordinates far outside any frame
// take the 64-bit path so that the product cannot overflow; results that
// matter lie within the display.
int to_display(int64_t v, int d, int f) {
  const int64_t q = (v > -(1 << 20) && v < (1 << 20)) ? static_cast<int>(v) * d / f : v * d / f;
  return q < -1 ? -1 : q > d ? d : static_cast<int>(q);
}

}  // namespace

int box_fill(int x1, int y1, int x2, int y2, int red, int green, int blue) {
  if (frame_type == -1) return inerr();

  int left = to_display(x1, d_width, f_width);
  if (left < 0) left = 0;
  int right = to_display(int64_t{x2} + 1, d_width, f_width) - 1;
  if (right > d_width - 1) right = d_width - 1;
  int top = to_display(y1, d_height, f_height);
  if (top < 0) top = 0;
  int bottom = to_display(int64_t{y2} + 1, d_height, f_height) - 1;
  if (bottom > d_height - 1) bottom = d_height - 1;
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

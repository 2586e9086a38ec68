// box_fill with any box and any channels, after any frame-buffer set-up (or
// none). No store may land outside bmap (a global, so AddressSanitizer's
// redzones around it catch an overrun); no arithmetic may overflow
// (UndefinedBehaviorSanitizer). Besides, the result must say whether the
// layer was set up, and every pixel value stored must fit its pixel format.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "display/device.h"
#include "display/frame.h"
#include "fuzz/null_port.h"

namespace {

constexpr int max_boxes = 4;

[[noreturn]] void finding(const char* what, int value) {
  fprintf(stderr, "%s (%d)\n", what, value);
  abort();
}

// Mostly values near the interesting range, sometimes anything at all.
int near_or_any(FuzzedDataProvider& in, int lo, int hi) {
  if (in.ConsumeIntegralInRange(0, 3) == 0) return in.ConsumeIntegral<int>();
  return in.ConsumeIntegralInRange(lo, hi);
}

// Whether a stored pixel value fits the pixel format: the 16-bit format
// keeps bit 0 clear, the 8-bit and 4-bit ones are palette indices.
bool fits(int format, unsigned value) {
  switch (format) {
    case 0: return (value & 1) == 0;
    case 1: return value <= 255;
    case 2: return value <= 7;
    default: return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  if (kolu::frame_type != -1) kolu::term_frame_buffer(0);

  kolu::Width = near_or_any(in, -2, 1100);
  kolu::Height = near_or_any(in, -2, 1100);
  const bool set_up = in.ConsumeIntegralInRange(0, 7) != 0;
  if (set_up) {
    const int width = near_or_any(in, -2, 1100);
    const int height = near_or_any(in, -2, 1100);
    const int bits = near_or_any(in, -1, 17);
    const int dither = near_or_any(in, -1, 6);
    kolu::init_frame_buffer(width, height, bits, dither, in.ConsumeBool());
  }
  const int format = (kolu::frame_type >> 4) & 15;
  const bool dithered = set_up && (kolu::frame_type & 15) != 0;

  static uint16_t before[64][64];
  for (int box = 0; box < max_boxes && in.remaining_bytes() > 0; ++box) {
    memcpy(before, kolu::bmap, sizeof before);
    const uint64_t progress_before = kolu::fuzz::progress_bytes;

    const int x1 = near_or_any(in, -300, 1300), y1 = near_or_any(in, -300, 1300);
    const int x2 = near_or_any(in, -300, 1300), y2 = near_or_any(in, -300, 1300);
    const int red = near_or_any(in, -300, 600), green = near_or_any(in, -300, 600);
    const int blue = near_or_any(in, -300, 600);
    const int rc = kolu::box_fill(x1, y1, x2, y2, red, green, blue);

    if (rc != (set_up ? 0 : -1)) finding("box_fill returned the wrong status", rc);
    const uint64_t calls = kolu::fuzz::progress_bytes - progress_before;
    if (!set_up && calls != 0) finding("drew before set-up", static_cast<int>(calls));
    if (set_up && !dithered && calls > 1) finding("more than one FILL without dithering", static_cast<int>(calls));
    for (int x = 0; x < 64; ++x)
      for (int y = 0; y < 64; ++y)
        if (kolu::bmap[x][y] != before[x][y] && !fits(format, kolu::bmap[x][y]))
          finding("a stored pixel value does not fit the pixel format", kolu::bmap[x][y]);
  }
  return 0;
}

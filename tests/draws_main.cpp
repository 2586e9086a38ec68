// kolu_draws REFERENCE.png: the built-in run with every drawing call
// recorded, checked call by call when the run ends. The frame test sees only
// what is left on the display, so a call that draws too much (and is painted
// over by the next block) or a colour that no block keeps passes it; here
// each call is checked on its own against two things the code does not
// compute:
//  - the sweep's blocks: one FILL per 3 x 3 block of the 256 x 256 image,
//    the rows of blocks from the top and the blocks of a row from the left,
//    each clipped at the display's last row and column;
//  - the reference frame: every pixel of a call's rectangle holds the call's
//    pixel value there (green, red and blue levels, bit 0 clear).
// The calls are caught on their way to the device as kolu_frame catches
// them (platform/host/draw_capture.h). The console goes to standard output as usual,
// mismatches to standard error. Status: 2 when the reference cannot be read
// (before the run), the run's own when it failed, else 1 on a mismatch.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <vector>

#include "display/device.h"
#include "platform/host/draw_capture.h"
#include "canvas/frame_png.h"
#include "render/run.h"

namespace {

// The built-in run's image, display and blocks, in pixels.
constexpr int side = 256;
constexpr int block = 3;
constexpr int blocks_per_row = (side + block - 1) / block;  // 86; the last block is clipped to one pixel

using draw = kolu::capture::Call;

frame::Image reference;

// The pixel value that the reference frame shows at (x, y), or nothing when
// its channels are not 5-bit levels as the frame writer spreads them.
std::optional<unsigned> value_at(const frame::Image& ref, int x, int y) {
  const frame::Rgb c = ref.pixels[static_cast<size_t>(y) * ref.width + x];
  const unsigned g = c.g >> 3, r = c.r >> 3, b = c.b >> 3;
  if (frame::level8(g) != c.g || frame::level8(r) != c.r || frame::level8(b) != c.b) return std::nullopt;
  return g * 2048 + r * 64 + b * 2;
}

int mismatches = 0;

// Counts a mismatch and prints the first few.
[[gnu::format(printf, 1, 2)]] void mismatch(const char* format, ...) {
  if (++mismatches > 20) return;
  std::va_list ap;
  va_start(ap, format);
  std::fprintf(stderr, "kolu_draws: ");
  std::vfprintf(stderr, format, ap);
  std::fprintf(stderr, "\n");
  va_end(ap);
}

void check_call(const frame::Image& ref, size_t k, const draw& d) {
  const int bx = static_cast<int>(k) % blocks_per_row, by = static_cast<int>(k) / blocks_per_row;
  const int x1 = bx * block, y1 = by * block;
  const int x2 = std::min(x1 + block - 1, side - 1), y2 = std::min(y1 + block - 1, side - 1);
  const kolu::fill_block& b = d.block;
  if (!d.fill || b.x1 != x1 || b.y1 != y1 || b.x2 != x2 || b.y2 != y2) {
    mismatch("call %zu: %s (%d, %d)-(%d, %d), expected FILL (%d, %d)-(%d, %d)", k, d.fill ? "FILL" : "PSET", b.x1, b.y1,
        b.x2, b.y2, x1, y1, x2, y2);
    return;
  }
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      const std::optional<unsigned> want = value_at(ref, x, y);
      if (want != b.color) {
        mismatch("call %zu: value 0x%04x where the reference frame has 0x%04x at (%d, %d)", k, b.color, want.value_or(0u),
            x, y);
        return;
      }
    }
}

// The number of mismatches.
int check(const std::vector<draw>& calls) {
  const size_t want = static_cast<size_t>(blocks_per_row) * blocks_per_row;
  if (calls.size() != want) mismatch("%zu drawing calls, expected %zu", calls.size(), want);
  for (size_t k = 0; k < calls.size() && k < want; ++k) check_call(reference, k, calls[k]);
  if (mismatches > 0) std::fprintf(stderr, "kolu_draws: %d mismatches\n", mismatches);
  return mismatches;
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kolu_draws REFERENCE.png\n");
    return 2;
  }
  const std::optional<frame::Image> ref = frame::read_png(argv[1]);
  if (!ref || ref->width != side || ref->height != side) {
    std::fprintf(stderr, "kolu_draws: %s: not a readable %d x %d PNG\n", argv[1], side, side);
    return 2;
  }
  reference = *ref;
  kolu::capture::at_end([](const std::vector<draw>& calls, int status) {
    return status == 0 && check(calls) > 0 ? 1 : status;
  });
  return kolu::main(argc, argv, envp);
}

// The image sweep: one camera ray per block of dx by dy pixels, row by row
// from the top, each block's colour handed to the frame-buffer layer.
#include <stdint.h>

#include "display/frame.h"
#include "render/scene.h"
#include "render/signature.h"
#include "runtime/runtime.h"

namespace kolu {

namespace {

// Both messages of a failed allocation, then the failure code.
[[noreturn]] void out_of_memory(int bytes) {
  printf("error %d:\n", errno_);
  eprintf("can't get memory: %d byte\n", bytes);
  exit(1);
}

// count elements of size bytes each, saturated to the int range.
int request_bytes(int count, unsigned size) {
  const int64_t bytes = int64_t{count} * size;
  return bytes > 2147483647 ? 2147483647 : static_cast<int>(bytes);
}

// Inlined into Ray_Trace, whose instruction count they must not change.
[[gnu::always_inline]] inline void start_sweep() {
  if (mesh >= 2) {
    // The pointer array holds pointers, whatever their size on this machine.
    // A grid too large to even count in bytes cannot fit the arena either.
    const int row_bytes = request_bytes(mesh, sizeof(int*));
    depth_buffer = static_cast<int**>(malloc(row_bytes));
    if (!depth_buffer) out_of_memory(row_bytes);
    const int cell_bytes = request_bytes(mesh, sizeof(int));
    for (int i = 0; i < mesh; ++i) {
      depth_buffer[i] = static_cast<int*>(malloc(cell_bytes));
      if (!depth_buffer[i]) out_of_memory(cell_bytes);
    }
  }

  dv = (du * Height) / (Width * Aspect);
}

[[gnu::always_inline]] inline void finish_sweep() {
  if (mesh >= 2) {
    for (int i = 0; i < mesh; ++i) free(depth_buffer[i]);
    free(depth_buffer);
  }
}

}  // namespace

void begin_sweep() { start_sweep(); }

void end_sweep() { finish_sweep(); }

void Ray_Trace() {
  start_sweep();

  // The signature starts here and takes every traced colour; a local, so
  // that it stays in a register through the walk.
  uint32_t signature = signature_basis;
  for (int y = y1_; y <= y2; y += dy) {
    const double fy = camera_fy(y);
    for (int x = x1; x <= x2; x += dx) {
      const vector colour = trace(camera_ray(x, fy));
      signature = sign_colour(signature, colour);
      box_fill(x, y, x + dx - 1, y + dy - 1, INTEGER(colour.x * 256), INTEGER(colour.y * 256), INTEGER(colour.z * 256));
    }
  }
  kolu_signature = signature;

  finish_sweep();
}

}  // namespace kolu

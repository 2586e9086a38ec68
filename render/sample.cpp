/*
 * Traces every sample_step-th camera ray between begin_sweep and end_sweep, then folds their
 * colours, in trace order, into a signature from signature_basis.
 */
#include "render/sample.h"

#include "render/signature.h"

namespace kolu {

int trace_sample(vector* colours, void (*after_ray)(int traced)) {
  begin_sweep();
  // Both window corners count: (255 - 0) / 3 + 1 = 86 columns, 7396 rays.
  const int columns = (x2 - x1) / dx + 1, rays = ((y2 - y1_) / dy + 1) * columns;
  int count = 0;
  // The sample_rays cap keeps writes within colours.
  for (int index = 0; index < rays && count < sample_rays; index += sample_step) {
    const int y = y1_ + index / columns * dy, x = x1 + index % columns * dx;
    colours[count++] = trace(camera_ray(x, camera_fy(y)));
    if (after_ray != nullptr) after_ray(count);
  }
  end_sweep();
  return count;
}

uint32_t sample_signature(const vector* colours, int count) {
  uint32_t h = signature_basis;
  for (int i = 0; i < count; ++i) h = sign_colour(h, colours[i]);
  return h;
}

}  // namespace kolu

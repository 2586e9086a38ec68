// The ray sample: a fixed subset of the sweep's camera rays, traced alone.
// It checks trace bit for bit in a small fraction of a run (the bring-up
// ladder's ray-sample rung), folded as the result signature's colour part.
#pragma once

#include <stdint.h>

#include "render/scene.h"

namespace kolu {

// Every sample_step-th camera ray in sweep order (0-based index: 86 rows of
// 86 blocks, top row first, left to right), starting with ray 0.
constexpr int sample_step = 37;
// How many rays that gives over the built-in scene's 7396.
constexpr int sample_rays = 200;

// Traces the sampled rays in sweep order into colours (room for
// sample_rays) and returns their number. The scene must have been read and
// the frame buffer opened, as for Ray_Trace.  `after_ray`, if given, is
// told the number traced so far after each ray (a slow core's progress).
int trace_sample(vector* colours, void (*after_ray)(int traced) = nullptr);

// The colours folded from the signature's basis, as Ray_Trace folds the
// whole sweep's.
uint32_t sample_signature(const vector* colours, int count);

}  // namespace kolu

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
// the frame buffer opened, as for Ray_Trace.
int trace_sample(vector* colours);

// The colours folded from the signature's basis, as Ray_Trace folds the
// whole sweep's.
uint32_t sample_signature(const vector* colours, int count);

}  // namespace kolu

// The drawing calls of a native run, caught on their way to the device: a
// program linked with this object and -Wl,--wrap=FILL,--wrap=PSET,
// --wrap=_exit (plain C names) records every FILL and PSET the unchanged
// benchmark makes, and when the run ends — the host machine layer ends
// every run through _exit — hands them to the function set with at_end,
// which decides the status the process leaves with.
#pragma once

#include <functional>
#include <vector>

#include "display/device.h"

namespace kolu::capture {

struct Call {
  bool fill;         // FILL, else PSET (whose block is x1 = x2, y1 = y2)
  fill_block block;  // the rectangle, both corners included, and the pixel value
};

// `f(calls, status)` returns the status to exit with.
void at_end(std::function<int(const std::vector<Call>& calls, int status)> f);

// The calls recorded so far, in order; the unit tests clear it between cases.
std::vector<Call>& calls();

}  // namespace kolu::capture

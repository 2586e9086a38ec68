// A machine layer for the unit tests: console and error bytes are kept in
// strings, the counter is set by the test, the end of the run throws, and
// the drawing, palette and screen-mode calls are recorded (the linker wraps
// them; the drawing calls through platform/host/draw_capture.h).
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace kolu::test {

struct run_ended {
  int status;
};

// A drawing call as the device received it: a FILL's rectangle, or a PSET's
// pixel with x1 = x2 and y1 = y2.
struct draw_call {
  char kind;  // 'F' or 'P'
  int x1, y1, x2, y2;
  unsigned color;
  bool operator==(const draw_call&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const draw_call& d) {
  return os << (d.kind == 'F' ? "FILL (" : "PSET (") << d.x1 << ", " << d.y1 << ")-(" << d.x2 << ", " << d.y2
            << ") " << d.color;
}

struct capture {
  std::string console;
  std::string error;
  uint32_t counter = 0;
  uint64_t progress_bytes = 0;
  int progress_last = -1;
  std::vector<std::pair<int, int>> palette;  // every GPALET: index, colour
  std::vector<int> modes;                    // every CRTMOD
};

// The one capture state of the test process; reset() clears it and the
// drawing calls.
capture& machine();
void reset();

// Every FILL and PSET since the last reset(), in order.
std::vector<draw_call> draws();

}  // namespace kolu::test

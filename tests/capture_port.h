// A machine layer for the unit tests: console and error bytes are kept in
// strings, the counter is set by the test, and the end of the run throws.
#pragma once

#include <stdint.h>

#include <string>

namespace kolu::test {

struct run_ended {
  int status;
};

struct capture {
  std::string console;
  std::string error;
  uint32_t counter = 0;
  uint64_t progress_bytes = 0;
  int progress_last = -1;
};

// The one capture state of the test process; reset() clears it.
capture& machine();
void reset();

}  // namespace kolu::test

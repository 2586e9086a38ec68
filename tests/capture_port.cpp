#include "tests/capture_port.h"

#include "runtime/port.h"

namespace kolu {

namespace test {

capture& machine() {
  static capture state;
  return state;
}

void reset() { machine() = capture{}; }

}  // namespace test

namespace port {

void console_out(char c) { test::machine().console += c; }
void error_out(char c) { test::machine().error += c; }
uint32_t counter() { return test::machine().counter; }
void end_run(int status) { throw test::run_ended{status}; }
void progress_out(uint8_t byte) {
  ++test::machine().progress_bytes;
  test::machine().progress_last = byte;
}

}  // namespace port
}  // namespace kolu

#include "tests/capture_port.h"

#include "display/device.h"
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

// The drawing calls by their plain C names, GPALET and CRTMOD by their
// mangled ones (they take no effect of their own to watch): the real calls
// run after the record.
extern "C" {
void __real_FILL(const kolu::fill_block* b);
void __real_PSET(const kolu::pset_block* b);

void __wrap_FILL(const kolu::fill_block* b) {
  kolu::test::machine().draws.push_back({'F', b->x1, b->y1, b->x2, b->y2, b->color});
  __real_FILL(b);
}

void __wrap_PSET(const kolu::pset_block* b) {
  kolu::test::machine().draws.push_back({'P', b->x, b->y, b->x, b->y, b->color});
  __real_PSET(b);
}

void __real_GPALET(int index, int color);
void __real_CRTMOD(int mode);

void __wrap_GPALET(int index, int color) {
  kolu::test::machine().palette.push_back({index, color});
  __real_GPALET(index, color);
}

void __wrap_CRTMOD(int mode) {
  kolu::test::machine().modes.push_back(mode);
  __real_CRTMOD(mode);
}
}

#include "tests/capture_port.h"

#include "display/device.h"
#include "platform/host/draw_capture.h"
#include "runtime/port.h"

namespace kolu {

namespace test {

capture& machine() {
  static capture state;
  return state;
}

void reset() {
  machine() = capture{};
  kolu::capture::calls().clear();
}

std::vector<draw_call> draws() {
  std::vector<draw_call> out;
  for (const auto& c : kolu::capture::calls())
    out.push_back({c.fill ? 'F' : 'P', c.block.x1, c.block.y1, c.block.x2, c.block.y2, c.block.color});
  return out;
}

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

// GPALET and CRTMOD (C linkage, wrapped by their plain names) have no effect
// of their own to watch, so they are recorded, then the real calls run.
// FILL and PSET are recorded by platform/host/draw_capture.cpp.
extern "C" {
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

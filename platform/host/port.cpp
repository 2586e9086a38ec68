// The machine layer for a Linux process: the console is standard output, the
// error stream standard error, the counter a monotonic clock at 100 Hz.
#include <errno.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/host_port.h"
#include "runtime/port.h"

namespace kolu::port {

namespace {

uint64_t progress_bytes;
uint8_t progress_byte;

// Unbuffered, so that console and error bytes keep their order. A stream
// that cannot be written (closed, full) loses the byte: the run goes on.
void write_byte(int fd, char c) {
  while (::write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void console_out(char c) { write_byte(1, c); }

void error_out(char c) { write_byte(2, c); }

uint32_t counter() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 100u + static_cast<uint64_t>(ts.tv_nsec) / 10000000u);
}

void end_run(int status) { ::_exit(status == 0 ? 0 : 1); }

void progress_out(uint8_t byte) {
  ++progress_bytes;
  progress_byte = byte;
}

uint64_t progress_count() { return progress_bytes; }
uint8_t progress_last() { return progress_byte; }

}  // namespace kolu::port

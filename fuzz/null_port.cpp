// A machine layer for the fuzz targets: console, error stream and progress
// port swallow their bytes (counting them), the counter stands still, and an
// end of the run is a finding, since nothing a target calls may end it.
#include <stdlib.h>

#include "fuzz/null_port.h"
#include "runtime/port.h"

namespace kolu {

namespace fuzz {
uint64_t console_bytes;
uint64_t progress_bytes;
}  // namespace fuzz

namespace port {

void console_out(char) { ++fuzz::console_bytes; }
void error_out(char) {}
uint32_t counter() { return 0; }
void end_run(int) { ::abort(); }
void progress_out(uint8_t) { ++fuzz::progress_bytes; }

}  // namespace port
}  // namespace kolu

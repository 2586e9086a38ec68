// A machine layer that drops everything: the benchmarks time the work alone.
#include <stdlib.h>

#include "runtime/port.h"

namespace kolu::port {

void console_out(char) {}
void error_out(char) {}
uint32_t counter() { return 0; }
void end_run(int status) { ::exit(status == 0 ? 0 : 1); }
void progress_out(uint8_t) {}

}  // namespace kolu::port

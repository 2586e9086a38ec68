#include "runtime/port.h"
#include "runtime/runtime.h"

// A port that does not extend the counter never sees it wrap more than the
// 32-bit difference shows.
__attribute__((weak)) uint32_t kolu::port::counter_wraps() { return 0; }

namespace kolu {

int timer(int) { return static_cast<int>(port::counter()); }
int time(int t) { return timer(t); }
unsigned timer_wraps() { return port::counter_wraps(); }

void progress(uint8_t byte) { port::progress_out(byte); }

}  // namespace kolu

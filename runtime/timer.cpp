#include "runtime/port.h"
#include "runtime/runtime.h"

namespace kolu {

int timer(int) { return static_cast<int>(port::counter()); }
int time(int t) { return timer(t); }

void progress(uint8_t byte) { port::progress_out(byte); }

}  // namespace kolu

// start.S ends with exit(main's result); the probes go straight to the port.
#include "runtime/port.h"

extern "C" [[noreturn]] void exit(int status) { kolu::port::end_run(status); }

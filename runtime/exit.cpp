/*
 * Ends the run through the port, mapping every nonzero status to 1.
 */
#include "runtime/port.h"
#include "runtime/runtime.h"

namespace kolu {

void exit(int status) { port::end_run(status == 0 ? 0 : 1); }

}  // namespace kolu

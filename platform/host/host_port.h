// What the host machine layer shows the tests of its progress port.
#pragma once

#include <stdint.h>

namespace kolu::port {

// Bytes written to the progress port so far, and the last of them.
uint64_t progress_count();
uint8_t progress_last();

}  // namespace kolu::port

// What the fuzz targets' machine layer saw (fuzz/null_port.cpp).
#pragma once

#include <stdint.h>

namespace kolu::fuzz {

extern uint64_t console_bytes;
extern uint64_t progress_bytes;

}  // namespace kolu::fuzz

// Helpers shared by the probe images: text straight to the port, no runtime.
#pragma once

#include <stdint.h>

#include "runtime/port.h"

namespace probe {

inline void out(const char* s) {
  while (*s != '\0') kolu::port::console_out(*s++);
}

inline void err(const char* s) {
  while (*s != '\0') kolu::port::error_out(*s++);
}

// v in decimal to put (console_out or error_out).
inline void put_dec(void (*put)(char), int32_t v) {
  char buf[12];
  int n = 0;
  uint32_t u = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  do {
    buf[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) put('-');
  while (n > 0) put(buf[--n]);
}

inline void out_dec(int32_t v) { put_dec(kolu::port::console_out, v); }

// v in lowercase hex, digits wide, to put (console_out or error_out).
inline void put_hex(void (*put)(char), uint64_t v, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) put("0123456789abcdef"[(v >> shift) & 15]);
}

inline void out_hex(uint64_t v, int digits = 16) { put_hex(kolu::port::console_out, v, digits); }

inline void out_hex32(uint32_t v) { out_hex(v, 8); }

inline void err_hex32(uint32_t v) { put_hex(kolu::port::error_out, v, 8); }

}  // namespace probe

// Numbers as hexadecimal text for the tools' messages, in the two formats
// they use.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace mipsmon {

// 0x and at least eight lower-case digits: addresses and words, aligned.
inline std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08" PRIx64, v);
  return buf;
}

// 0x and as few lower-case digits as the value needs: file offsets and
// sizes as well as addresses, in the ELF reader's errors.
inline std::string hex_unpadded(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
  return buf;
}

}  // namespace mipsmon

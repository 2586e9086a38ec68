// The "name 0x..." lines of reference/signature.txt (values of an
// independent implementation), for the tests that check against them.
#pragma once

#include <stdint.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kolu::test {

inline std::map<std::string, uint32_t> reference_values() {
  std::ifstream in(KOLU_REFERENCE_DIR "/signature.txt");
  std::map<std::string, uint32_t> values;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, hex;
    if (fields >> name >> hex) values[name] = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
  }
  return values;
}

}  // namespace kolu::test

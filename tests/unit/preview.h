// The preview bitmap as the tests look at it: the set of cells written.
#pragma once

#include <set>
#include <utility>

#include "display/device.h"

namespace kolu::test {

using cell = std::pair<int, int>;

// Cells that hold a value other than 0.
inline std::set<cell> written() {
  std::set<cell> s;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y)
      if (bmap[x][y] != 0) s.insert({x, y});
  return s;
}

}  // namespace kolu::test

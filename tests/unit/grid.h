// A coverage mesh for tests, allocated outside the arena, with a guard cell
// past every column and a guard column past the last, so that a write beyond
// the grid shows.
#pragma once

#include <vector>

#include "render/scene.h"

namespace kolu::test {

class grid {
 public:
  explicit grid(int side) : side_(side), cells_(side + 1, std::vector<int>(side + 1, guard)), columns_(side + 1) {
    for (int x = 0; x <= side; ++x) columns_[x] = cells_[x].data();
    fill(0);
    select();
  }
  // Makes this the grid the system draws on.
  void select() {
    mesh = side_;
    depth_buffer = columns_.data();
  }
  ~grid() { depth_buffer = nullptr; }
  grid(const grid&) = delete;
  grid& operator=(const grid&) = delete;

  int& at(int x, int y) { return cells_[x][y]; }
  void fill(int v) {
    for (int x = 0; x < side_; ++x)
      for (int y = 0; y < side_; ++y) cells_[x][y] = v;
  }
  int count(int v) const {
    int n = 0;
    for (int x = 0; x < side_; ++x)
      for (int y = 0; y < side_; ++y) n += cells_[x][y] == v;
    return n;
  }
  // No guard cell was written.
  bool intact() const {
    for (int x = 0; x <= side_; ++x)
      for (int y = 0; y <= side_; ++y)
        if ((x == side_ || y == side_) && cells_[x][y] != guard) return false;
    return true;
  }

 private:
  static constexpr int guard = 0x6b6f6c75;  // a value no drawing stores
  int side_;
  std::vector<std::vector<int>> cells_;
  std::vector<int*> columns_;
};

}  // namespace kolu::test

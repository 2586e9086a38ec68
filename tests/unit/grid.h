// A coverage mesh for tests, allocated outside the arena.
#pragma once

#include <vector>

#include "render/scene.h"

namespace kolu::test {

class grid {
 public:
  explicit grid(int side) : cells_(side, std::vector<int>(side, 0)), columns_(side) {
    for (int x = 0; x < side; ++x) columns_[x] = cells_[x].data();
    select();
  }
  // Makes this the grid the system draws on.
  void select() {
    mesh = static_cast<int>(columns_.size());
    depth_buffer = columns_.data();
  }
  ~grid() { depth_buffer = nullptr; }
  grid(const grid&) = delete;
  grid& operator=(const grid&) = delete;

  int& at(int x, int y) { return cells_[x][y]; }
  void fill(int v) {
    for (auto& column : cells_)
      for (int& c : column) c = v;
  }
  int count(int v) const {
    int n = 0;
    for (const auto& column : cells_)
      for (int c : column) n += c == v;
    return n;
  }

 private:
  std::vector<std::vector<int>> cells_;
  std::vector<int*> columns_;
};

}  // namespace kolu::test

// The progress bar on a terminal's stderr: blocks drawn (of the expected
// count when known), rate and elapsed time.  Redrawn at most ten times a
// second, so that its cost stays a clock read per progress byte.
#pragma once

#include <chrono>
#include <cstdint>

namespace mipsmon {

class ProgressBar {
 public:
  explicit ProgressBar(uint64_t expected);
  void update(uint64_t bytes);
  // Takes the bar off the line before other text goes there.
  void erase();

 private:
  using Clock = std::chrono::steady_clock;
  uint64_t expected_;
  Clock::time_point start_, next_;
  bool shown_ = false;
};

}  // namespace mipsmon

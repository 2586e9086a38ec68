/*
 * Draws a one-line progress bar on stderr and takes it off again before other text; update redraws
 * only once next_ has passed, then sets next_ 100 ms ahead, and erase resets next_ so the
 * following update redraws at once.
 */
#include "tools/mipsmon/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace mipsmon {

ProgressBar::ProgressBar(uint64_t expected) : expected_(expected), start_(Clock::now()), next_(start_) {}

void ProgressBar::update(uint64_t bytes) {
  const auto now = Clock::now();
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(100);
  const double secs = std::chrono::duration<double>(now - start_).count();
  const double rate = secs > 0 ? static_cast<double>(bytes) / secs : 0;
  if (expected_ != 0) {
    constexpr int width = 30;
    const uint64_t shown = std::min(bytes, expected_);
    // Example: 15 of 60 expected gives 30 * 15 / 60 = 7 '#' and 23 '.' at 25%; shown caps the
    // count, so a count past the expected one draws a full bar at 100% while the true count is
    // still printed.
    const int filled = static_cast<int>(width * shown / expected_);
    std::fprintf(stderr, "\r[%s%s] %llu/%llu blocks %3d%% %.0f/s %.1f s\033[K", std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), static_cast<unsigned long long>(bytes),
                 static_cast<unsigned long long>(expected_), static_cast<int>(100 * shown / expected_), rate, secs);
  } else {
    std::fprintf(stderr, "\r%llu blocks %.0f/s %.1f s\033[K", static_cast<unsigned long long>(bytes), rate, secs);
  }
  shown_ = true;
}

void ProgressBar::erase() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  shown_ = false;
  next_ = Clock::now();
}

}  // namespace mipsmon

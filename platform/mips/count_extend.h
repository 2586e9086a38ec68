// Count extended in software: a slow core's Count can pass 2^32 ticks in a
// run of the integer-only image.  Fed every reading of Count, each less
// than 2^32 ticks after the one before, it counts the wraps, and tells how
// many fell between the last two readings the timing takes.
#pragma once

#include <stdint.h>

namespace kolu {

class CountExtension {
 public:
  // Any reading: a value below the one before means Count wrapped.
  void sample(uint32_t count) {
    if (count < last_) ++wraps_;
    last_ = count;
  }

  // A reading that the timing takes (port::counter()).
  uint32_t timed_read(uint32_t count) {
    sample(count);
    wraps_at_read_[0] = wraps_at_read_[1];
    wraps_at_read_[1] = wraps_;
    return count;
  }

  // Wraps between the last two timed readings.
  uint32_t wraps_between_reads() const { return wraps_at_read_[1] - wraps_at_read_[0]; }

 private:
  uint32_t last_ = 0;
  uint32_t wraps_ = 0;
  uint32_t wraps_at_read_[2] = {0, 0};  // at the older and the newer timed reading
};

}  // namespace kolu

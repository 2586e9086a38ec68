// A run's counters, kept within a fixed size whatever the image does; the
// report (report.h) prints them.
#pragma once

#include <cstdint>
#include <optional>

namespace mipsmon {

struct Stats {
  uint64_t insns = 0;  // executed, the final break included
  // Reads of Count: how many, and the first and the last (instructions
  // executed before the read, and the value it gave).
  struct CounterRead {
    uint64_t insns = 0;
    uint32_t count = 0;
  };
  uint64_t counter_reads = 0;
  CounterRead first_read, last_read;
  uint64_t progress_bytes = 0;
  uint64_t console_bytes = 0, error_bytes = 0;
  // The board path: exceptions taken through the image's vectors, and the
  // floating-point instructions its monitor carried out in software.
  uint64_t exceptions = 0;
  std::optional<uint64_t> fpu_emulated;
  // A board profile's run: the image's bytes in RAM (code to .bss, the
  // arena included) and the stack's high-water mark (bytes from the top of
  // RAM), read from RAM at the end.
  std::optional<uint32_t> image_bytes, stack_high_water;
  // The image's result signature, read by symbol at the end.
  std::optional<uint32_t> signature;
};

}  // namespace mipsmon

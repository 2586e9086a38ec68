// The figures of a run, kept within a fixed size whatever the image does.
#pragma once

#include <cstdint>
#include <optional>

namespace mipsmon {

struct Stats {
  uint64_t insns = 0;  // executed, the final break included
  // Reads of Count (instructions executed before the read, the value it
  // gave, its address): how many, and the timed interval, from the first
  // read by the instruction that made the last one to the last.  An image
  // that samples Count elsewhere too (kolu-int.elf extends it in software)
  // does so through other instructions.  The first read of each of the
  // first few instructions is kept.
  struct CounterRead {
    uint64_t insns = 0;
    uint32_t count = 0;
    uint32_t pc = 0;
  };
  uint64_t counter_reads = 0;
  CounterRead first_read, last_read;
  static constexpr int kReadSites = 4;
  CounterRead first_by_site[kReadSites];
  int read_sites = 0;
  uint64_t progress_bytes = 0;
  uint64_t console_bytes = 0, error_bytes = 0;
  // The board path: exceptions taken through the image's vectors, and the
  // floating-point instructions its monitor carried out in software.
  uint64_t exceptions = 0;
  std::optional<uint64_t> fpu_emulated;
  // The image's result signature, read by symbol at the end.
  std::optional<uint32_t> signature;
};

}  // namespace mipsmon

// Comparing two instruction traces of one image, as two CPUs ran it: both
// read from a sync point on, with the exception handlers of the image's
// board monitor (or any range named) left out, instruction by instruction
// up to the first difference.  Streams both: the memory held is the
// context window, whatever the traces' length.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/tracediff/image_index.h"
#include "tools/tracediff/trace_reader.h"

namespace mipsmon {

// tracediff's exit statuses.
enum TraceDiffStatus : int {
  kTracesAgree = 0,      // equal over every instruction both have (see same_length)
  kTracesDiverge = 1,    // a difference, reported with its context
  kTraceBadInput = 2,    // unusable command line, image or trace line
  kTraceNoSync = 3,      // a trace never reaches the sync point
};

// What two instructions must share: the pc only, also the word, or also
// the registers written.  Words and registers are compared only where both
// traces have them.
enum class TraceFields { pc, word, all };

struct CompareSettings {
  std::optional<AddressRange> sync;   // none: from the first line of each
  std::optional<AddressRange> until;  // stop, agreeing, where both reach it
  std::vector<AddressRange> handlers; // entering one starts a handler, up to its eret
  std::vector<AddressRange> skips;    // instructions left out one by one
  size_t context = 5;                 // agreeing instructions shown before a divergence
  uint64_t count = 0;                 // stop after this many compared instructions (0: no limit)
  bool same_length = false;           // a trace that ends before the other diverges
  TraceFields fields = TraceFields::all;
};

// Compares and writes the report to `out`; returns a TraceDiffStatus.
// Throws TraceError for a line that is not a trace line.
int compare_traces(TraceReader& first, TraceReader& second, const ImageIndex& index, const CompareSettings& settings,
                   std::FILE* out);

}  // namespace mipsmon

// A run's report: --stats on standard error, --stats-json as a JSON object,
// and the one result line both carry, from the run's counters (Stats) and
// its summary (RunSummary). kolu-figures' Figures (figures.h) are another
// thing: the cycles, CPI and kolu/MHz derived from a timing line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tools/common/elf_image.h"
#include "tools/mipsmon/instruments/fault_injector.h"
#include "tools/mipsmon/stats.h"

namespace mipsmon {

// What the image build wrote into kolu_build_info: "key=value" lines.
struct BuildInfo {
  std::string version, compiler, flags;
  // What the image is, from its code: "fpu" (kolu.elf: FPU instructions),
  // "int" (kolu-int.elf: none), whatever its build information says.
  std::string image;
  std::string image_claimed;  // image=... as written ("fpu", "int", "mips1"; empty in older images)
};

std::optional<BuildInfo> build_info(const ElfImage& image);

// "fpu" if the image's code holds an instruction that needs an FPU, else "int".
std::string image_kind(const ElfImage& image);

// Why the run of `image` cannot be checked against the built-in reference
// (its console and result signature), or nullopt if it can: the check
// needs kolu_build_info whose image= (if any) is what the code is,
// kolu_signature as a word of writable data, and kolu_signature_expected
// (4 bytes the file gives) equal to `reference` (an image built for another
// reference would fail itself, or pass a wrong run).
std::optional<std::string> why_unchecked(const ElfImage& image, uint32_t reference);

// What the report says of a run besides its counters: the image and CPU,
// how the console was checked, how the run ended, what it was built with.
struct RunSummary {
  std::string image, cpu, check;
  bool board_path = false;  // the FPU, if any, was the image's software
  std::string board;        // the board profile's name, for a --board run
  uint64_t max_insns = 0;   // 0: no limit
  int status = 0;
  double wall = 0;          // seconds
  std::optional<BuildInfo> build;
  std::optional<uint32_t> signature_expected;
  std::string console;  // the console against the reference, whatever the end
  std::optional<Injection> inject;
  std::optional<InjectionReport> injection;
};

struct Interval {
  uint64_t insns;
  uint32_t count;
};
// The timed interval: from the first Count read to the last; none before
// the second read.
std::optional<Interval> timed_interval(const Stats& s);

std::string result_line(const Stats& s, const RunSummary& f);
void print_stats(std::FILE* out, const Stats& s, const RunSummary& f);
// The JSON text (invalid UTF-8 in names is replaced, never fatal).
std::string stats_json(const Stats& s, const RunSummary& f);

}  // namespace mipsmon

// The instructions the machine carries out or judges in place of the CPU:
// the console and error-stream traps, Count reads, rdhwr $29 where the CPU
// has no UserLocal, the end-of-run breaks, traps and wait (the monitor path);
// on the board path only Count reads and wait, and the delay slots whose
// instruction would raise an exception, which go to the image's vectors.
//
// Each is recognised by the word the CPU is about to execute, read from
// memory at that moment: a code hook sits on every executable address that
// holds such a word (or a branch whose delay slot holds one) when the image
// is loaded or when a store writes one into writable code, and decides
// from what the address holds when it is reached.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "tools/mipsmon/machine/machine_core.h"
#include "tools/mipsmon/machine/memory_map.h"
#include "tools/mipsmon/stats.h"
#include "tools/mipsmon/machine/streams.h"

namespace mipsmon {

class BoardPath;

// At most this many watched addresses (kolu's image has about forty): each
// executed hook looks through all of them.
constexpr size_t kMaxWatched = 4096;

class InstructionWatch {
 public:
  // `board`: the board path, or null for the monitor path.  `tp`: what an
  // emulated rdhwr $29 yields; `emulate_rdhwr`: the CPU has no UserLocal.
  // A board profile's run (`profile`) has neither: the machine serves only
  // Count reads (0 where `count` is false: the board has no Count) and
  // wait; traps and breaks are exceptions the CPU raises.
  struct ProfileRun {
    bool count = true;
  };
  InstructionWatch(Core& core, Streams& streams, Stats& stats, const MemoryPlan& plan, BoardPath* board, uint32_t tp,
                   bool emulate_rdhwr, std::optional<ProfileRun> profile = std::nullopt);

 private:
  // performed: go on after it; elsewhere: the run ended, or goes on at a
  // vector; native: the CPU runs it.
  enum class Action { performed, elsewhere, native };

  static void on_code(uc_engine*, uint64_t address, uint32_t size, void* data);
  static void on_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* data);

  bool wanted(uint32_t w) const;        // alone
  bool wanted_slot(uint32_t w) const;   // in a delay slot
  void watch(uint32_t pc);
  void scan(uint32_t pc, uint32_t w, uint32_t next);
  void handle_branch(uint32_t pc, uint32_t b, uint32_t slot);
  // `branch`: the branch whose delay slot `pc` is, if any.
  Action act(uint32_t pc, uint32_t w, uint64_t before, std::optional<uint32_t> branch = std::nullopt);
  void read_count(uint32_t w, uint64_t before);
  void end_at_break(uint32_t pc, uint32_t w, std::optional<uint32_t> branch);

  Core& core_;
  Streams& streams_;
  Stats& stats_;
  BoardPath* board_;
  uint32_t tp_;
  bool emulate_rdhwr_;
  std::optional<ProfileRun> profile_;
  std::set<uint32_t> watched_;  // kseg0 addresses with a hook (and their kseg1 aliases)
};

}  // namespace mipsmon

// The machine a kolu image runs on: a MIPS32 CPU (Unicorn), 16 MiB of RAM,
// the console and error-stream traps, the Count register and the progress
// port, as contract/machine_contract.h describes them — or, for a CPU
// without an FPU, a board whose exceptions go through the image's vectors.
// It is put together from parts that each own their hooks:
//   Core              the CPU, the instruction tally, the end of the run,
//                     faults (machine_core.h)
//   memory plan       RAM and its protections (memory_map.h)
//   InstructionWatch  the instructions the machine carries out or judges
//   BoardPath         exceptions into the image's vectors, UARTs, UHI exit
//   BoardDevices      a board profile's console, end and progress port
//   Mips1Model        a MIPS I core: reserved instructions, hazards
//   Tracer, Profiler, FrameCapture, FaultInjector   --trace, --profile, --png,
//                     --inject
//   CommitRecorder    each retired instruction's write and store, for
//                     --write-trace and the lock-step reference
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tools/common/board_profile.h"
#include "tools/mipsmon/machine/cpu_models.h"
#include "tools/common/elf_image.h"
#include "tools/mipsmon/instruments/commit_recorder.h"
#include "tools/mipsmon/instruments/fault_injector.h"
#include "canvas/frame_png.h"
#include "tools/mipsmon/stats.h"
#include "tools/mipsmon/status.h"
#include "tools/mipsmon/machine/streams.h"

namespace mipsmon {

// A runaway image ends within about two minutes on every path, at the
// 30 to 80 million instructions a second mipsmon emulates.  The monitor
// path: the benchmark executes some 45 million instructions, the longest
// rung a few hundred million.  The board path carries out floating point in
// software, about a hundred times the instructions (4.37 billion for the
// benchmark on the 24Kc).  Without exceptions (--no-exceptions) it runs
// kolu-int.elf, 287 million.  A poll of the UART's status that never ends
// is caught sooner, by kMaxIdlePolls.
constexpr uint64_t kDefaultMaxInsns = 1'000'000'000;
constexpr uint64_t kDefaultMaxInsnsBoard = 6'000'000'000;
constexpr uint64_t kDefaultMaxInsnsNoExceptions = 1'000'000'000;

struct MachineOptions {
  CpuModel cpu;
  uint64_t max_insns = kDefaultMaxInsns;  // 0: no limit
  bool fixed_vectors = false;             // the board path: the core ignores EBase
  bool no_exceptions = false;             // the board path: any exception is an error
  std::FILE* trace = nullptr;             // one line per executed instruction
  std::string trace_name;                 // its name, for messages
  bool trace_assembly = false;            // each traced instruction as text too
  bool frame = false;                     // paint the drawing calls
  bool profile = false;                   // count the instructions of every block
  std::optional<Injection> inject;        // one single-bit fault
  std::function<void(uint64_t bytes)> on_progress;  // after each progress byte
  // Told each retired instruction (--write-trace, the lock-step reference);
  // must outlive the machine.
  CommitSink* commits = nullptr;
  // A board profile (--board): its RAM, devices and end instead of the
  // contract's machine; no exception is ever taken.
  std::optional<BoardProfile> board;
};

struct RunResult {
  Status status = kEmulatorError;
  std::string message;  // one line, empty when the image itself ended the run
  Stats stats;
  std::optional<InjectionReport> injection;
};

class Machine {
 public:
  // Throws ElfError if the image does not fit the machine.
  Machine(const ElfImage& image, const MachineOptions& options, Streams& streams);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  RunResult run();

  // After run(): the frame (with MachineOptions::frame), the profile table
  // printed (with MachineOptions::profile), whether the trace shows the FPU.
  const frame::Canvas* canvas() const;
  std::optional<std::string> canvas_incomplete() const;
  void print_profile(std::FILE* out, size_t top) const;
  bool trace_shows_fpu() const;
  // The trace's last line written; the reason if the trace file failed.
  std::optional<std::string> finish_trace();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace mipsmon

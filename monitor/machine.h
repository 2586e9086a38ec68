// The machine a kolu image runs on: a MIPS32 CPU (Unicorn), RAM, a stack,
// the console and error-stream traps, the Count register and the progress
// port, as platform/mips/machine_contract.h describes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elf_image.h"
#include "platform/host/frame_png.h"

namespace mipsmon {

// Exit statuses of mipsmon.
enum Status : int {
  kSuccess = 0,         // the image signalled success (break 0xffff0)
  kFailure = 1,         // the image signalled failure (break 0xfffff)
  kBadImage = 2,        // unusable command line or image file
  kCpuException = 3,    // trap, other break, or any other CPU exception
  kBadAccess = 4,       // access outside RAM, stack and progress port, a write to
                        // read-only memory or a fetch from non-executable memory
  kLimit = 5,           // the instruction limit was reached
  kEmulatorError = 6,   // the emulator itself failed
  kMismatch = 7,        // success signalled, but the console differs from the reference
};

// A MIPS32 CPU model of the emulator that can run the image.
struct CpuModel {
  const char* name;
  int uc_model;
};

// The models that run kolu's image: MIPS32r2 or later (not release 6) with
// an FPU that uses the legacy NaN encoding the image is compiled for.
const std::vector<CpuModel>& cpu_models();

// The accepted model named `name` (case does not matter), or the reason why
// there is none, as one line that says what to choose instead.
struct CpuChoice {
  std::optional<CpuModel> model;
  std::string reason;
};
CpuChoice choose_cpu(const std::string& name);

// A runaway image ends within about a minute (the benchmark executes some
// 45 million instructions).
constexpr uint64_t kDefaultMaxInsns = 4'000'000'000;

struct Options {
  uint64_t max_insns = kDefaultMaxInsns;  // 0: no limit
  std::FILE* console = stdout;
  std::FILE* errors = stderr;
  CpuModel cpu = cpu_models().front();
  bool frame = false;             // record the FILL and PSET calls
  bool profile = false;           // count the instructions of every block
  std::FILE* trace = nullptr;     // one line per executed instruction
  std::function<void()> on_console;                     // after each console byte
  std::function<void(uint64_t bytes)> on_progress;      // after each progress byte
};

struct Stats {
  uint64_t insns = 0;  // executed, the final break included
  // Every read of Count: instructions executed before it, and the value.
  struct CounterRead {
    uint64_t insns;
    uint32_t count;
  };
  std::vector<CounterRead> counter_reads;
  uint64_t progress_bytes = 0;
  uint64_t console_bytes = 0;
  uint64_t error_bytes = 0;
};

struct RunResult {
  Status status = kEmulatorError;
  std::string message;  // one line, empty on success or failure signal
  Stats stats;
  std::string console;  // everything the image printed on the console
  std::vector<frame::DrawCall> draws;  // with Options::frame, in call order
  // With Options::profile: instructions executed per basic-block start.
  std::vector<std::pair<uint32_t, uint64_t>> blocks;
};

class Machine {
 public:
  // Throws ElfError if the image does not fit the machine's memory map.
  Machine(const ElfImage& image, Options options);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  RunResult run();

  // A word of the machine's memory as it is now (after run(): at the end).
  std::optional<uint32_t> read_word(uint32_t vaddr);

  // Whether a trace shows the FPU registers (see machine.cpp).
  bool traces_fpu() const;

  struct Impl;  // the emulator and its hooks

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mipsmon

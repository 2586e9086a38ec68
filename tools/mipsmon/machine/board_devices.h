// The devices of a board profile (--board): the console's transmit and
// status registers (and the error stream's, when it has its own), the end
// (a status word and/or an end byte on the console) and the progress port,
// as the profile places them.  Any other access outside RAM ends the run
// (the core's unmapped-access report); so does a register used against its
// kind: a read of a transmit register, a store to a status register, an
// access of another width than the profile gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/board_profile.h"
#include "tools/mipsmon/machine/machine_core.h"
#include "tools/mipsmon/machine/streams.h"
#include "tools/mipsmon/stats.h"

namespace mipsmon {

class BoardDevices {
 public:
  // `on_progress`: after each progress byte, with the count so far.
  BoardDevices(Core& core, Streams& streams, Stats& stats, const BoardProfile& profile,
               std::function<void(uint64_t)> on_progress);

 private:
  enum class Kind { console, console_status, error, error_status, end_status, progress };
  struct Register {
    uint32_t address;  // virtual (kseg1), as the profile gives it
    uint32_t width;
    Kind kind;
  };
  struct Page {
    BoardDevices* self;
    uint32_t physical;  // the page's first byte
  };

  void add(uint32_t address, uint32_t width, Kind kind);
  const Register* register_at(uint32_t physical) const;
  static uint64_t mmio_read(uc_engine*, uint64_t offset, unsigned size, void* data);
  static void mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* data);
  static void ram_status_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* data);
  void store(const Register& r, uint32_t value);
  void end_status(uint32_t value, uint32_t pc);
  void misuse(const std::string& what, uint32_t address);
  uint32_t pc_of(uint32_t address) const;

  Core& core_;
  Streams& streams_;
  Stats& stats_;
  const BoardProfile profile_;
  std::function<void(uint64_t)> on_progress_;
  std::vector<Register> registers_;
  std::vector<std::unique_ptr<Page>> pages_;
  std::optional<uint32_t> status_;  // what the image stored as its status
  // The last bytes of each transmit register (console, error stream): on a
  // board without a status store, a run that ends with the failure line
  // failed.
  std::string tail_[2];
  void keep_tail(int which, uint8_t byte);
  bool ends_with_failure_line() const;
};

}  // namespace mipsmon

// What each instruction the CPU retires leaves behind, as a core's commit
// port shows it: its address and word, the general register it wrote and
// the value, and the store it made.  Feeds the golden write traces
// (--write-trace) and the lock-step reference (tools/kolu-ref).
//
// An instruction's record is complete when the next one starts (a code
// hook, or a delay slot the machine carries out itself): its register is
// read then.  An instruction that raises an exception does not retire: the
// sink hears of the exception instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/mipsmon/machine/machine_core.h"

namespace mipsmon {

struct Commit {
  uint32_t pc = 0, insn = 0;
  int wnum = 0;        // the general register written, 1 to 31; 0: none
  uint32_t wdata = 0;  // what it holds after
  // A conditional move that did not move (movn, movz, movf, movt): a core
  // may show it as no write or as a write of the old value.
  bool maybe_write = false;
  // The store: 1, 2 or 4 bytes at store_addr (virtual), the value in the
  // low bits of store_data; 0: none; kUndescribed: a store this record
  // does not describe (swl, swr, sc, the FPU's).
  int store_bytes = 0;
  uint32_t store_addr = 0, store_data = 0;
  bool device = false;  // its register took a value from a device (or Count)
};
constexpr int kUndescribed = -1;

// Where the records go.  commit() and exception() return false to end the
// run (failure() says why, as one line).
class CommitSink {
 public:
  virtual ~CommitSink() = default;
  virtual bool commit(const Commit& c) = 0;
  // The machine entered a vector for the instruction at `epc` (Cause.ExcCode
  // `code`).
  virtual bool exception(uint32_t code, uint32_t epc) = 0;
  virtual std::string failure() const = 0;
  // A load from a device by the instruction `c` (its register not yet
  // written) of `bytes` bytes: the value it takes, the device's `value` by
  // default.
  virtual uint64_t device_value(const Commit& c, uint64_t value, unsigned bytes) {
    (void)c;
    (void)bytes;
    return value;
  }
};

class CommitRecorder {
 public:
  CommitRecorder(Core& core, CommitSink& sink);
  // After the run: the last instruction's record, if the run's end counts
  // it as retired (the image's own end: its end store, end byte, break or
  // exit call).
  void finish(bool last_retired);

 private:
  static void on_code(uc_engine*, uint64_t address, uint32_t size, void* data);
  void step(uint32_t pc);
  void complete();
  void stop();

  Core& core_;
  CommitSink& sink_;
  bool pending_ = false;
  Commit commit_;
  int dest_ = 0;             // the general register the pending instruction writes; 0: none
  bool conditional_ = false;  // it writes only if a condition holds
  uint32_t before_ = 0;       // a conditional move's register before it
};

}  // namespace mipsmon

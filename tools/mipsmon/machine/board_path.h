// The board path, for CPU models without an FPU: the machine runs the image
// as a board would.  Every exception goes through the image's own vectors
// (EBase + 0x180, or 0x80000180 for a core that ignores EBase), where its
// resident monitor serves the console and error traps over two 16550 UARTs,
// carries out floating point in software, and ends the run by a UHI
// semihosting exit (sdbbp 1).  The emulator reports exceptions but does not
// enter the vectors, so the machine does: it sets EPC, Cause and Status.EXL
// as the CPU would and goes on at the vector.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tools/mipsmon/machine/context_layout.h"
#include "contract/mips_isa.h"
#include "tools/mipsmon/machine/machine_core.h"
#include "tools/mipsmon/stats.h"
#include "tools/mipsmon/machine/streams.h"

namespace mipsmon {

// The exceptions the board path delivers, by Cause.ExcCode; null for
// another code.
const char* exception_name(uint32_t exc_code);

class BoardPath {
 public:
  struct Options {
    bool fixed_vectors = false;  // the core ignores EBase, takes exceptions at 0x80000180
    bool emulate_rdhwr = false;  // the core lacks UserLocal
    // A core without exceptions: the first one the CPU would take ends the
    // run with an error, and the run must end by a store of its status to
    // KOLU_EXIT_PORT before the UHI exit.  Its UARTs are what the simplest
    // harness has: THR to write and LSR to read, nothing else.
    bool no_exceptions = false;
  };
  BoardPath(Core& core, Streams& streams, Stats& stats, const Options& options);

  // Whether the instruction can raise an exception on this core (for the
  // delay slots the machine watches), and whether it does now.
  bool may_raise(uint32_t w) const;
  bool raises(uint32_t w) const;

  // Whether the CPU raises the exception by itself: rdhwr $29 without
  // UserLocal runs in the emulator's kernel mode as if UserLocal were
  // there, so the machine raises reserved-instruction for it, as a core
  // without it does.
  bool machine_raises(uint32_t w) const { return emulate_rdhwr_ && kolu::isa::is_rdhwr_tp(w); }

  // The instruction `word` raises its exception: at `epc` itself, or in the
  // delay slot of the branch at `epc`; `executed`: instructions done before.
  void raise(uint32_t epc, uint32_t word, bool in_slot, uint64_t executed);

 private:
  struct Uart {
    uint32_t base;   // offset of its registers in the UART page
    bool console;    // else the error stream
    uint8_t lcr = 0; // line control: bit 7 selects the divisor latch
  };

  void on_exception(uint32_t intno);
  // Cause.ExcCode values.
  void deliver(uint32_t exc_code, uint32_t epc, bool in_slot, uint32_t word, uint64_t executed,
               std::optional<uint32_t> bad_address = std::nullopt);
  bool uhi_exit(uint32_t pc, uint32_t w);
  static void exit_port_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* data);
  static uint64_t uart_read(uc_engine*, uint64_t offset, unsigned size, void* data);
  static void uart_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* data);
  Uart* uart_at(uint64_t offset, uint32_t& reg);
  void strict_uart_fault(const char* what, uint64_t offset);
  void uart_fault(const std::string& why);
  bool byte_access(const char* what, uint64_t offset, unsigned size);

  Core& core_;
  Streams& streams_;
  Stats& stats_;
  bool fixed_vectors_;
  bool emulate_rdhwr_;
  bool no_exceptions_;
  std::optional<uint32_t> exit_port_;  // the status the image stored there, if any
  uint64_t idle_polls_ = 0;            // LSR reads since the last byte written to a THR
  ExceptionLayout layout_;
  FaultLayout faults_;
  std::unique_ptr<SavedContext> context_;
  Uart uarts_[2];
};

// LSR reads in a row without a byte written: a driver reads LSR once a
// byte (this machine's THR is always free), so this many is a poll that
// never ends, ended at once instead of at the instruction limit.
constexpr uint64_t kMaxIdlePolls = 1'000'000;

}  // namespace mipsmon

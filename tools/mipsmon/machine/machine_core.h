// The emulated CPU, its instruction tally and the end of the run: what every
// part of the machine shares.  The parts (instruction watch, board path,
// tracer, profiler, frame capture) each add their own hooks through it.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/byte_order.h"
#include "tools/mipsmon/machine/cpu_models.h"
#include "tools/common/hex_text.h"
#include "contract/mips_isa.h"
#include "tools/mipsmon/status.h"

namespace mipsmon {

namespace isa = kolu::isa;

// RAM and the other regions are mapped at their physical addresses; kseg0
// and kseg1 reach physical memory directly, kuseg only through a TLB that
// the machine leaves empty.
constexpr uint32_t kPhysMask = isa::kKsegPhysMask;
// The physical address behind a kseg0 or kseg1 address; none for the
// segments that would need the TLB.
std::optional<uint32_t> kseg_physical(uint32_t vaddr);

// Unicorn's interrupt numbers for the MIPS exceptions (not Cause.ExcCode).
constexpr uint32_t kIntAddressLoad = 12, kIntAddressStore = 13, kIntTlbRefill = 14, kIntDebugBreak = 16,
                   kIntSyscall = 17, kIntBreak = 18, kIntCopUnusable = 19, kIntReserved = 20, kIntOverflow = 21,
                   kIntTrap = 22, kIntTlbModified = 25, kIntTlbLoad = 26, kIntTlbStore = 27;

// A synchronous exception found back to the instruction that raised it.
// Unicorn reports neither the pc nor the delay slot (and QEMU's TCG keeps a
// branch and its slot in one block, the slot last, unless a page boundary
// splits them).
struct Fault {
  uint32_t pc = 0;                      // the instruction that raised it
  std::optional<uint32_t> branch;       // the branch whose delay slot holds it
  std::optional<uint32_t> bad_address;  // address errors: what BadVAddr holds
  uint64_t executed = 0;                // instructions done before (before the branch, for a slot)
  uint32_t epc() const { return branch.value_or(pc); }
};

class Core {
 public:
  // Opens the emulator with the model in the image's byte order;
  // `max_insns` 0 is no limit.
  Core(const CpuModel& cpu, uint64_t max_insns, ByteOrder order = ByteOrder::little);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  uc_engine* uc() const { return uc_; }
  const CpuModel& cpu() const { return cpu_; }
  ByteOrder order() const { return order_; }

  // Adds a hook over [begin, end] (begin > end: everywhere); throws on error.
  uc_hook hook(int type, void* callback, void* data, uint64_t begin = 1, uint64_t end = 0);

  // The tally: instructions executed, counted per basic block as it starts.
  uint64_t executed() const { return tally_; }
  uint64_t executed_before(uint32_t pc) const { return tally_ - (block_end_ - pc) / 4; }
  uint32_t block_start() const { return block_start_; }
  uint32_t block_end() const { return block_end_; }
  // Where the block before the current one stopped: the instruction at
  // previous_block_end() - 4 ran right before the current block's first.
  uint32_t previous_block_end() const { return previous_block_end_; }
  // Told at the start of every block, after the tally counts it.
  void on_block_start(std::function<void()> observer) { block_observers_.push_back(std::move(observer)); }
  // The load or store of the current block that reaches `address`, from
  // the registers now (a device's callback, where Unicorn's pc is stale).
  std::optional<uint32_t> access_pc(uint32_t address) const { return find_access(address, false); }

  // Whether `w` is a trap whose condition holds on the registers now, and
  // the first such trap in the current block (a trap that fires need not
  // end its block).
  bool trap_fires(uint32_t w) const;
  std::optional<uint32_t> firing_trap() const;
  // The jr or jalr of the block whose target is two bytes off a word.

  // Ends the run after the instruction at `pc` (which then counts as
  // executed; without a pc the tally stands); the first reason sticks.
  void end(Status status, std::string message, std::optional<uint32_t> pc = std::nullopt);
  bool ended() const { return ended_; }

  // Goes on at `next` with `executed` instructions done: the rest of the
  // current block is abandoned.  `last`: the instruction carried out last
  // before `next`, if the machine knows it (previous_block_end() then
  // follows it).
  void resume(uint32_t next, uint64_t executed, std::optional<uint32_t> last = std::nullopt);

  uint32_t reg(int n) const;  // general register n
  void set_reg(int n, uint32_t v);
  uint32_t read(int uc_reg) const;  // any register Unicorn names
  void write(int uc_reg, uint32_t v);

  // The word at `vaddr` as memory holds it now (what the CPU would fetch),
  // and the half at a 2-byte aligned `vaddr`, in the image's byte order.
  std::optional<uint32_t> word_at(uint32_t vaddr) const;
  std::optional<uint16_t> half_at(uint32_t vaddr) const;
  // "pc 0x... (<the instruction there>)", for the lines that name one.
  std::string at_pc(uint32_t pc) const;

  // Who handles an exception that no hook pre-empted (UC's numbering); the
  // default reports it and ends the run.
  void on_exception(std::function<void(uint32_t intno)> handler) { exception_handler_ = std::move(handler); }
  // The instruction that raised a synchronous exception: it ends its block.
  uint32_t faulting_pc() const { return block_end_ - 4; }
  // Reports an exception nobody handles: one line, the run ends.
  void report_exception(uint32_t intno);
  // The instruction that raised a synchronous exception (UC's numbering),
  // if the machine can tell.
  std::optional<Fault> locate_fault(uint32_t intno) const;
  // The branch whose delay slot `pc` is, if the CPU just ran that branch.
  std::optional<uint32_t> slot_of(uint32_t pc) const;
  // at_pc(pc), and the branch if `pc` is in its delay slot.
  std::string at_pc(uint32_t pc, std::optional<uint32_t> branch) const;

  // Told when the machine carries out an instruction the CPU never fetches
  // (a delay slot performed with its branch), so that a tracer can list it.
  void on_performed(std::function<void(uint32_t pc)> observer) { performed_observers_.push_back(std::move(observer)); }
  void performed(uint32_t pc) const;
  // Told when the machine enters an exception vector for the instruction
  // at `epc` (Cause.ExcCode `code`; `in_slot`: in the delay slot of the
  // branch at `epc`), before it goes on at the vector.
  void on_exception_entry(std::function<void(uint32_t code, uint32_t epc, bool in_slot)> observer) {
    exception_observers_.push_back(std::move(observer));
  }
  void exception_entered(uint32_t code, uint32_t epc, bool in_slot) const;
  // What a load of `bytes` bytes from a device (or a read of Count) yields:
  // the device's `value`, unless a lock-step reference takes the value the
  // core under test loaded instead.
  void on_device_read(std::function<uint64_t(uint64_t value, unsigned bytes)> source) { device_source_ = std::move(source); }
  uint64_t device_value(uint64_t value, unsigned bytes) const { return device_source_ ? device_source_(value, bytes) : value; }
  // Told before the machine carries out or judges the instruction at `pc`
  // in place of the CPU, whatever hooks were added since.
  void on_watched(std::function<void(uint32_t pc)> observer) { watched_observers_.push_back(std::move(observer)); }
  void watched(uint32_t pc) const;

  struct End {
    Status status = kEmulatorError;
    std::string message;  // one line; empty for the image's own end
  };
  End run(uint32_t entry);

 private:
  static void on_block(uc_engine*, uint64_t address, uint32_t size, void* data);
  static void on_interrupt(uc_engine*, uint32_t intno, void* data);
  static bool on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data);
  static bool on_protected(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data);
  void bad_access(const std::string& what, uint32_t address, bool fetch);
  std::optional<uint32_t> find_access(uint32_t address, bool kuseg) const;
  // The address a load or store `w` reaches, from the registers now.
  std::optional<uint32_t> access_address(uint32_t w) const;
  std::optional<uint32_t> misaligned_access(bool store) const;
  std::optional<Fault> fetch_fault() const;

  CpuModel cpu_;
  uint64_t max_insns_;
  ByteOrder order_;
  uc_engine* uc_ = nullptr;
  uint64_t tally_ = 0;
  uint32_t block_start_ = 0, block_end_ = 0;
  uint32_t previous_block_end_ = 0;  // where the block before this one stopped
  std::optional<uint32_t> resumed_last_;  // resume()'s `last`, for the next block
  bool ended_ = false;
  End end_;
  std::function<void(uint32_t)> exception_handler_;
  std::vector<std::function<void(uint32_t)>> performed_observers_, watched_observers_;
  std::vector<std::function<void()>> block_observers_;
  std::vector<std::function<void(uint32_t, uint32_t, bool)>> exception_observers_;
  std::function<uint64_t(uint64_t, unsigned)> device_source_;
};

}  // namespace mipsmon

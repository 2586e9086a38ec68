/*
 * Drives a Unicorn MIPS32 little-endian engine and turns its hook callbacks into one end-of-run
 * status with a one-line message. The constructor opens the engine, sets the CPU model and
 * installs block, interrupt, unmapped-memory and protection hooks, each given this Core as its
 * data pointer. The block hook keeps a running instruction tally and the current block's bounds.
 * Unicorn's PC is stale inside the other hooks, so they scan the words between those bounds to
 * find the instruction at fault. end() keeps only the first status and stops the engine; run()
 * starts at the entry and returns what end() recorded, or an emulator error if no hook ended the
 * run.
 */
#include "machine_core.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "disasm.h"
#include "platform/mips/mips_isa.h"

namespace mipsmon {

namespace isa = kolu::isa;

std::optional<uint32_t> physical(uint32_t vaddr) {
  // Only addresses from 0x80000000 up to, but not including, 0xc0000000 get a physical address
  // (masked with kPhysMask); any other address gives nullopt, so word_at fails for it.
  if (vaddr >= 0x80000000 && vaddr < 0xc0000000) return vaddr & kPhysMask;
  return std::nullopt;
}

std::string hex(uint64_t v) {
  char buf[24];
  // Pads to at least eight hex digits, e.g. 0x1234 gives "0x00001234"; wider values print in full,
  // and 24 bytes hold "0x", 16 digits and the terminator.
  std::snprintf(buf, sizeof buf, "0x%08" PRIx64, v);
  return buf;
}

namespace {

std::string exception_name(uint32_t intno) {
  static const char* const names[] = {
      "reset", "soft reset", "debug single step", "debug interrupt", "debug data break (load)",
      "debug data break (store)", "NMI", "machine check", "interrupt", "deferred watch",
      "debug instruction break", "instruction watch", "address error (load or fetch)",
      "address error (store)", "TLB refill", "bus error (fetch)", "debug breakpoint (sdbbp)", "syscall",
      "break", "coprocessor unusable", "reserved instruction", "integer overflow", "trap",
      "floating-point exception", "data watch", "TLB modified", "TLB miss (load or fetch)",
      "TLB miss (store)", "bus error (data)", "thread", "MDMX", "coprocessor 2", "cache error"};
  // Indexed by Unicorn's exception number (12 is "address error (load or fetch)", matching
  // kIntAddressLoad); a number past the table gives "exception N".
  if (intno < std::size(names)) return names[intno];
  return "exception " + std::to_string(intno);
}

// Assumes Unicorn numbers the general registers consecutively from UC_MIPS_REG_0.
int gpr(int n) { return UC_MIPS_REG_0 + n; }

// Unicorn's number of the address error on a load or fetch.
constexpr uint32_t kIntAddressLoad = 12;

}  // namespace

// Each hook receives this Core as its user data, and the static callbacks cast it back, so the
// Core must outlive any run of the engine.
Core::Core(const CpuModel& cpu, uint64_t max_insns) : cpu_(cpu), max_insns_(max_insns) {
  if (uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &uc_) != UC_ERR_OK)
    throw std::runtime_error("cannot open the emulator");
  if (uc_ctl_set_cpu_model(uc_, cpu.uc_model) != UC_ERR_OK) throw std::runtime_error("cannot choose the CPU model");
  hook(UC_HOOK_BLOCK, reinterpret_cast<void*>(on_block), this);
  hook(UC_HOOK_INTR, reinterpret_cast<void*>(on_interrupt), this);
  hook(UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(on_unmapped), this);
  hook(UC_HOOK_MEM_PROT, reinterpret_cast<void*>(on_protected), this);
}

Core::~Core() {
  if (uc_ != nullptr) uc_close(uc_);
}

uc_hook Core::hook(int type, void* callback, void* data, uint64_t begin, uint64_t end) {
  uc_hook h;
  // A failed hook throws with Unicorn's error text instead of leaving the run silently unwatched.
  const uc_err err = uc_hook_add(uc_, &h, type, callback, data, begin, end);
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("cannot add a hook: ") + uc_strerror(err));
  return h;
}

void Core::end(Status status, std::string message, std::optional<uint32_t> pc) {
  // Only the first call records a status, so a later hook firing while the engine stops cannot
  // replace the real cause; every call still asks the engine to stop.
  if (!ended_) {
    ended_ = true;
    end_ = {status, std::move(message)};
    // A pc outside the current block is one the CPU could not fetch: the
    // tally already holds all it executed.
    if (pc && *pc >= block_start_ && *pc < block_end_) tally_ = executed_before(*pc) + 1;
  }
  uc_emu_stop(uc_);
}

void Core::resume(uint32_t next, uint64_t executed) {
  // Lets a handler set the tally to its own count and redirect the PC to next.
  tally_ = executed;
  uc_reg_write(uc_, UC_MIPS_REG_PC, &next);
}

uint32_t Core::reg(int n) const { return read(gpr(n)); }

void Core::set_reg(int n, uint32_t v) {
  // Writes to register 0 are dropped because $zero always reads as zero.
  if (n != 0) write(gpr(n), v);
}

uint32_t Core::read(int uc_reg) const {
  uint32_t v = 0;
  // If the read fails, v stays 0 and 0 is returned.
  uc_reg_read(uc_, uc_reg, &v);
  return v;
}

void Core::write(int uc_reg, uint32_t v) { uc_reg_write(uc_, uc_reg, &v); }

std::optional<uint32_t> Core::word_at(uint32_t vaddr) const {
  const auto pa = physical(vaddr);
  uint32_t w = 0;
  if (!pa || uc_mem_read(uc_, *pa, &w, 4) != UC_ERR_OK) return std::nullopt;
  return w;
}

std::string Core::at_pc(uint32_t pc) const {
  const auto w = word_at(pc);
  return "pc " + hex(pc) + (w ? " (" + disassemble(*w, pc) + ")" : "");
}

void Core::performed(uint32_t pc) const {
  for (const auto& observer : performed_observers_) observer(pc);
}

void Core::watched(uint32_t pc) const {
  for (const auto& observer : watched_observers_) observer(pc);
}

void Core::on_block(uc_engine*, uint64_t address, uint32_t size, void* data) {
  auto* c = static_cast<Core*>(data);
  c->block_start_ = static_cast<uint32_t>(address);
  c->block_end_ = static_cast<uint32_t>(address + size);
  // The whole block is added on entry. end() later recounts up to the faulting pc. Example: a
  // 24-byte block at 0x80000100 has bounds 0x80000100 to 0x80000118 and adds 6.
  c->tally_ += size / 4;
  // MIPS16e and microMIPS code comes in 16-bit units: a block of them need
  // not be a whole number of words.  (The instruction watch checks each
  // instruction it sees, whatever the block.)
  if (size % 4 != 0) {
    c->end(kCpuException,
           "the CPU runs 16-bit (MIPS16e or microMIPS) code in the block at " + hex(address) +
               "; the machine runs only 32-bit MIPS code",
           c->block_start_);
    return;
  }
  // The tally already includes this block, so the run stops before starting a block that would
  // take it past the limit; 0 disables the check.
  if (c->max_insns_ != 0 && c->tally_ > c->max_insns_)
    c->end(kLimit, "instruction limit of " + std::to_string(c->max_insns_) + " reached in the block at " + hex(address),
           static_cast<uint32_t>(address));
}

void Core::on_interrupt(uc_engine*, uint32_t intno, void* data) {
  auto* c = static_cast<Core*>(data);
  // Once the run has ended, later exceptions are ignored; an installed exception handler replaces
  // report_exception entirely.
  if (c->ended_) return;
  if (c->exception_handler_) {
    c->exception_handler_(intno);
  } else {
    c->report_exception(intno);
  }
}

void Core::report_exception(uint32_t intno) {
  // Unicorn's PC is stale here, but an exception the instruction always
  // raises ends its block: the block's last instruction raised it.
  switch (intno) {
    case kIntTlbRefill: case kIntTlbModified: case kIntTlbLoad: case kIntTlbStore: {
      // Every TLB exception is reported as a kuseg access: the first load or store in the block
      // whose address is below 0x80000000, else the block start.
      const auto pc = find_access(0, true);
      const std::string what = "an access to kuseg (below 0x80000000), which the machine leaves unmapped";
      if (pc) return end(kBadAccess, what + ", " + at_pc(*pc), *pc);
      return end(kBadAccess, what + ", in the block at " + hex(block_start_), block_start_);
    }
    case kIntDebugBreak: case kIntSyscall: case kIntBreak: case kIntCopUnusable: case kIntReserved: {
      // faulting_pc() names the instruction for these, since the instruction itself raises them.
      const uint32_t pc = faulting_pc();
      return end(kCpuException, exception_name(intno) + " at " + at_pc(pc), pc);
    }
    case kIntAddressLoad:
      // A fetch from a jump's unaligned target names the jump and target.
      if (const auto pc = unaligned_jump()) {
        // unaligned_jump only returns a pc whose word it read, so the dereference holds.
        const uint32_t target = reg(isa::rs(*word_at(*pc)));
        return end(kCpuException, "address error: a jump to " + hex(target) + ", not word-aligned, at " + at_pc(*pc),
                   *pc);
      }
      return end(kCpuException, exception_name(intno) + " in the block at " + hex(block_start_), block_start_);
    case kIntTrap:
      if (const auto pc = firing_trap()) {
        const uint32_t code = isa::trap_code(word_at(*pc).value_or(0));
        return end(kCpuException, "trap with code " + std::to_string(code) + " at " + at_pc(*pc), *pc);
      }
      // With no firing trap found in the block, the generic report follows.
      [[fallthrough]];
    default:
      end(kCpuException, exception_name(intno) + " in the block at " + hex(block_start_), block_start_);
  }
}

bool Core::trap_fires(uint32_t w) const {
  return isa::is_trap(w) && isa::trap_fires(w, reg(isa::rs(w)), reg(isa::rt(w)));
}

std::optional<uint32_t> Core::unaligned_jump() const {
  // Stops at the first unreadable word. Example: rs holding 0x80001002 matches, 0x80001001 does
  // not.
  for (uint32_t pc = block_start_; pc < block_end_; pc += 4) {
    const auto w = word_at(pc);
    if (!w) break;
    const bool jump_register = isa::op(*w) == isa::kSpecial && (isa::funct(*w) == isa::kFnJr || isa::funct(*w) == isa::kFnJalr);
    // An odd target is a change of ISA mode, reported where it runs.
    if (jump_register && reg(isa::rs(*w)) % 4 == 2) return pc;
  }
  return std::nullopt;
}

std::optional<uint32_t> Core::firing_trap() const {
  for (uint32_t pc = block_start_; pc < block_end_; pc += 4) {
    const auto w = word_at(pc);
    // Unreadable words are skipped, not an end to the scan.
    if (w && trap_fires(*w)) return pc;
  }
  return std::nullopt;
}

// Unicorn's PC is stale in a memory fault, but the registers are not: the
// faulting load or store is the first in the block whose address reaches
// `address` (or, for `kuseg`, lies below kseg0).
std::optional<uint32_t> Core::find_access(uint32_t address, bool kuseg) const {
  for (uint32_t pc = block_start_; pc < block_end_; pc += 4) {
    const auto w = word_at(pc);
    if (!w) break;
    uint32_t ea;
    if (isa::is_based_access(*w)) {
      ea = reg(isa::rs(*w)) + isa::simm(*w);
    } else if (isa::is_indexed_access(*w)) {
      ea = reg(isa::rs(*w)) + reg(isa::rt(*w));
    } else {
      continue;
    }
    // For a data fault, address - ea is unsigned, so it is below 8 only when ea lies 0 to 7 bytes
    // at or below the fault; a higher ea wraps huge. Example: address 0x80400004, ea 0x80400000
    // gives 4, a match.
    if (kuseg ? ea < 0x80000000 : address - ea < 8) return pc;
  }
  return std::nullopt;
}

void Core::bad_access(const std::string& what, uint32_t address, bool fetch) {
  // The boot-time exception vectors (Status.BEV set) lie in ROM, which the
  // machine does not have: say so rather than only the address.
  const bool boot_vector = (address & 0xfffffc00) == 0xbfc00000;
  // A fetch fault is blamed on the fetched address itself; a data fault searches the block for the
  // load or store.
  if (fetch)
    return end(kBadAccess,
               what + " at " + hex(address) +
                   (boot_vector ? ", a boot-time exception vector (Status.BEV set): no ROM there" : ""),
               address);
  if (const auto pc = find_access(address, false)) return end(kBadAccess, what + ", " + at_pc(*pc), *pc);
  end(kBadAccess, what + " in the block at " + hex(block_start_), block_start_);
}

bool Core::on_unmapped(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data) {
  auto* c = static_cast<Core*>(data);
  const auto addr = static_cast<uint32_t>(address);
  const bool fetch = type == UC_MEM_FETCH_UNMAPPED;
  const char* what = type == UC_MEM_WRITE_UNMAPPED ? "write" : fetch ? "fetch" : "read";
  if (fetch) {
    c->bad_access("unmapped fetch", addr, true);
  } else {
    c->bad_access(std::string("unmapped ") + what + " of " + std::to_string(size) + " bytes at " + hex(addr), addr,
                  false);
  }
  // Returning false leaves the access unhandled, so Unicorn stops with an error; run() then keeps
  // the status end() recorded.
  return false;
}

bool Core::on_protected(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t, void* data) {
  auto* c = static_cast<Core*>(data);
  const auto addr = static_cast<uint32_t>(address);
  if (type == UC_MEM_FETCH_PROT) {
    c->bad_access("fetch from non-executable memory", addr, true);
  } else {
    c->bad_access(std::string(type == UC_MEM_WRITE_PROT ? "write to read-only" : "read of unreadable") +
                      " memory: " + std::to_string(size) + " bytes at " + hex(addr),
                  addr, false);
  }
  return false;
}

Core::End Core::run(uint32_t entry) {
  // Stop address 1 is never a PC: the run ends only through the hooks.
  const uc_err err = uc_emu_start(uc_, entry, 1, 0, 0);
  // A status recorded by a hook wins over err; otherwise the engine stopped by itself, giving
  // kEmulatorError with Unicorn's error text if any.
  if (!ended_) {
    const uint32_t pc = read(UC_MIPS_REG_PC);
    ended_ = true;
    end_ = {kEmulatorError, err != UC_ERR_OK
                                ? std::string("emulator stopped: ") + uc_strerror(err) + " at pc " + hex(pc)
                                : "emulation ended without an end-of-run signal at pc " + hex(pc)};
  }
  return end_;
}

}  // namespace mipsmon

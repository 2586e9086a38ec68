#include "tools/mipsmon/machine/machine_core.h"

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "tools/common/disasm.h"
#include "contract/mips_isa.h"

namespace mipsmon {

namespace isa = kolu::isa;

std::optional<uint32_t> kseg_physical(uint32_t vaddr) {
  if (vaddr >= 0x80000000 && vaddr < 0xc0000000) return vaddr & kPhysMask;
  return std::nullopt;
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
  if (intno < std::size(names)) return names[intno];
  return "exception " + std::to_string(intno);
}

int gpr(int n) { return UC_MIPS_REG_0 + n; }

}  // namespace

Core::Core(const CpuModel& cpu, uint64_t max_insns, ByteOrder order)
    : cpu_(cpu), max_insns_(max_insns), order_(order) {
  const int endian = order == ByteOrder::big ? UC_MODE_BIG_ENDIAN : UC_MODE_LITTLE_ENDIAN;
  if (uc_open(UC_ARCH_MIPS, static_cast<uc_mode>(UC_MODE_MIPS32 | endian), &uc_) != UC_ERR_OK)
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
  const uc_err err = uc_hook_add(uc_, &h, type, callback, data, begin, end);
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("cannot add a hook: ") + uc_strerror(err));
  return h;
}

void Core::end(Status status, std::string message, std::optional<uint32_t> pc) {
  if (!ended_) {
    ended_ = true;
    end_ = {status, std::move(message)};
    // A pc outside the current block is one the CPU could not fetch: the
    // tally already holds all it executed.
    if (pc && *pc >= block_start_ && *pc < block_end_) tally_ = executed_before(*pc) + 1;
  }
  uc_emu_stop(uc_);
}

void Core::resume(uint32_t next, uint64_t executed, std::optional<uint32_t> last) {
  tally_ = executed;
  resumed_last_ = last;
  uc_reg_write(uc_, UC_MIPS_REG_PC, &next);
}

uint32_t Core::reg(int n) const { return read(gpr(n)); }

void Core::set_reg(int n, uint32_t v) {
  if (n != 0) write(gpr(n), v);
}

uint32_t Core::read(int uc_reg) const {
  uint32_t v = 0;
  uc_reg_read(uc_, uc_reg, &v);
  return v;
}

void Core::write(int uc_reg, uint32_t v) { uc_reg_write(uc_, uc_reg, &v); }

std::optional<uint32_t> Core::word_at(uint32_t vaddr) const {
  const auto pa = kseg_physical(vaddr);
  uint8_t b[4];
  if (!pa || uc_mem_read(uc_, *pa, b, 4) != UC_ERR_OK) return std::nullopt;
  return load_word(b, order_);
}

std::optional<uint16_t> Core::half_at(uint32_t vaddr) const {
  const auto pa = kseg_physical(vaddr);
  uint8_t b[2];
  if (!pa || uc_mem_read(uc_, *pa, b, 2) != UC_ERR_OK) return std::nullopt;
  return load_half(b, order_);
}

std::string Core::at_pc(uint32_t pc) const {
  const auto w = word_at(pc);
  return "pc " + hex(pc) + (w ? " (" + disassemble(*w, pc) + ")" : "");
}

void Core::performed(uint32_t pc) const {
  for (const auto& observer : performed_observers_) observer(pc);
}

void Core::exception_entered(uint32_t code, uint32_t epc, bool in_slot) const {
  for (const auto& observer : exception_observers_) observer(code, epc, in_slot);
}

void Core::watched(uint32_t pc) const {
  for (const auto& observer : watched_observers_) observer(pc);
}

void Core::on_block(uc_engine*, uint64_t address, uint32_t size, void* data) {
  auto* c = static_cast<Core*>(data);
  c->previous_block_end_ = c->resumed_last_ ? *c->resumed_last_ + 4 : c->block_end_;
  c->resumed_last_.reset();
  c->block_start_ = static_cast<uint32_t>(address);
  c->block_end_ = static_cast<uint32_t>(address + size);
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
  if (c->max_insns_ != 0 && c->tally_ > c->max_insns_) {
    c->end(kLimit, "instruction limit of " + std::to_string(c->max_insns_) + " reached in the block at " + hex(address),
           static_cast<uint32_t>(address));
    return;
  }
  for (const auto& observer : c->block_observers_) observer();
}

void Core::on_interrupt(uc_engine*, uint32_t intno, void* data) {
  auto* c = static_cast<Core*>(data);
  if (c->ended_) return;
  if (c->exception_handler_) {
    c->exception_handler_(intno);
  } else {
    c->report_exception(intno);
  }
}

void Core::report_exception(uint32_t intno) {
  switch (intno) {
    case kIntTlbRefill: case kIntTlbModified: case kIntTlbLoad: case kIntTlbStore: {
      const auto pc = find_access(0, true);
      const std::string what = "an access to kuseg (below 0x80000000), which the machine leaves unmapped";
      if (pc) return end(kBadAccess, what + ", " + at_pc(*pc), *pc);
      return end(kBadAccess, what + ", in the block at " + hex(block_start_), block_start_);
    }
    default:
      break;
  }
  const auto fault = locate_fault(intno);
  if (!fault) {
    end(kCpuException, exception_name(intno) + " in the block at " + hex(block_start_), block_start_);
    return;
  }
  if (fault->bad_address == fault->pc) {
    // fetch_fault(): the jump is the block's last but one instruction.
    end(kCpuException, "address error: a jump to " + hex(fault->pc) + ", not word-aligned, at " + at_pc(block_end_ - 8),
        fault->pc);
    return;
  }
  std::string what = exception_name(intno);
  if (intno == kIntTrap) what = "trap with code " + std::to_string(isa::trap_code(word_at(fault->pc).value_or(0)));
  if (fault->bad_address) what += " of address " + hex(*fault->bad_address);
  end(kCpuException, what + " at " + at_pc(fault->pc, fault->branch), fault->pc);
}

std::string Core::at_pc(uint32_t pc, std::optional<uint32_t> branch) const {
  if (!branch) return at_pc(pc);
  return at_pc(pc) + " in the delay slot of the branch at " + at_pc(*branch);
}

std::optional<uint32_t> Core::slot_of(uint32_t pc) const {
  const uint32_t b = pc - 4;
  // The branch ran in this block, or ended the block before (a page
  // boundary between a branch and its slot).
  const bool ran = (b >= block_start_ && b < block_end_) || (pc == block_start_ && previous_block_end_ == pc);
  if (!ran || !isa::is_branch(word_at(b).value_or(0))) return std::nullopt;
  return b;
}

// Unicorn's PC is stale in an exception: an exception the instruction
// always raises ends its block (the block's last instruction raised it);
// one that depends on the operands is found from the registers, which the
// faulting instruction has not changed (an earlier one of the block whose
// operands changed since could match too: the first match is taken).
std::optional<Fault> Core::locate_fault(uint32_t intno) const {
  std::optional<uint32_t> pc;
  std::optional<uint32_t> bad;
  switch (intno) {
    case kIntDebugBreak: case kIntSyscall: case kIntBreak: case kIntCopUnusable: case kIntReserved:
      pc = faulting_pc();
      break;
    case kIntTrap:
      pc = firing_trap();
      break;
    case kIntOverflow:
      for (uint32_t at = block_start_; at < block_end_ && !pc; at += 4) {
        const uint32_t w = word_at(at).value_or(0);
        if (isa::overflows(w, reg(isa::rs(w)), reg(isa::rt(w)))) pc = at;
      }
      break;
    case kIntAddressLoad: case kIntAddressStore:
      pc = misaligned_access(intno == kIntAddressStore);
      if (!pc && intno == kIntAddressLoad) return fetch_fault();
      if (pc) bad = access_address(word_at(*pc).value_or(0));
      break;
    default:
      break;
  }
  if (!pc) return std::nullopt;
  const auto branch = slot_of(*pc);
  return Fault{*pc, branch, bad, executed_before(*pc) - (branch ? 1 : 0)};
}

std::optional<uint32_t> Core::access_address(uint32_t w) const {
  if (isa::is_based_access(w)) return reg(isa::rs(w)) + isa::simm(w);
  if (isa::is_indexed_access(w)) return reg(isa::rs(w)) + reg(isa::rt(w));
  return std::nullopt;
}

// The first load (or store) of the block whose address, from the registers
// now, is not a multiple of its size.
std::optional<uint32_t> Core::misaligned_access(bool store) const {
  for (uint32_t pc = block_start_; pc < block_end_; pc += 4) {
    const uint32_t w = word_at(pc).value_or(0);
    const auto ea = access_address(w);
    if (ea && isa::is_store(w) == store && *ea % isa::access_alignment(w) != 0) return pc;
  }
  return std::nullopt;
}

// An address error on fetch: the block ended with a jump register and its
// slot, and the jump's target is not a word address (the target block
// never starts).  The slot did not change the jump's register in kolu's
// code; for an image whose slot does, the target named is the register's
// new value.
std::optional<Fault> Core::fetch_fault() const {
  if (block_end_ - block_start_ < 8) return std::nullopt;
  const uint32_t w = word_at(block_end_ - 8).value_or(0);
  if (isa::op(w) != isa::kSpecial || (isa::funct(w) != isa::kFnJr && isa::funct(w) != isa::kFnJalr)) return std::nullopt;
  const uint32_t target = reg(isa::rs(w));
  if (target % 4 == 0) return std::nullopt;
  return Fault{target, std::nullopt, target, tally_};
}

bool Core::trap_fires(uint32_t w) const {
  return isa::is_trap(w) && isa::trap_fires(w, reg(isa::rs(w)), reg(isa::rt(w)));
}

std::optional<uint32_t> Core::firing_trap() const {
  for (uint32_t pc = block_start_; pc < block_end_; pc += 4) {
    const auto w = word_at(pc);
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
    const auto ea = access_address(*w);
    if (ea && (kuseg ? *ea < 0x80000000 : address - *ea < 8)) return pc;
  }
  return std::nullopt;
}

void Core::bad_access(const std::string& what, uint32_t address, bool fetch) {
  // The boot-time exception vectors (Status.BEV set) lie in ROM, which the
  // machine does not have: say so rather than only the address.
  const bool boot_vector = (address & 0xfffffc00) == 0xbfc00000;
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

/*
 * Runs the image as a board would: each exception the emulator reports becomes the CPU's own entry
 * to the image's vector, the two 16550 UARTs are served from one mapped page, and the run ends at
 * a UHI exit. The constructor finds where EPC, Cause, EBase, BadVAddr and the pending branch sit
 * in the emulator's saved context, maps the UART page and hooks exceptions and exit-port stores.
 * Both on_exception and raise lead to deliver, which edits a saved copy of the context, restores
 * it, sets Status.EXL and resumes at the vector. The store hook sets exit_port_ and uhi_exit
 * checks it; LSR reads and THR writes share idle_polls_.
 */
#include "tools/mipsmon/machine/board_path.h"

#include <stdexcept>

#include "contract/machine_contract.h"
#include "contract/mips_isa.h"

namespace mipsmon {

namespace isa = kolu::isa;

namespace {

using isa::kExcSyscall, isa::kExcBreak, isa::kExcReserved, isa::kExcCopUnusable, isa::kExcTrap;
using isa::kExcAddressLoad, isa::kExcAddressStore, isa::kExcOverflow;
using isa::kStatusExl, isa::kStatusBev, isa::kCauseBd, isa::kGeneralVector, isa::kBootVectorBase;
constexpr uint32_t kUhiExit = 1;                   // UHI operation in $t9

// The 16550s: their page, and each one's registers within it.
constexpr uint32_t kUartPage = (KOLU_BOARD_CONSOLE_UART & kPhysMask) & ~0xfffu;
static_assert(((KOLU_BOARD_ERROR_UART & kPhysMask) & ~0xfffu) == kUartPage, "both UARTs in one page");
constexpr uint32_t kThr = 0, kLcr = 3, kLsr = 5;
constexpr uint8_t kLsrIdle = 0x60;  // transmitter holding register and shift register empty
constexpr uint8_t kLcrDlab = 0x80;

// Cause.ExcCode of each exception the image's vector serves (UC's numbering
// in).
std::optional<uint32_t> exc_code(uint32_t intno) {
  // An interrupt number not listed gives nullopt, which makes on_exception report the exception
  // instead of delivering it.
  switch (intno) {
    case kIntAddressLoad: return kExcAddressLoad;
    case kIntAddressStore: return kExcAddressStore;
    case kIntSyscall: return kExcSyscall;
    case kIntBreak: return kExcBreak;
    case kIntReserved: return kExcReserved;
    case kIntCopUnusable: return kExcCopUnusable;
    case kIntOverflow: return kExcOverflow;
    case kIntTrap: return kExcTrap;
    default: return std::nullopt;
  }
}

// The fallback makes deliver's message read "an exception at pc ..." for a code that
// exception_name does not name.
const char* exception_text(uint32_t exc_code) {
  const char* name = exception_name(exc_code);
  return name != nullptr ? name : "an";
}

}  // namespace

const char* exception_name(uint32_t exc_code) {
  switch (exc_code) {
    case kExcSyscall: return "syscall";
    case kExcBreak: return "break";
    case kExcReserved: return "reserved-instruction";
    case kExcCopUnusable: return "coprocessor-unusable";
    case kExcTrap: return "trap";
    case kExcAddressLoad: return "address-error (load or fetch)";
    case kExcAddressStore: return "address-error (store)";
    case kExcOverflow: return "overflow";
    default: return nullptr;
  }
}

BoardPath::BoardPath(Core& core, Streams& streams, Stats& stats, const Options& options)
    : core_(core),
      streams_(streams),
      stats_(stats),
      fixed_vectors_(options.fixed_vectors),
      emulate_rdhwr_(options.emulate_rdhwr),
      no_exceptions_(options.no_exceptions),
      uarts_{{(KOLU_BOARD_CONSOLE_UART & kPhysMask) - kUartPage, true},
             {(KOLU_BOARD_ERROR_UART & kPhysMask) - kUartPage, false}} {
  // Without the EPC and Cause offsets deliver could not enter any vector, so a model where the
  // probe fails cannot use the board path at all.
  const auto layout = find_exception_layout(core.cpu().uc_model, core.cpu().ebase);
  if (!layout)
    throw std::runtime_error(std::string("cannot find the exception registers in the emulator's CPU state of the ") +
                             core.cpu().name + ", which the board path needs");
  layout_ = *layout;
  // Unlike the exception layout, either part of the fault layout may be missing; deliver checks
  // each before use.
  faults_ = find_fault_layout(core.cpu().uc_model);
  // One context buffer, allocated once and reused by every delivery.
  context_ = std::make_unique<SavedContext>(core.uc());
  // The read and write callbacks get offsets from kUartPage, which is why each Uart's base is
  // stored as a page offset.
  if (uc_mmio_map(core.uc(), kUartPage, 0x1000, uart_read, this, uart_write, this) != UC_ERR_OK)
    throw std::runtime_error("cannot map the UARTs");
  core.on_exception([this](uint32_t intno) { on_exception(intno); });
  // The exit port is RAM: each store to it is looked at as it happens.
  for (const uint32_t base : {KOLU_KSEG0, KOLU_KSEG1}) {
    // The exit port is hooked at both its kseg0 and kseg1 addresses, covering its four bytes, so a
    // store through either alias is seen.
    const uint32_t at = base + (KOLU_EXIT_PORT & kPhysMask);
    core.hook(UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(exit_port_write), this, at, at + 3);
  }
}

void BoardPath::exit_port_write(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value, void* data) {
  auto* self = static_cast<BoardPath*>(data);
  // A narrower or misaligned store ends the run at the current PC and leaves exit_port_ as it was.
  if (size != 4 || (address & 3) != 0) {
    self->core_.end(kBadAccess, "a " + std::to_string(size) + "-byte store to " + hex(address) +
                                    ": the exit port takes one aligned word",
                    self->core_.read(UC_MIPS_REG_PC));
    return;
  }
  // The last aligned word stored is the one uhi_exit compares against.
  self->exit_port_ = static_cast<uint32_t>(value);
}

bool BoardPath::may_raise(uint32_t w) const {
  // rdhwr $29 counts only when the machine emulates the missing UserLocal.
  return isa::is_cop1(w) || isa::is_trap(w) || isa::is_break(w) || isa::is_sdbbp(w) ||
         (emulate_rdhwr_ && isa::is_rdhwr_tp(w)) || isa::is_syscall(w);
}

bool BoardPath::raises(uint32_t w) const {
  // A conditional trap raises only when its condition holds now; every other instruction in the
  // set always raises.
  if (isa::is_trap(w)) return core_.trap_fires(w);
  return may_raise(w);
}

void BoardPath::raise(uint32_t epc, uint32_t word, bool in_slot, uint64_t executed) {
  // Cop-unusable is the default for a coprocessor 1 instruction; each later test overrides it for
  // its own kind, and sdbbp ends the run without being delivered.
  uint32_t code = kExcCopUnusable;
  if (isa::is_trap(word)) code = kExcTrap;
  if (isa::is_break(word)) code = kExcBreak;
  if (isa::is_rdhwr_tp(word)) code = kExcReserved;
  if (isa::is_syscall(word)) code = kExcSyscall;
  if (isa::is_sdbbp(word)) {
    core_.end(kCpuException, "sdbbp in the delay slot of the branch at " + hex(epc) + ": not supported", epc);
    return;
  }
  deliver(code, epc, in_slot, word, executed);
}

void BoardPath::on_exception(uint32_t intno) {
  // Only sdbbp 1 with the exit operation is served here; any other debug break is reported as the
  // emulator's exception.
  if (intno == kIntDebugBreak) {
    const uint32_t pc = core_.faulting_pc();
    if (!uhi_exit(pc, core_.word_at(pc).value_or(0))) core_.report_exception(intno);
    return;
  }
  // Unicorn reports an exception in a delay slot as the slot's own (EPC =
  // the slot, Cause.BD clear): the machine finds the branch and delivers it
  // as the CPU does.
  const auto code = exc_code(intno);
  // For a fault in a delay slot, fault->epc() is the branch's address and branch is set, so the
  // exception is delivered with BD.
  const auto fault = code ? core_.locate_fault(intno) : std::nullopt;
  if (!fault) return core_.report_exception(intno);
  deliver(*code, fault->epc(), fault->branch.has_value(), core_.word_at(fault->pc).value_or(0), fault->executed,
          fault->bad_address);
}

// UHI semihosting: sdbbp 1 with the operation in $t9; exit (1) leaves with
// the status in $a0.
bool BoardPath::uhi_exit(uint32_t pc, uint32_t w) {
  // Returning false lets on_exception report the sdbbp as an exception.
  if (!isa::is_sdbbp(w) || isa::sdbbp_code(w) != 1) return false;
  const uint32_t op = core_.reg(isa::kRegT9);
  if (op != kUhiExit) {
    core_.end(kCpuException, "UHI semihosting operation " + std::to_string(op) + " at pc " + hex(pc) +
                                 ": the machine serves only exit (1)",
              pc);
    return true;
  }
  const auto status = static_cast<int32_t>(core_.reg(isa::kRegA0));
  // If the image stored a status, the UHI status must equal it: for example, 3 stored and $a0 = 3
  // ends with kFailure, while $a0 = 0 ends with an error.
  if (exit_port_ && *exit_port_ != static_cast<uint32_t>(status)) {
    core_.end(kCpuException, "UHI exit with status " + std::to_string(status) + " at pc " + hex(pc) +
                                 " after the status " + std::to_string(static_cast<int32_t>(*exit_port_)) +
                                 " was stored to the exit port",
              pc);
  } else if (!exit_port_ && no_exceptions_) {
    core_.end(kCpuException, "UHI exit at pc " + hex(pc) + " without a store of the status to the exit port " +
                                 hex(KOLU_EXIT_PORT) + " before it (--no-exceptions)",
              pc);
  } else {
    // With no status stored and exceptions allowed, $a0 alone decides: 0 is success, anything else
    // failure.
    core_.end(status == 0 ? kSuccess : kFailure, "", pc);
  }
  return true;
}

// What the CPU does on an exception: EPC (unless one is being served
// already), Cause, Status.EXL, then the vector.  The instruction that
// raised it has not executed.
void BoardPath::deliver(uint32_t exc_code, uint32_t epc, bool in_slot, uint32_t word, uint64_t executed,
                        std::optional<uint32_t> bad_address) {
  // On a core without exceptions, the first exception ends the run; nothing is counted or changed.
  if (no_exceptions_) {
    core_.end(kCpuException, std::string(exception_text(exc_code)) + " exception at pc " + hex(epc) + " (" +
                                 hex(word) + (in_slot ? ", in a delay slot" : "") +
                                 "): the run may take no exception (--no-exceptions)",
              epc);
    return;
  }
  ++stats_.exceptions;
  const uint32_t status = core_.read(UC_MIPS_REG_CP0_STATUS);
  // Cause and BadVAddr cannot be set through the register interface, so they are edited as words
  // of a saved context and then restored.
  context_->save();
  // Clears BD, CE and ExcCode and keeps the other bits of Cause.
  uint32_t cause = context_->word(layout_.cause) & ~(kCauseBd | isa::kCauseCeMask | isa::kCauseExcMask);
  cause |= exc_code << isa::kCauseExcShift;
  // CE = 1 names coprocessor 1 as the unusable one.
  if (exc_code == kExcCopUnusable && isa::is_cop1(word)) cause |= 1u << isa::kCauseCeShift;
  // With EXL already set, EPC and BD keep the values of the exception being served.
  if ((status & kStatusExl) == 0) {
    context_->set_word(layout_.epc, epc);
    if (in_slot) cause |= kCauseBd;
  }
  context_->set_word(layout_.cause, cause);
  if (bad_address && faults_.badvaddr) context_->set_word(*faults_.badvaddr, *bad_address);
  if (in_slot) {
    if (!faults_.branch_state) {
      core_.end(kEmulatorError, "an exception in the delay slot of the branch at " + hex(epc) +
                                    ": cannot find the emulator's pending branch in its CPU state to cancel it");
      return;
    }
    // Clearing the branch bits cancels the emulator's pending branch, so the branch whose slot
    // faulted is not completed after the resume at the vector.
    context_->set_word(*faults_.branch_state, context_->word(*faults_.branch_state) & ~faults_.branch_bits);
  }
  // The restore comes before the Status write, which it would otherwise overwrite.
  context_->restore();
  core_.write(UC_MIPS_REG_CP0_STATUS, status | kStatusExl);
  uint32_t vector;
  // BEV set ends the run, but only after EPC, Cause and EXL are already in place.
  if ((status & kStatusBev) != 0) {
    // The boot-time vectors lie in ROM, which this machine does not have.
    vector = kBootVectorBase + kGeneralVector;
    return core_.end(kCpuException,
                     "exception code " + std::to_string(exc_code) + " at " + core_.at_pc(epc) + " goes to " + hex(vector) +
                         ", the boot-time vector (Status.BEV set), outside RAM",
                     epc);
  } else if (fixed_vectors_ || !layout_.ebase) {
    vector = KOLU_KSEG0 + kGeneralVector;
  } else {
    // EBase's base field plus the general offset 0x180.
    vector = (context_->word(*layout_.ebase) & isa::kEbaseBaseMask) + kGeneralVector;
  }
  core_.exception_entered(exc_code, epc, in_slot);
  core_.resume(vector, executed);
}

// The UARTs of a harness that models only the transmit register and LSR.
void BoardPath::strict_uart_fault(const char* what, uint64_t offset) {
  uart_fault(std::string(what) + " UART register " + hex(KOLU_KSEG1 + kUartPage + offset) +
             ": with --no-exceptions the UARTs are THR (write) and LSR (read) only");
}

void BoardPath::uart_fault(const std::string& why) { core_.end(kBadAccess, why, core_.read(UC_MIPS_REG_PC)); }

// Each UART owns eight register offsets from its base; an offset outside both gives nullptr, and
// the access is then ignored, a read returning 0.
BoardPath::Uart* BoardPath::uart_at(uint64_t offset, uint32_t& reg) {
  for (Uart& u : uarts_) {
    if (offset >= u.base && offset < u.base + 8) {
      reg = static_cast<uint32_t>(offset - u.base);
      return &u;
    }
  }
  return nullptr;
}

// A 16550's registers are bytes: a wider access reaches the registers
// beside the one it names, which no driver means to.
bool BoardPath::byte_access(const char* what, uint64_t offset, unsigned size) {
  // A one-byte access passes; any other width ends the run as a bad access.
  if (size == 1) return true;
  uart_fault("a " + std::to_string(size) + "-byte " + what + " UART register " +
             hex(KOLU_KSEG1 + kUartPage + offset) + ": its registers are single bytes");
  return false;
}

uint64_t BoardPath::uart_read(uc_engine*, uint64_t offset, unsigned size, void* data) {
  auto* self = static_cast<BoardPath*>(data);
  uint32_t reg = 0;
  Uart* u = self->uart_at(offset, reg);
  if (u == nullptr || !self->byte_access("read of", offset, size)) return 0;
  // In strict mode, a read of any register but LSR ends the run.
  if (reg != kLsr && self->no_exceptions_) {
    self->strict_uart_fault("read of", offset);
    return 0;
  }
  if (reg == kLsr) {
    // The run ends with kLimit exactly when the count reaches kMaxIdlePolls; that read still
    // returns the idle LSR value.
    if (++self->idle_polls_ == kMaxIdlePolls)
      self->core_.end(kLimit,
                      "LSR read " + std::to_string(kMaxIdlePolls) +
                          " times in a row without a byte written, though it shows THR free: a poll that never ends",
                      self->core_.read(UC_MIPS_REG_PC));
    return self->core_.device_value(kLsrIdle, size);
  }
  // LCR reads back what was last written to it; every other register reads 0.
  if (reg == kLcr) return u->lcr;
  return 0;
}

void BoardPath::uart_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* data) {
  auto* self = static_cast<BoardPath*>(data);
  uint32_t reg = 0;
  Uart* u = self->uart_at(offset, reg);
  if (u == nullptr || !self->byte_access("write to", offset, size)) return;
  // In strict mode, a write to any register but THR ends the run.
  if (reg != kThr && self->no_exceptions_) return self->strict_uart_fault("write to", offset);
  const auto byte = static_cast<uint8_t>(value);
  if (reg == kLcr) {
    u->lcr = byte;
  } else if (reg == kThr && (u->lcr & kLcrDlab) == 0) {
    self->idle_polls_ = 0;
    if (u->console) {
      self->streams_.console_byte(byte);
    } else {
      self->streams_.error_byte(byte);
    }
  }
}

}  // namespace mipsmon

/*
 * Emulates the board's exception entry and its two 16550 UARTs for the emulator core. The
 * constructor finds where Cause, EPC and optionally EBase sit in the emulator's CPU state, maps
 * one MMIO page for both UARTs, and hooks the core's exceptions. Exceptions arrive either from the
 * core's hook (on_exception) or from the instruction watch through raise; both end in deliver,
 * which edits the saved context the way the CPU would and resumes at the general vector. UART
 * transmit writes go to the console or error stream; status reads always report an idle
 * transmitter.
 */
#include "board_path.h"

#include <stdexcept>

#include "platform/mips/machine_contract.h"
#include "platform/mips/mips_isa.h"

namespace mipsmon {

namespace isa = kolu::isa;

namespace {

// Cause.ExcCode of the exceptions the board path delivers.
constexpr uint32_t kExcSyscall = 8, kExcBreak = 9, kExcReserved = 10, kExcCopUnusable = 11, kExcTrap = 13;

constexpr uint32_t kStatusExl = 1u << 1, kStatusBev = 1u << 22;
constexpr uint32_t kCauseBd = 1u << 31, kCauseCe1 = 1u << 28;
constexpr uint32_t kGeneralVector = 0x180;
constexpr uint32_t kBootVectorBase = 0xbfc00200;  // Status.BEV set
constexpr uint32_t kUhiExit = 1;                   // UHI operation in $t9

// The 16550s: their page, and each one's registers within it.
constexpr uint32_t kUartPage = (KOLU_BOARD_CONSOLE_UART & kPhysMask) & ~0xfffu;
// One uc_mmio_map of kUartPage serves both UARTs, so their registers must share a page.
static_assert(((KOLU_BOARD_ERROR_UART & kPhysMask) & ~0xfffu) == kUartPage, "both UARTs in one page");
constexpr uint32_t kThr = 0, kLcr = 3, kLsr = 5;
// Returned for every LSR read, so guest code polling for room to transmit never waits.
constexpr uint8_t kLsrIdle = 0x60;  // transmitter holding register and shift register empty
constexpr uint8_t kLcrDlab = 0x80;

}  // namespace

BoardPath::BoardPath(Core& core, Streams& streams, Stats& stats, bool fixed_vectors, bool emulate_rdhwr)
    : core_(core),
      streams_(streams),
      stats_(stats),
      fixed_vectors_(fixed_vectors),
      emulate_rdhwr_(emulate_rdhwr),
      uarts_{{(KOLU_BOARD_CONSOLE_UART & kPhysMask) - kUartPage, true},
             {(KOLU_BOARD_ERROR_UART & kPhysMask) - kUartPage, false}} {
  // Without the Cause and EPC offsets deliver cannot write them, so the path refuses to start.
  const auto layout = find_exception_layout(core.cpu().uc_model, core.cpu().ebase);
  if (!layout)
    throw std::runtime_error(std::string("cannot find the exception registers in the emulator's CPU state of the ") +
                             core.cpu().name + ", which the board path needs");
  layout_ = *layout;
  context_ = std::make_unique<SavedContext>(core.uc());
  if (uc_mmio_map(core.uc(), kUartPage, 0x1000, uart_read, this, uart_write, this) != UC_ERR_OK)
    throw std::runtime_error("cannot map the UARTs");
  // Registered last, so no exception reaches on_exception before layout_ and context_ are set.
  core.on_exception([this](uint32_t intno) { on_exception(intno); });
}

bool BoardPath::may_raise(uint32_t w) const {
  return isa::is_cop1(w) || isa::is_trap(w) || isa::is_break(w) || isa::is_sdbbp(w) ||
         (emulate_rdhwr_ && isa::is_rdhwr_tp(w)) || isa::is_syscall(w);
}

// A conditional trap counts only when core_.trap_fires says its condition holds; every other
// candidate raises whenever may_raise accepts it.
bool BoardPath::raises(uint32_t w) const {
  if (isa::is_trap(w)) return core_.trap_fires(w);
  return may_raise(w);
}

// Later tests override earlier ones, so cop1 words keep the default coprocessor-unusable code and
// the more specific kinds replace it.
void BoardPath::raise(uint32_t epc, uint32_t word, bool in_slot, uint64_t executed) {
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
  // Each of these ends its block: the block's last instruction raised it
  // (never one in a delay slot, which the instruction watch delivers from
  // its branch).
  const uint32_t pc = core_.faulting_pc();
  // An unreadable pc yields word 0, which matches none of the isa tests.
  const uint32_t w = core_.word_at(pc).value_or(0);
  const uint64_t before = core_.executed_before(pc);
  switch (intno) {
    case kIntDebugBreak:
      if (!uhi_exit(pc, w)) core_.report_exception(intno);
      return;
    case kIntSyscall: return deliver(kExcSyscall, pc, false, w, before);
    case kIntBreak: return deliver(kExcBreak, pc, false, w, before);
    case kIntCopUnusable: return deliver(kExcCopUnusable, pc, false, w, before);
    case kIntReserved: return deliver(kExcReserved, pc, false, w, before);
    case kIntTrap:
      // A trap whose firing instruction cannot be found falls through to the default report.
      if (const auto at = core_.firing_trap())
        return deliver(kExcTrap, *at, false, core_.word_at(*at).value_or(0), core_.executed_before(*at));
      [[fallthrough]];
    default:
      core_.report_exception(intno);
  }
}

// UHI semihosting: sdbbp 1 with the operation in $t9; exit (1) leaves with
// the status in $a0.
bool BoardPath::uhi_exit(uint32_t pc, uint32_t w) {
  // Only sdbbp code 1 is UHI; returning false lets on_exception report any other debug break.
  if (!isa::is_sdbbp(w) || isa::sdbbp_code(w) != 1) return false;
  const uint32_t op = core_.reg(isa::kRegT9);
  if (op != kUhiExit) {
    core_.end(kCpuException, "UHI semihosting operation " + std::to_string(op) + " at pc " + hex(pc) +
                                 ": the machine serves only exit (1)",
              pc);
    return true;
  }
  // Read as signed: 0 succeeds, any other value, negative included, fails.
  const auto status = static_cast<int32_t>(core_.reg(isa::kRegA0));
  core_.end(status == 0 ? kSuccess : kFailure, "", pc);
  return true;
}

// What the CPU does on an exception: EPC (unless one is being served
// already), Cause, Status.EXL, then the vector.  The instruction that
// raised it has not executed.
void BoardPath::deliver(uint32_t exc_code, uint32_t epc, bool in_slot, uint32_t word, uint64_t executed) {
  ++stats_.exceptions;
  const uint32_t status = core_.read(UC_MIPS_REG_CP0_STATUS);
  context_->save();
  // Clears BD (bit 31), the CE field (bits 28-29) and ExcCode (bits 2-6) before the new code goes
  // in; code 11 with a cop1 word gives 0x2c | 0x10000000.
  uint32_t cause = context_->word(layout_.cause) & ~(kCauseBd | (3u << 28) | (31u << 2));
  cause |= exc_code << 2;
  if (exc_code == kExcCopUnusable && isa::is_cop1(word)) cause |= kCauseCe1;
  // With EXL already set the earlier EPC and BD stay, so the handler returns to the first
  // exception.
  if ((status & kStatusExl) == 0) {
    context_->set_word(layout_.epc, epc);
    if (in_slot) cause |= kCauseBd;
  }
  context_->set_word(layout_.cause, cause);
  context_->restore();
  // Written after restore so that the restored context does not replace EXL; status still holds
  // the value read before the exception, which the EXL and BEV tests use.
  core_.write(UC_MIPS_REG_CP0_STATUS, status | kStatusExl);
  uint32_t vector;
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
    // EBase 0x80001000 gives the vector 0x80001180; the low 12 bits of EBase are not part of the
    // base.
    vector = (context_->word(*layout_.ebase) & 0xfffff000) + kGeneralVector;
  }
  core_.resume(vector, executed);
}

// Offsets are relative to kUartPage; each UART takes 8 register offsets from its base, and reg
// receives the offset within them.
BoardPath::Uart* BoardPath::uart_at(uint64_t offset, uint32_t& reg) {
  for (Uart& u : uarts_) {
    if (offset >= u.base && offset < u.base + 8) {
      reg = static_cast<uint32_t>(offset - u.base);
      return &u;
    }
  }
  return nullptr;
}

uint64_t BoardPath::uart_read(uc_engine*, uint64_t offset, unsigned, void* data) {
  auto* self = static_cast<BoardPath*>(data);
  uint32_t reg = 0;
  Uart* u = self->uart_at(offset, reg);
  if (u == nullptr) return 0;
  if (reg == kLsr) return kLsrIdle;
  if (reg == kLcr) return u->lcr;
  return 0;
}

void BoardPath::uart_write(uc_engine*, uint64_t offset, unsigned, uint64_t value, void* data) {
  auto* self = static_cast<BoardPath*>(data);
  uint32_t reg = 0;
  Uart* u = self->uart_at(offset, reg);
  if (u == nullptr) return;
  const auto byte = static_cast<uint8_t>(value);
  if (reg == kLcr) {
    u->lcr = byte;
  } else if (reg == kThr && (u->lcr & kLcrDlab) == 0) {
    if (u->console) {
      self->streams_.console_byte(byte);
    } else {
      self->streams_.error_byte(byte);
    }
  }
}

}  // namespace mipsmon

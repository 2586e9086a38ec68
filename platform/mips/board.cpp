// The resident monitor of boards: what a machine that does not intercept
// the image's traps needs done on an exception.  board.S saves the
// registers and calls kolu_board_exception; it resumes at the EPC left in
// the frame.
//
//   console trap (teq $zero,$zero)    $v0's byte to the console UART
//   error trap (teq $zero,$zero,1)    $v0's byte to the error UART
//   break 0xffff0 / 0xfffff           leave the emulator with status 0 / 1
//   rdhwr rt,$29 (no UserLocal)       rt = the image's thread pointer
//   coprocessor unusable, CE = 1      no FPU: the instruction carried out by
//                                     the software FPU (fpu/emulate.h)
//   reserved: mfhc1, mthc1            an FPU without them: the odd register
//                                     of the pair, through mfc1/mtc1
//   reserved: ext, ins, seb, ...      a release 1 core: the release 2
//                                     integer instruction in software
//   anything else                     one line on the error UART, status 1
//
// The status leaves through MIPS UHI semihosting (`sdbbp 1`, operation 1 in
// $25, the status in $a0), which QEMU serves when run with -semihosting.
//
// This code is compiled for MIPS32 release 1 with -msoft-float (see
// CMakeLists.txt): it runs on any core the image may meet, and the compiler
// cannot put an FPU instruction into it.  The few that use the real FPU are
// in board.S and in inline assembly below, reached only when the core has
// one.
#include <stdint.h>

#include "platform/mips/board.h"
#include "platform/mips/fpu/emulate.h"
#include "platform/mips/fpu/integer.h"
#include "contract/machine_contract.h"
#include "contract/mips_isa.h"
#include "platform/mips/uart16550.h"

extern "C" {
extern char __kolu_tp[];
// The real FPU's register n (board.S).
uint32_t kolu_board_fpr_read(uint32_t n);
void kolu_board_fpr_write(uint32_t n, uint32_t value);

// The software FPU of a core without one, and the count of instructions it
// and the mfhc1/mthc1 service carried out (KOLU_SYM_FPU_EMULATED).
kolu::fpu::State kolu_fpu_state;
uint32_t kolu_fpu_emulated;
}

namespace kolu::board {
namespace {

using isa::kCauseBd, isa::kExcBreak, isa::kExcCopUnusable, isa::kExcReserved, isa::kExcTrap;

using uart::kFcr, uart::kIer, uart::kLcr, uart::kMcr, uart::kThr;
constexpr auto uart_reg = uart::reg;

bool console_ready, error_ready;

// 115200 baud 8N1 from the 1.8432 MHz clock, FIFOs off, no interrupts: the
// board's firmware may have left the UART in any state.
void uart_init(uint32_t base) {
  uart_reg(base, kIer) = 0;
  uart_reg(base, kLcr) = 0x80;  // divisor latch
  uart_reg(base, kThr) = 1;
  uart_reg(base, kIer) = 0;
  uart_reg(base, kLcr) = 0x03;
  uart_reg(base, kFcr) = 0;
  uart_reg(base, kMcr) = 0x03;  // DTR, RTS
}

void uart_out(uint32_t base, bool& ready, uint8_t c) {
  if (!ready) {
    uart_init(base);
    ready = true;
  }
  uart::put(base, c);
}

void err(char c) { uart_out(KOLU_BOARD_ERROR_UART, error_ready, static_cast<uint8_t>(c)); }

void err(const char* s) {
  while (*s != '\0') err(*s++);
}

void err_hex(uint32_t v, int digits) {
  err("0x");
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) err("0123456789abcdef"[(v >> shift) & 15]);
}

void err_dec(uint32_t v) {
  if (v >= 10) err_dec(v / 10);
  err(static_cast<char>('0' + v % 10));
}

[[noreturn]] void leave(int status) {
  register int a0 asm("$4") = status;
  register int op asm("$25") = 1;  // UHI exit
  asm volatile("sdbbp 1" : : "r"(a0), "r"(op) : "memory");
  // Without semihosting there is nowhere to go.
  for (;;) {
  }
}

const char* exception_name(uint32_t code) {
  static const char* const names[32] = {
      "interrupt", "TLB modified", "TLB miss on load or fetch", "TLB miss on store",
      "address error on load or fetch", "address error on store", "bus error on fetch", "bus error on data",
      "syscall", "break", "reserved instruction", "coprocessor unusable",
      "integer overflow", "trap", nullptr, "floating-point exception",
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "watch",
      "machine check", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "cache error"};
  return names[code] != nullptr ? names[code] : "reserved";
}

// The rest of a diagnostic line: where, and the registers that say why.
[[noreturn]] void report(const Frame& f, uint32_t pc) {
  err(" at pc ");
  err_hex(pc, 8);
  err(", EPC ");
  err_hex(f.epc, 8);
  err(", Cause ");
  err_hex(f.cause, 8);
  err(", BadVAddr ");
  err_hex(f.badvaddr, 8);
  err("\n");
  leave(1);
}

// One line on the error UART, then the failure status.
[[noreturn]] void fatal(const Frame& f, uint32_t code, uint32_t word) {
  err("kolu: ");
  if (code == kExcTrap) {
    err("trap with code ");
    err_dec(kolu::isa::trap_code(word));
  } else if (code == kExcBreak) {
    err("break with code ");
    err_hex(kolu::isa::break_code(word), 5);
  } else {
    err("exception ");
    err_dec(code);
    err(" (");
    err(exception_name(code));
    err(")");
  }
  report(f, f.epc + ((f.cause & kCauseBd) != 0 ? 4 : 0));
}

void set_reg(Frame& f, uint32_t n, uint32_t v) {
  if (n != 0) f.r[n] = v;
}

bool have_fpu() {
  uint32_t config1;
  asm volatile("mfc0 %0, $16, 1" : "=r"(config1));
  return (config1 & 1) != 0;  // Config1.FP
}

uint32_t fcsr() {
  if (!have_fpu()) return kolu_fpu_state.fcsr;
  uint32_t v;
  asm volatile(".set push\n\t.set hardfloat\n\tcfc1 %0, $31\n\t.set pop" : "=r"(v));
  return v;
}

// Where execution goes on after the branch or jump at `pc`, whose delay slot
// raised the exception (Cause.BD): the exception undid the branch, so the
// monitor completes it, link included.  False for an instruction it does not
// know as a branch.
bool branch_next(Frame& f, uint32_t pc, uint32_t& next) {
  const uint32_t b = *reinterpret_cast<const uint32_t*>(pc);
  isa::Branch br{};
  if (!isa::decode_branch(b, pc, f.r, isa::op(b) == isa::kCop1 ? fcsr() : 0, br)) return false;
  if (br.link >= 0) set_reg(f, static_cast<uint32_t>(br.link), pc + 8);
  // A likely branch not taken annuls its slot, so the slot never traps.
  next = br.taken ? br.target : pc + 8;
  return true;
}

// Memory as the software FPU sees it: the board's, directly.  A bad
// address faults inside the monitor, which ends the run.
bool load(uint32_t address, uint32_t size, uint32_t& value) {
  const volatile void* p = reinterpret_cast<const volatile void*>(address);
  value = size == 4 ? *static_cast<const volatile uint32_t*>(p)
          : size == 2 ? *static_cast<const volatile uint16_t*>(p) : *static_cast<const volatile uint8_t*>(p);
  return true;
}

bool store(uint32_t address, uint32_t size, uint32_t value) {
  volatile void* p = reinterpret_cast<volatile void*>(address);
  if (size == 4) {
    *static_cast<volatile uint32_t*>(p) = value;
  } else if (size == 2) {
    *static_cast<volatile uint16_t*>(p) = static_cast<uint16_t>(value);
  } else {
    *static_cast<volatile uint8_t*>(p) = static_cast<uint8_t>(value);
  }
  return true;
}

// The image's byte order, chosen by the compiler (-EB or -EL).
#ifdef __MIPSEB__
constexpr bool kBigEndian = true;
#else
constexpr bool kBigEndian = false;
#endif
constexpr fpu::Memory kMemory{load, store, kBigEndian};

fpu::Cpu cpu_of(Frame& f) { return fpu::Cpu{f.r, &f.hi, &f.lo, &kolu_fpu_state, &kMemory}; }

[[noreturn]] void emulation_failed(const Frame& f, const fpu::Resume& r) {
  err("kolu: ");
  switch (r.outcome) {
    case fpu::Outcome::fp_exception:
      err("floating-point exception (FCSR ");
      err_hex(kolu_fpu_state.fcsr, 8);
      err(") in ");
      break;
    case fpu::Outcome::flush_to_zero: err("FCSR.FS (flush to zero) is not emulated, asked for by "); break;
    case fpu::Outcome::address_error: err("address error in the emulated "); break;
    case fpu::Outcome::overflow: err("integer overflow in the emulated "); break;
    default: err("no FPU, and this instruction is not emulated: "); break;
  }
  err_hex(r.word, 8);
  report(f, r.pc);
}

// No FPU: the instruction at EPC (or in the slot after it) and the
// floating-point instructions that follow it, in software.
void emulate_fpu(Frame& f, bool in_slot) {
  fpu::Cpu cpu = cpu_of(f);
  const fpu::Resume r = fpu::emulate(cpu, f.epc, in_slot);
  kolu_fpu_emulated += r.emulated;
  if (r.outcome != fpu::Outcome::done) emulation_failed(f, r);
  f.epc = r.pc;
}

// A reserved-instruction exception that the monitor can carry out itself:
// rdhwr $29 without UserLocal, mfhc1/mthc1 on an FPU without them, a
// release 2 integer instruction on a release 1 core.
bool reserved(Frame& f, uint32_t word) {
  using namespace kolu::isa;
  if (is_rdhwr_tp(word)) {
    set_reg(f, rt(word), reinterpret_cast<uint32_t>(__kolu_tp));
    return true;
  }
  if (op(word) == kCop1 && (fmt(word) == kMfhc1 || fmt(word) == kMthc1)) {
    // FR = 0: the high word of the pair is the odd register.
    if (fmt(word) == kMfhc1) {
      set_reg(f, rt(word), kolu_board_fpr_read(fs(word) | 1));
    } else {
      kolu_board_fpr_write(fs(word) | 1, f.r[rt(word)]);
    }
    kolu_fpu_emulated += 1;
    return true;
  }
  fpu::Cpu cpu = cpu_of(f);
  return !is_cop1(word) && fpu::execute_integer(cpu, word) == fpu::Outcome::done;
}

}  // namespace
}  // namespace kolu::board

using kolu::board::Frame;

extern "C" void kolu_board_exception(Frame* frame) {
  using namespace kolu::board;
  Frame& f = *frame;
  const uint32_t code = kolu::isa::cause_exc_code(f.cause);
  const bool in_slot = (f.cause & kCauseBd) != 0;
  const uint32_t pc = f.epc + (in_slot ? 4 : 0);
  const bool no_fpu = code == kExcCopUnusable && kolu::isa::cause_ce(f.cause) == 1;  // coprocessor 1
  // Any other exception ends the run before *pc is read: after a fetch
  // error there is no instruction there.
  if (!no_fpu && code != kExcTrap && code != kExcBreak && code != kExcReserved) fatal(f, code, 0);
  const uint32_t word = no_fpu ? 0 : *reinterpret_cast<const uint32_t*>(pc);
  // One call site, so that emulate_fpu stays inlined on the hot path.
  if (no_fpu || (code == kExcReserved && kolu::isa::is_cop1(word) && !have_fpu())) {
    emulate_fpu(f, in_slot);
    return;
  }

  // Decide the branch before the slot's own effect changes a register.
  uint32_t next = pc + 4;
  if (in_slot && !branch_next(f, f.epc, next)) fatal(f, code, word);

  if (code == kExcTrap && word == KOLU_CONSOLE_TRAP_WORD) {
    uart_out(KOLU_BOARD_CONSOLE_UART, console_ready, static_cast<uint8_t>(f.r[kolu::isa::kRegV0]));
  } else if (code == kExcTrap && word == KOLU_ERROR_TRAP_WORD) {
    err(static_cast<char>(f.r[kolu::isa::kRegV0]));
  } else if (code == kExcReserved) {
    if (!reserved(f, word)) fatal(f, code, word);
  } else if (code == kExcBreak && kolu::isa::break_code(word) == KOLU_BREAK_SUCCESS) {
    leave(0);
  } else if (code == kExcBreak && kolu::isa::break_code(word) == KOLU_BREAK_FAILURE) {
    leave(1);
  } else {
    fatal(f, code, word);
  }
  f.epc = next;
}

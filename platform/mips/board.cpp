// The resident monitor of boards: what a machine that does not intercept
// the image's traps needs done on an exception.  board.S saves the
// registers and calls kolu_board_exception; it resumes at the EPC left in
// the frame.
//
//   console trap (teq $zero,$zero)    $v0's byte to the console UART
//   error trap (teq $zero,$zero,1)    $v0's byte to the error UART
//   break 0xffff0 / 0xfffff           leave the emulator with status 0 / 1
//   rdhwr rt,$29 (no UserLocal)       rt = the image's thread pointer
//   anything else                     one line on the error UART, status 1
//
// The status leaves through MIPS UHI semihosting (`sdbbp 1`, operation 1 in
// $25, the status in $a0), which QEMU serves when run with -semihosting.
#include <stdint.h>

#include "platform/mips/board.h"
#include "platform/mips/machine_contract.h"

extern "C" char __kolu_tp[];

namespace kolu::board {
namespace {

constexpr uint32_t kExcBreak = 9, kExcReserved = 10, kExcTrap = 13;
constexpr uint32_t kCauseBd = 1u << 31;
constexpr uint32_t kRdhwrTpMask = 0xffe0ffff, kRdhwrTp = 0x7c00e83b;  // rdhwr rt, $29
constexpr int kV0 = 2, kRa = 31;

// 16550 registers, byte offsets from the base.
constexpr uint32_t kThr = 0, kIer = 1, kFcr = 2, kLcr = 3, kMcr = 4, kLsr = 5;
constexpr uint8_t kLsrThre = 0x20;

volatile uint8_t& uart_reg(uint32_t base, uint32_t reg) { return *reinterpret_cast<volatile uint8_t*>(base + reg); }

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
  while ((uart_reg(base, kLsr) & kLsrThre) == 0) {
  }
  uart_reg(base, kThr) = c;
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

// One line on the error UART, then the failure status.
[[noreturn]] void fatal(const Frame& f, uint32_t code, uint32_t word) {
  err("kolu: ");
  if (code == kExcTrap) {
    err("trap with code ");
    err_dec((word >> 6) & 0x3ff);
  } else if (code == kExcBreak) {
    err("break with code ");
    err_hex((word >> 6) & 0xfffff, 5);
  } else {
    err("exception ");
    err_dec(code);
    err(" (");
    err(exception_name(code));
    err(")");
  }
  err(" at pc ");
  err_hex(f.epc + ((f.cause & kCauseBd) != 0 ? 4 : 0), 8);
  err(", EPC ");
  err_hex(f.epc, 8);
  err(", Cause ");
  err_hex(f.cause, 8);
  err(", BadVAddr ");
  err_hex(f.badvaddr, 8);
  err("\n");
  leave(1);
}

uint32_t field_rs(uint32_t w) { return (w >> 21) & 31; }
uint32_t field_rt(uint32_t w) { return (w >> 16) & 31; }

void set_reg(Frame& f, uint32_t n, uint32_t v) {
  if (n != 0) f.r[n] = v;
}

// Where execution goes on after the branch or jump at `pc`, whose delay slot
// raised the exception (Cause.BD): the exception undid the branch, so the
// monitor completes it, link included.  False for an instruction it does not
// know as a branch.
bool branch_next(Frame& f, uint32_t pc, uint32_t& next) {
  const uint32_t b = *reinterpret_cast<const uint32_t*>(pc), op = b >> 26, slot = pc + 4;
  const uint32_t rs = f.r[field_rs(b)], rt = f.r[field_rt(b)];
  const auto srs = static_cast<int32_t>(rs);
  const uint32_t relative = slot + (static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(b & 0xffff))) << 2);
  bool taken;
  uint32_t target = relative;
  int link = -1;
  if (op == 0 && ((b & 63) == 0x08 || (b & 63) == 0x09)) {  // jr, jalr
    taken = true;
    target = rs;
    if ((b & 63) == 0x09) link = static_cast<int>((b >> 11) & 31);
  } else if (op == 2 || op == 3) {  // j, jal
    taken = true;
    target = (slot & 0xf0000000) | ((b & 0x03ffffff) << 2);
    if (op == 3) link = kRa;
  } else if (op == 1 && (field_rt(b) & 0x0c) == 0) {  // bltz, bgez, their likely and linking forms
    const uint32_t sel = field_rt(b);
    taken = (sel & 1) != 0 ? srs >= 0 : srs < 0;
    if ((sel & 0x10) != 0) link = kRa;
  } else if ((op >= 4 && op <= 7) || (op >= 0x14 && op <= 0x17)) {  // beq, bne, blez, bgtz, likely forms
    switch (op & 3) {
      case 0: taken = rs == rt; break;
      case 1: taken = rs != rt; break;
      case 2: taken = srs <= 0; break;
      default: taken = srs > 0; break;
    }
  } else if (op == 0x11 && field_rs(b) == 8) {  // bc1f, bc1t and their likely forms
    uint32_t fcsr;
    asm volatile("cfc1 %0, $31" : "=r"(fcsr));
    const uint32_t cc = (b >> 18) & 7;
    const bool set = ((fcsr >> (cc == 0 ? 23 : 24 + cc)) & 1) != 0;
    taken = ((b >> 16) & 1) != 0 ? set : !set;
  } else {
    return false;
  }
  if (link >= 0) set_reg(f, static_cast<uint32_t>(link), pc + 8);
  // A likely branch not taken annuls its slot, so the slot never traps.
  next = taken ? target : pc + 8;
  return true;
}

}  // namespace
}  // namespace kolu::board

using kolu::board::Frame;

extern "C" void kolu_board_exception(Frame* frame) {
  using namespace kolu::board;
  Frame& f = *frame;
  const uint32_t code = (f.cause >> 2) & 31;
  const bool in_slot = (f.cause & kCauseBd) != 0;
  const uint32_t pc = f.epc + (in_slot ? 4 : 0);
  if (code != kExcTrap && code != kExcBreak && code != kExcReserved) fatal(f, code, 0);
  const uint32_t word = *reinterpret_cast<const uint32_t*>(pc);

  // Decide the branch before the slot's own effect changes a register.
  uint32_t next = pc + 4;
  if (in_slot && !branch_next(f, f.epc, next)) fatal(f, code, word);

  if (code == kExcTrap && word == KOLU_CONSOLE_TRAP_WORD) {
    uart_out(KOLU_BOARD_CONSOLE_UART, console_ready, static_cast<uint8_t>(f.r[kV0]));
  } else if (code == kExcTrap && word == KOLU_ERROR_TRAP_WORD) {
    err(static_cast<char>(f.r[kV0]));
  } else if (code == kExcReserved && (word & kRdhwrTpMask) == kRdhwrTp) {
    set_reg(f, field_rt(word), reinterpret_cast<uint32_t>(__kolu_tp));
  } else if (code == kExcBreak && ((word >> 6) & 0xfffff) == KOLU_BREAK_SUCCESS) {
    leave(0);
  } else if (code == kExcBreak && ((word >> 6) & 0xfffff) == KOLU_BREAK_FAILURE) {
    leave(1);
  } else {
    fatal(f, code, word);
  }
  f.epc = next;
}

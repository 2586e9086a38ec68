// The porting interface of the integer-only image: plain loads and stores
// that no core turns into an exception (machine_contract.h).  Console and
// error stream are bytes to the board path's two 16550 UARTs; the end of
// the run is a store to the exit port and the UHI exit.
#include "platform/mips/count_extend.h"
#include "contract/machine_contract.h"
#include "platform/mips/uart16550.h"
#include "runtime/port.h"

namespace kolu::port {
namespace {

// Count, sampled at every counter read and every progress byte (each
// drawing call), far less than 2^32 ticks apart.
CountExtension count_extension;

uint32_t read_count() {
  uint32_t count;
  asm volatile("mfc0 %0, $9" : "=r"(count));
  return count;
}

}  // namespace

void console_out(char c) { uart::put(KOLU_BOARD_CONSOLE_UART, static_cast<uint8_t>(c)); }

void error_out(char c) { uart::put(KOLU_BOARD_ERROR_UART, static_cast<uint8_t>(c)); }

uint32_t counter() { return count_extension.timed_read(read_count()); }

uint32_t counter_wraps() { return count_extension.wraps_between_reads(); }

void end_run(int status) {
  *reinterpret_cast<volatile uint32_t*>(KOLU_EXIT_PORT) = static_cast<uint32_t>(status);
  register int a0 asm("$4") = status;
  register int op asm("$25") = 1;  // UHI exit
  asm volatile(
      ".set push\n\t.set noreorder\n\t"
      "sdbbp 1\n"
      "1:\tb 1b\n\tnop\n\t.set pop"
      :
      : "r"(a0), "r"(op)
      : "memory");
  __builtin_unreachable();
}

void progress_out(uint8_t byte) {
  count_extension.sample(read_count());
  *reinterpret_cast<volatile uint8_t*>(KOLU_PROGRESS_PORT) = byte;
}

}  // namespace kolu::port

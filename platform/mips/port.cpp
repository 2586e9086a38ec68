// The porting interface realised on the bare MIPS machine: each operation is
// one instruction the machine's monitor understands (machine_contract.h).
#include "runtime/port.h"

#include "contract/machine_contract.h"

namespace kolu::port {

void console_out(char c) {
  register unsigned v0 asm("$2") = static_cast<unsigned char>(c);
  asm volatile("teq $zero, $zero" : : "r"(v0) : "memory");
}

void error_out(char c) {
  register unsigned v0 asm("$2") = static_cast<unsigned char>(c);
  asm volatile("teq $zero, $zero, 1" : : "r"(v0) : "memory");
}

uint32_t counter() {
  uint32_t count;
  asm volatile("mfc0 %0, $9" : "=r"(count));
  return count;
}

// The break is followed by a branch to itself, so the processor stays put if
// the machine lets it continue.
void end_run(int status) {
  if (status == 0) {
    asm volatile(
        ".set push\n\t.set noreorder\n\t"
        "break 0x3ff, 0x3f0\n"
        "1:\tb 1b\n\tnop\n\t.set pop" ::: "memory");
  } else {
    asm volatile(
        ".set push\n\t.set noreorder\n\t"
        "break 0x3ff, 0x3ff\n"
        "1:\tb 1b\n\tnop\n\t.set pop" ::: "memory");
  }
  __builtin_unreachable();
}

void progress_out(uint8_t byte) {
  *reinterpret_cast<volatile uint8_t*>(KOLU_PROGRESS_PORT) = byte;
}

}  // namespace kolu::port

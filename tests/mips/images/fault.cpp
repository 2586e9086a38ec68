// Prints a line, then faults in the way FAULT selects; nothing after the
// fault may reach the console.
#include "probe.h"

#define FAULT_DIVIDE 1
#define FAULT_UNMAPPED 2
#define FAULT_TRAP 3
#define FAULT_BREAK 4

int main(int, char**, char**) {
  probe::out("before\n");
#if FAULT == FAULT_DIVIDE
  volatile int zero = 0;
  volatile int q = 7 / zero;
  (void)q;
#elif FAULT == FAULT_UNMAPPED
  volatile int zero = 0;
  // kseg0 beyond the end of RAM.
  volatile int v = *reinterpret_cast<volatile int*>(0x90000000 + zero);
  (void)v;
#elif FAULT == FAULT_TRAP
  asm volatile("teq $zero, $zero, 5");
#elif FAULT == FAULT_BREAK
  asm volatile("break 5");
#endif
  probe::out("after\n");
  return 0;
}

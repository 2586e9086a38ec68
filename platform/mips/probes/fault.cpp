// Prints a line, then faults in the way FAULT selects; nothing after the
// fault may reach the console.
#include "probe.h"

#define FAULT_DIVIDE 1
#define FAULT_UNMAPPED 2
#define FAULT_TRAP 3
#define FAULT_BREAK 4
#define FAULT_CODE_STORE 5
#define FAULT_RODATA_STORE 6
#define FAULT_DATA_FETCH 7

extern "C" char __start[];  // start.S: the first instruction of the image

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
#elif FAULT == FAULT_CODE_STORE
  volatile uint32_t zero = 0;
  *reinterpret_cast<volatile uint32_t*>(__start + zero) = 0;
#elif FAULT == FAULT_RODATA_STORE
  // Through kseg1, the uncached view of the same RAM.
  static const uint32_t constants[] = {1, 2, 3};
  volatile uint32_t zero = 0;
  *reinterpret_cast<volatile uint32_t*>(reinterpret_cast<uintptr_t>(&constants[1]) + 0x20000000 + zero) = 0;
#elif FAULT == FAULT_DATA_FETCH
  static uint32_t code_in_data[] = {0x03e00008, 0};  // jr $ra; nop
  volatile uint32_t zero = 0;
  reinterpret_cast<void (*)()>(reinterpret_cast<uintptr_t>(code_in_data) + zero)();
#endif
  probe::out("after\n");
  return 0;
}

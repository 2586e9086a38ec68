// The slot rung of the board images, for a MIPS I core without
// exceptions: the console's transmit register written from branch delay
// slots (a taken branch, one not taken, a call, a return), and a load in a
// slot whose value the branch target uses one instruction later.  Prints
// "abcd\n", then "load 7\n"; on a board with Count, the Count difference
// across a read in a slot (1 on mipsmon: two instructions after the first
// read), as the main ladder's 4-slot does.
#include "board_profile.h"
#include "probe.h"

namespace {

// The store of the transmit register's width, as assembly text.
#if KOLU_PROFILE_CONSOLE_WIDTH == 4
#define KOLU_STORE "sw"
#elif KOLU_PROFILE_CONSOLE_WIDTH == 2
#define KOLU_STORE "sh"
#else
#define KOLU_STORE "sb"
#endif

// Waits until the console takes a byte: the store itself sits in a slot.
void wait_ready() {
#if KOLU_PROFILE_CONSOLE_STATUS != 0
  for (;;) {
    uint32_t v;
    if (KOLU_PROFILE_CONSOLE_STATUS_WIDTH == 1) v = *reinterpret_cast<volatile uint8_t*>(KOLU_PROFILE_CONSOLE_STATUS);
    else if (KOLU_PROFILE_CONSOLE_STATUS_WIDTH == 2) v = *reinterpret_cast<volatile uint16_t*>(KOLU_PROFILE_CONSOLE_STATUS);
    else v = *reinterpret_cast<volatile uint32_t*>(KOLU_PROFILE_CONSOLE_STATUS);
    if ((v & KOLU_PROFILE_CONSOLE_STATUS_MASK) == KOLU_PROFILE_CONSOLE_STATUS_READY) return;
  }
#endif
}

#define KOLU_SLOT_ASM(text) ".set push\n\t.set noreorder\n\t" text "\n\t.set pop"

}  // namespace

int main(int, char**, char**) {
  const uint32_t port = KOLU_PROFILE_CONSOLE_DATA;
  wait_ready();
  asm volatile(KOLU_SLOT_ASM("li $2, 'a'\n\tb 1f\n\t" KOLU_STORE " $2, 0(%0)\n\t" KOLU_STORE " $2, 0(%0)\n1:")
               : : "r"(port) : "$2", "memory");
  wait_ready();
  asm volatile(KOLU_SLOT_ASM("li $2, 'b'\n\tbne $zero, $zero, 1f\n\t" KOLU_STORE " $2, 0(%0)\n1:")
               : : "r"(port) : "$2", "memory");
  wait_ready();
  // A call whose slot writes c, its return's slot d.
  asm volatile(KOLU_SLOT_ASM("li $2, 'c'\n\tli $3, 'd'\n\tbgez $zero, 2f\n\tnop\n"
                             "1:\tjr $31\n\t" KOLU_STORE " $3, 0(%0)\n"
                             "2:\tjal 1b\n\t" KOLU_STORE " $2, 0(%0)\n")
               : : "r"(port) : "$2", "$3", "$31", "memory");
  probe::out("\n");
  // The load in the slot, its use one instruction into the target.
  uint32_t word = 7, r;
  asm volatile(KOLU_SLOT_ASM("b 1f\n\tlw %0, 0(%1)\n\tli %0, 9\n1:\tnop\n\taddu %0, %0, $zero")
               : "=&r"(r) : "r"(&word) : "memory");
  probe::out("load ");
  probe::out_dec(static_cast<int32_t>(r));
  probe::out("\n");
#if KOLU_PROFILE_COUNT
  uint32_t t0, t1;
  asm volatile(KOLU_SLOT_ASM("mfc0 %0, $9\n\tb 1f\n\tmfc0 %1, $9\n\tnop\n1:\tnop") : "=&r"(t0), "=&r"(t1));
  probe::out_dec(static_cast<int32_t>(t1 - t0));
  probe::out("\n");
#endif
  return 0;
}

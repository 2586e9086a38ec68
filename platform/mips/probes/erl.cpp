// The board monitor's return on a core that runs with Status.ERL set (as
// mipsmon's CPU starts): eret would go to ErrorEPC and clear ERL, so the
// monitor leaves the exception by hand.  Sets ERL, then prints through
// console traps and, on a core without an FPU, emulated instructions, one
// of them in a branch delay slot.  Prints "erl 1\n2.5 12\n".
#include "probe.h"

int main(int, char**, char**) {
  uint32_t status;
  asm volatile("mfc0 %0, $12\n\tori %0, %0, 4\n\tmtc0 %0, $12\n\tehb" : "=&r"(status));
  probe::out("erl ");
  asm volatile("mfc0 %0, $12" : "=r"(status));
  probe::out_dec(static_cast<int32_t>((status >> 2) & 1));
  probe::out("\n");
  volatile double a = 1.25, b = 2.0;
  const double c = a * b;
  int32_t twelve;
  asm volatile(".set push\n\t.set noreorder\n\t"
               "b 1f\n\t"
               "trunc.w.d %1, %2\n"  // in the slot of a taken branch
               "1:\tmfc1 %0, %1\n\t.set pop"
               : "=r"(twelve), "=&f"(a)
               : "f"(c * 4.8));
  probe::out(c == 2.5 ? "2.5 " : "wrong ");
  probe::out_dec(twelve);
  probe::out("\n");
  return 0;
}

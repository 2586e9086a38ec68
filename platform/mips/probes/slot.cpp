// Console traps and Count reads in branch delay slots, where the machine
// has to follow the branch itself.  Prints "abcd", then the Count
// difference across a slot read, which is 1: the read in the slot comes two
// instructions after the first read.
#include "probe.h"

int main(int, char**, char**) {
  asm volatile(
      ".set push\n\t.set noreorder\n\t"
      "li $2, 'a'\n\t"
      "b 1f\n\t"
      "teq $zero, $zero\n\t"         // slot of a taken branch: prints a
      "teq $zero, $zero\n"           // jumped over
      "1:\tli $2, 'b'\n\t"
      "bne $zero, $zero, 2f\n\t"
      "teq $zero, $zero\n\t"         // slot of a branch not taken: prints b
      "li $2, 'c'\n\t"
      "teq $zero, $zero\n"           // prints c
      "2:\tli $2, 'x'\n\t"
      "beql $zero, $2, 3f\n\t"
      "teq $zero, $zero\n"           // annulled: x never appears
      "3:\tli $2, 'd'\n\t"
      "bal 4f\n\t"
      "teq $zero, $zero\n"           // slot of a call: prints d
      "4:\t.set pop"
      ::: "$2", "$31", "memory");
  uint32_t t0, t1;
  asm volatile(
      ".set push\n\t.set noreorder\n\t"
      "mfc0 %0, $9\n\t"
      "b 1f\n\t"
      "mfc0 %1, $9\n\t"
      "nop\n"
      "1:\t.set pop"
      : "=&r"(t0), "=r"(t1));
  probe::out("\n");
  probe::out_dec(static_cast<int32_t>(t1 - t0));
  probe::out("\n");
  return 0;
}

// Two counter readings 200 instructions apart (the first read plus 199
// nops); prints the difference.
#include "probe.h"

int main(int, char**, char**) {
  uint32_t t0, t1;
  asm volatile(
      ".set push\n\t.set noreorder\n\t"
      "mfc0 %0, $9\n\t"
      ".rept 199\n\tnop\n\t.endr\n\t"
      "mfc0 %1, $9\n\t"
      ".set pop"
      : "=&r"(t0), "=r"(t1));
  probe::out_dec(static_cast<int32_t>(t1 - t0));
  probe::out("\n");
  return 0;
}

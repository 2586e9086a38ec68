// Config.K0, the cacheability of kseg0, as the core holds it when the image
// starts: after the reset stub (platform/mips/reset/reset.S) it must be 3,
// cacheable write-back, or the whole run goes uncached and its figures
// are a fraction of the core's.
#include "probe.h"

int main(int, char**, char**) {
  uint32_t config;
  asm volatile("mfc0 %0, $16" : "=r"(config));
  probe::out("Config.K0 ");
  probe::out_dec(static_cast<int32_t>(config & 7));
  probe::out("\n");
  return 0;
}

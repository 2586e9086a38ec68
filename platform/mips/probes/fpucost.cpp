// What one floating-point instruction costs where the board monitor
// emulates it: Count ticks of 1000 loop rounds with the instruction, less
// those of the same loop without it, in instructions (Count per
// instruction measured on a loop of 100 nops).  On a core with an FPU the
// figures are the instruction's own cost.  Prints "<name> <instructions>".
#include "probe.h"

namespace {

uint32_t count() {
  uint32_t c;
  asm volatile("mfc0 %0, $9" : "=r"(c));
  return c;
}

constexpr int kRounds = 1000;

#define COST(name, text)                                                      \
  uint32_t name() {                                                           \
    const uint32_t t0 = count();                                              \
    for (int i = 0; i < kRounds; ++i) asm volatile(text ::: "$f0", "$f1", "$2", "memory"); \
    return count() - t0;                                                      \
  }

#define NOPS10 "nop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\tnop\n\t"
COST(empty, "")
COST(nops100, NOPS10 NOPS10 NOPS10 NOPS10 NOPS10 NOPS10 NOPS10 NOPS10 NOPS10 NOPS10)
COST(add_d, "add.d $f0, $f2, $f4")
COST(mul_d, "mul.d $f0, $f2, $f4")
COST(div_d, "div.d $f0, $f2, $f4")
COST(sqrt_d, "sqrt.d $f0, $f2")
COST(c_lt_d, "c.lt.d $f2, $f4")
COST(trunc_w_d, "trunc.w.d $f0, $f2")
COST(cvt_d_w, "cvt.d.w $f0, $f6")
COST(ldc1, "ldc1 $f0, 0($sp)")
COST(mthc1, "mthc1 $zero, $f0")
COST(four_add_d, "add.d $f0, $f2, $f4\n\tadd.d $f0, $f2, $f4\n\tadd.d $f0, $f2, $f4\n\tadd.d $f0, $f2, $f4")

}  // namespace

int main(int, char**, char**) {
  // Operands: 1.1, 3.3, and 7 as an integer.
  asm volatile("lui $2, 0x3ff1\n\tmtc1 $zero, $f2\n\tmthc1 $2, $f2\n\tlui $2, 0x400a\n\tmtc1 $zero, $f4\n\t"
               "mthc1 $2, $f4\n\tli $2, 7\n\tmtc1 $2, $f6" ::: "$2", "$f2", "$f3", "$f4", "$f5", "$f6");
  const uint32_t base = empty();
  const uint32_t per100 = nops100() - base;  // Count for 100 * kRounds instructions
  struct Row {
    const char* name;
    uint32_t (*run)();
  };
  const Row rows[] = {{"add.d", add_d}, {"mul.d", mul_d}, {"div.d", div_d}, {"sqrt.d", sqrt_d},
                      {"c.lt.d", c_lt_d}, {"trunc.w.d", trunc_w_d}, {"cvt.d.w", cvt_d_w},
                      {"ldc1", ldc1}, {"mthc1", mthc1}, {"4 x add.d", four_add_d}};
  for (const Row& r : rows) {
    const uint32_t ticks = r.run() - base;
    probe::out(r.name);
    probe::out(" ");
    probe::out_dec(static_cast<int32_t>((static_cast<uint64_t>(ticks) * 100 + per100 / 2) / per100));
    probe::out("\n");
  }
  return 0;
}

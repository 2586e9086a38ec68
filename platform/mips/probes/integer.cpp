// The integer rung: every integer instruction the images use, on edge
// operands, and the hazards a pipeline gets wrong (load-use, dependent ALU
// chains, HI/LO read at once, conditional moves and stores in delay slots,
// annulled likely slots, link values).  Each case's instruction is exact
// inline assembly from integer_cases.inc; its expected result comes from
// the host generator (integer_model.cpp).  Prints "integer: N cases right"
// and the release 2 group's line, or names the first wrong instruction on
// the error stream and ends with failure.  No FPU instruction.
#include "integer_cases.inc"
#include "integer_want.h"
#include "probe.h"

namespace {

// Every asm block of a case: exactly the instructions written.
#define KOLU_ASM(text) ".set push\n\t.set noreorder\n\t" text "\n\t.set pop"

alignas(4) const uint8_t kMemory[8] = {INTEGER_MEMORY_BYTES};
alignas(4) uint8_t scratch[8];

uint32_t word_at(const uint8_t* m) { return m[0] | m[1] << 8 | m[2] << 16 | static_cast<uint32_t>(m[3]) << 24; }

// ---- the hazard sequences: their results are integer_model.cpp's sequence() ----

// MIPS I (the board images' rung, __mips == 1) runs only the MIPS I
// group, whose cases keep MIPS I's load delay slot and HI/LO rule; the
// sequences and groups of MIPS32 instructions are left out of its build.
#if __mips == 1
#define KOLU_MIPS1 1
#else
#define KOLU_MIPS1 0
#endif

// The load's value used after one instruction, as MIPS I needs.
uint32_t load_delay(uint32_t a, uint32_t b) {
  uint32_t word = a, r;
  asm volatile(KOLU_ASM("lw %0, 0(%1)\n\tnop\n\taddu %0, %0, %2") : "=&r"(r) : "r"(&word), "r"(b) : "memory");
  return r;
}

// div_then_mult with the two instructions MIPS I wants between mflo and mult.
uint32_t div_then_mult_spaced(uint32_t a, uint32_t b) {
  uint32_t r, h;
  asm volatile(KOLU_ASM("div $zero, %2, %3\n\tmfhi %1\n\tmflo %0\n\tnop\n\tnop\n\tmult %0, %3\n\tmflo %0\n\t"
                        "addu %0, %0, %1")
               : "=&r"(r), "=&r"(h) : "r"(a), "r"(b) : "hi", "lo");
  return r;
}

#if !KOLU_MIPS1
uint32_t load_use(uint32_t a, uint32_t b) {
  uint32_t word = a, r;
  asm volatile(KOLU_ASM("lw %0, 0(%1)\n\taddu %0, %0, %2") : "=&r"(r) : "r"(&word), "r"(b) : "memory");
  return r;
}

#endif

uint32_t alu_chain(uint32_t a, uint32_t b) {
  uint32_t r, t;
  asm volatile(KOLU_ASM("addu %0, %2, %3\n\txor %0, %0, %2\n\tsll %0, %0, 3\n\tsubu %0, %0, %3\n\t"
                        "nor %0, %0, %2\n\tsltu %1, %0, %2\n\taddu %0, %0, %1")
               : "=&r"(r), "=&r"(t) : "r"(a), "r"(b));
  return r;
}

#if !KOLU_MIPS1
uint32_t mul_use(uint32_t a, uint32_t b) {
  uint32_t r;
  asm volatile(KOLU_ASM("mul %0, %1, %2\n\taddu %0, %0, %1") : "=&r"(r) : "r"(a), "r"(b) : "hi", "lo");
  return r;
}

uint32_t div_then_mult(uint32_t a, uint32_t b) {
  uint32_t r, h;
  asm volatile(KOLU_ASM("div $zero, %2, %3\n\tmfhi %1\n\tmflo %0\n\tmult %0, %3\n\tmflo %0\n\taddu %0, %0, %1")
               : "=&r"(r), "=&r"(h) : "r"(a), "r"(b) : "hi", "lo");
  return r;
}

uint32_t movn_in_slot(uint32_t a, uint32_t b) {
  uint32_t r = 0x11111111;
  asm volatile(KOLU_ASM("bnez %1, 1f\n\tmovn %0, %2, %1\n\taddiu %0, %0, 1\n1:") : "+r"(r) : "r"(a), "r"(b));
  return r;
}

uint32_t movz_in_slot(uint32_t a, uint32_t b) {
  uint32_t r = 0x11111111;
  asm volatile(KOLU_ASM("beqz %1, 1f\n\tmovz %0, %2, %1\n\taddiu %0, %0, 1\n1:") : "+r"(r) : "r"(a), "r"(b));
  return r;
}

#endif

uint32_t store_in_slot(uint32_t a, uint32_t b) {
  uint32_t word = 0, r;
  asm volatile(KOLU_ASM("bnez %2, 1f\n\tsw %3, 0(%1)\n\tnop\n1:\tlw %0, 0(%1)")
               : "=&r"(r) : "r"(&word), "r"(a), "r"(b) : "memory");
  return r;
}

#if !KOLU_MIPS1
uint32_t store_in_likely_slot(uint32_t a, uint32_t b) {
  uint32_t word = 0, r;
  asm volatile(KOLU_ASM("beqzl %2, 1f\n\tsw %3, 0(%1)\n1:\tlw %0, 0(%1)")
               : "=&r"(r) : "r"(&word), "r"(a), "r"(b) : "memory");
  return r;
}

#endif

// load_in_slot with the load delay slot kept at the target (MIPS I).
uint32_t load_in_slot_spaced(uint32_t a, uint32_t b) {
  uint32_t word = a, r;
  asm volatile(KOLU_ASM("b 1f\n\tlw %0, 0(%1)\n\tnop\n1:\tnop\n\taddu %0, %0, %2") : "=&r"(r) : "r"(&word), "r"(b)
               : "memory");
  return r;
}

#if !KOLU_MIPS1
uint32_t load_in_slot(uint32_t a, uint32_t b) {
  uint32_t word = a, r;
  asm volatile(KOLU_ASM("b 1f\n\tlw %0, 0(%1)\n\tnop\n1:\taddu %0, %0, %2") : "=&r"(r) : "r"(&word), "r"(b) : "memory");
  return r;
}
#endif

// The link register less the label after the slot, whose address comes
// from the assembler: 0 when the link is the branch's address + 8.  pic0:
// a plain jal, not the assembler's call through the GOT.
// (MIPS I's build is position-dependent code throughout: no .option.)
#if KOLU_MIPS1
#define KOLU_PIC0 ""
#define KOLU_PIC2 ""
#else
#define KOLU_PIC0 ".option pic0\n\t"
#define KOLU_PIC2 "\n\t.option pic2"
#endif
#define KOLU_LINK_CASE(name, branch)                                                                  \
  uint32_t name(uint32_t, uint32_t) {                                                                 \
    uint32_t r, t;                                                                                    \
    asm volatile(KOLU_ASM(KOLU_PIC0 "lui %1, %%hi(1f)\n\taddiu %1, %1, %%lo(1f)\n\t" branch         \
                          "\n\tnop\n1:\tsubu %0, $31, %1" KOLU_PIC2)                                   \
                 : "=&r"(r), "=&r"(t) : : "$31");                                                     \
    return r;                                                                                         \
  }
KOLU_LINK_CASE(link_jal, "jal 1f")
KOLU_LINK_CASE(link_jalr, "jalr %1")
#if !KOLU_MIPS1
KOLU_LINK_CASE(link_bal, "bal 1f")

// A call and its return, each slot counted: 1 + 2 + 4.
uint32_t call_return(uint32_t, uint32_t) {
  uint32_t r;
  asm volatile(KOLU_ASM("move %0, $zero\n\tbal 2f\n\taddiu %0, %0, 1\n\taddiu %0, %0, 4\n\tb 3f\n\tnop\n"
                        "2:\tjr $31\n\taddiu %0, %0, 2\n3:")
               : "=&r"(r) : : "$31");
  return r;
}
#endif

// ---- the cases, in integer_cases.inc's order ----

static_assert(sizeof kIntegerR2Cases <= sizeof kIntegerR1Cases && sizeof kIntegerRotateCases <= sizeof kIntegerR1Cases,
              "Results holds the largest group");

struct Results {
  uint32_t got[sizeof kIntegerR1Cases / sizeof kIntegerR1Cases[0]];
  int n = 0;
  void put(uint32_t v) { got[n++] = v; }
};

#define R3(op, a, b)                                                                     \
  {                                                                                      \
    uint32_t r;                                                                          \
    asm volatile(KOLU_ASM(#op " %0, %1, %2") : "=r"(r) : "r"(a), "r"(b) : "hi", "lo"); \
    out.put(r);                                                                          \
  }
#define SH(op, a, sa)                                                       \
  {                                                                         \
    uint32_t r;                                                             \
    asm volatile(KOLU_ASM(#op " %0, %1, %2") : "=r"(r) : "r"(a), "i"(sa)); \
    out.put(r);                                                             \
  }
#define IMM(op, a, v) SH(op, a, v)
#define LUI(v)                                                \
  {                                                           \
    uint32_t r;                                               \
    asm volatile(KOLU_ASM("lui %0, %1") : "=r"(r) : "i"(v)); \
    out.put(r);                                               \
  }
#define R1(op, a)                                                 \
  {                                                               \
    uint32_t r;                                                   \
    asm volatile(KOLU_ASM(#op " %0, %1") : "=r"(r) : "r"(a)); \
    out.put(r);                                                   \
  }
#define CMOV(op, old, a, b)                                                  \
  {                                                                          \
    uint32_t r = old;                                                        \
    asm volatile(KOLU_ASM(#op " %0, %1, %2") : "+r"(r) : "r"(a), "r"(b)); \
    out.put(r);                                                              \
  }
#define EXT(a, pos, size)                                                                   \
  {                                                                                         \
    uint32_t r;                                                                             \
    asm volatile(KOLU_ASM("ext %0, %1, %2, %3") : "=r"(r) : "r"(a), "i"(pos), "i"(size)); \
    out.put(r);                                                                             \
  }
#define INS(old, a, pos, size)                                                              \
  {                                                                                         \
    uint32_t r = old;                                                                       \
    asm volatile(KOLU_ASM("ins %0, %1, %2, %3") : "+r"(r) : "r"(a), "i"(pos), "i"(size)); \
    out.put(r);                                                                             \
  }
// MIPS I: two instructions between the last case's mfhi/mflo and the next
// write of HI or LO, which the compiler cannot see inside the asm.
#if KOLU_MIPS1
#define KOLU_HILO_GAP "nop\n\tnop\n\t"
#else
#define KOLU_HILO_GAP ""
#endif
// HI and LO read straight after the instruction that writes them.
#define KOLU_HILO(text, a, b)                                                               \
  {                                                                                         \
    uint32_t hi, lo;                                                                        \
    asm volatile(KOLU_ASM(KOLU_HILO_GAP text "\n\tmfhi %0\n\tmflo %1") : "=&r"(hi), "=r"(lo) : "r"(a), "r"(b) \
                 : "hi", "lo");                                                             \
    out.put(hi);                                                                            \
    out.put(lo);                                                                            \
  }
#define MULT(op, a, b) KOLU_HILO(#op " %2, %3", a, b)
#define DIV(op, a, b) KOLU_HILO(#op " $zero, %2, %3", a, b)
// HI or LO written, then read back on its own: a broken mthi or mtlo is
// named here, not by the multiply-accumulates after it.
#define MT(op, read, a)                                                        \
  {                                                                            \
    uint32_t r;                                                                \
    asm volatile(KOLU_ASM(KOLU_HILO_GAP #op " %1\n\t" #read " %0") : "=r"(r) : "r"(a) : "hi", "lo"); \
    out.put(r);                                                                \
  }
#define ACC(op, h, l, a, b)                                                                     \
  {                                                                                             \
    uint32_t hi = h, lo = l;                                                                    \
    asm volatile(KOLU_ASM("mthi %0\n\tmtlo %1\n\t" #op " %2, %3\n\tmfhi %0\n\tmflo %1")       \
                 : "+r"(hi), "+r"(lo) : "r"(a), "r"(b) : "hi", "lo");                           \
    out.put(hi);                                                                                \
    out.put(lo);                                                                                \
  }
#define LOAD(op, off)                                                                            \
  {                                                                                              \
    uint32_t r;                                                                                  \
    asm volatile(KOLU_ASM(#op " %0, %2(%1)") : "=r"(r) : "r"(kMemory), "i"(off) : "memory"); \
    out.put(r);                                                                                  \
  }
#define STORE(op, v, off)                                                                  \
  {                                                                                        \
    for (int i = 0; i < 8; ++i) scratch[i] = kMemory[i];                                   \
    asm volatile(KOLU_ASM(#op " %0, %2(%1)") : : "r"(v), "r"(scratch), "i"(off) : "memory"); \
    out.put(word_at(scratch + ((off) & ~3)));                                              \
  }
// 2 when taken; not taken, 3 (the slot ran) or 1 (a likely branch's slot annulled).
#define KOLU_BRANCH(text, a, b)                                                                          \
  {                                                                                                      \
    uint32_t r;                                                                                          \
    asm volatile(KOLU_ASM("move %0, $zero\n\t" text ", 1f\n\taddiu %0, %0, 2\n\taddiu %0, %0, 1\n1:") \
                 : "=&r"(r) : "r"(a), "r"(b));                                                           \
    out.put(r);                                                                                          \
  }
#define BR2(op, a, b) KOLU_BRANCH(#op " %1, %2", a, b)
#define BR1(op, a) KOLU_BRANCH(#op " %1", a, 0)
#define SEQ(name, a, b) out.put(name(a, b));

#if KOLU_MIPS1
void run_mips1(Results& out) { INTEGER_MIPS1_CASES }
#else
void run_r1(Results& out) { INTEGER_R1_CASES }

void run_r2(Results& out) { INTEGER_R2_CASES }

void run_rotate(Results& out) { INTEGER_ROTATE_CASES }
#endif

// Compares a group's results; the first wrong one goes to the error stream.
bool check(const char* group, const IntegerCase* cases, const Results& r) {
  for (int i = 0; i < r.n; ++i) {
    if (r.got[i] == cases[i].want) continue;
    probe::err("integer: ");
    probe::err(cases[i].text);
    probe::err(": got 0x");
    probe::err_hex32(r.got[i]);
    probe::err(", want 0x");
    probe::err_hex32(cases[i].want);
    probe::err("\n");
    return false;
  }
  probe::out(group);
  probe::out_dec(r.n);
  probe::out(" cases right\n");
  return true;
}

#if !KOLU_MIPS1
uint32_t cp0_config() {
  uint32_t v;
  asm volatile("mfc0 %0, $16" : "=r"(v));
  return v;
}

// Whether the image's board monitor serves the traps: after the console's
// traps, Cause.ExcCode is that of an exception it served (13 trap, or 10
// reserved instruction for a release 2 instruction it carried out on a
// release 1 core) and EPC, which it moved on past the instruction, lies in
// the image.  On the monitor path no exception is ever taken.
bool board_monitor_serves_traps() {
  uint32_t cause, epc;
  asm volatile("mfc0 %0, $13\n\tmfc0 %1, $14" : "=r"(cause), "=r"(epc));
  const uint32_t code = (cause >> 2) & 31;
  return (code == 13 || code == 10) && epc >= 0x80100000u && epc < 0x81000000u;
}

#endif

}  // namespace

#if KOLU_MIPS1
// MIPS I: the MIPS I group alone, "integer: N cases right".
int main(int, char**, char**) {
  Results r;
  run_mips1(r);
  return check("integer: ", kIntegerMips1Cases, r) ? 0 : 1;
}
#else
int main(int, char**, char**) {
  Results r1;
  run_r1(r1);
  if (!check("integer: ", kIntegerR1Cases, r1)) return 1;
  // Release 2's groups.  A release 1 core (Config.AR = 0) runs the first
  // only where the board monitor carries its instructions out, and never
  // the rotations, which it cannot even see.
  const bool board = board_monitor_serves_traps();
  const bool release1 = ((cp0_config() >> 10) & 7) == 0;
  if (release1 && !board) {
    probe::out("release 2: skipped, a release 1 core on the monitor path\n");
  } else {
    Results r2;
    run_r2(r2);
    if (!check("release 2: ", kIntegerR2Cases, r2)) return 1;
  }
  if (release1) {
    probe::out("rotate: skipped, a release 1 core runs rotr and rotrv as srl and srlv\n");
    return 0;
  }
  Results rotate;
  run_rotate(rotate);
  return check("rotate: ", kIntegerRotateCases, rotate) ? 0 : 1;
}
#endif

// The software FPU (platform/mips/fpu) against the machine's own: a seeded
// sweep of every floating-point instruction it emulates, each case run once
// by the FPU instruction itself and once by kolu::fpu::execute_fp on a copy
// of the same registers and FCSR, comparing all eight registers f0..f7 and
// FCSR bit for bit.  Operands lean to the edges: zeros, subnormals, the
// largest and smallest normals, infinities, quiet and signalling NaNs,
// halves and integers near 2^31.  Enables stay off (the hardware would trap).
//
// Prints one line per instruction kind that differed (with its first
// differing case), the FIR of both units, "fpu: N cases, M differences",
// and how many cases differed only in how a quiet NaN operand was passed on
// (see only_quiet_nans).  On a core without an FPU that count must be 0:
// otherwise one line on the error stream, and failure.
#include <stdint.h>

#include "platform/mips/fpu/cop1.h"
#include "probe.h"

namespace {

// Each instruction under test, inside a frame that loads f0..f7 from
// regs[0..7], $t1 from regs[8] and FCSR from regs[9], runs it, and stores
// them back.  The label probe_<name> marks the instruction itself, so the
// software side runs the very word the hardware ran.
#define FPU_CASE(name, text)                                                                              \
  extern "C" const uint32_t probe_##name[];                                                               \
  void hw_##name(uint32_t* regs) {                                                                        \
    asm volatile(".set push\n\t.set noreorder\n\t.set fp=32\n\t"                                          \
                 "lwc1 $f0,0(%0)\n\tlwc1 $f1,4(%0)\n\tlwc1 $f2,8(%0)\n\tlwc1 $f3,12(%0)\n\t"                \
                 "lwc1 $f4,16(%0)\n\tlwc1 $f5,20(%0)\n\tlwc1 $f6,24(%0)\n\tlwc1 $f7,28(%0)\n\t"             \
                 "lw $t1,32(%0)\n\tlw $t0,36(%0)\n\tctc1 $t0,$31\n\t"                                       \
                 ".globl probe_" #name "\nprobe_" #name ":\n\t" text "\n\t"                                 \
                 "cfc1 $t0,$31\n\tsw $t0,36(%0)\n\tsw $t1,32(%0)\n\t"                                       \
                 "swc1 $f0,0(%0)\n\tswc1 $f1,4(%0)\n\tswc1 $f2,8(%0)\n\tswc1 $f3,12(%0)\n\t"                \
                 "swc1 $f4,16(%0)\n\tswc1 $f5,20(%0)\n\tswc1 $f6,24(%0)\n\tswc1 $f7,28(%0)\n\t.set pop"     \
                 :                                                                                        \
                 : "r"(regs)                                                                              \
                 : "$8", "$9", "$f0", "$f1", "$f2", "$f3", "$f4", "$f5", "$f6", "$f7", "memory");          \
  }

// Operand formats: what the generator puts into f0..f7.
enum Kind : uint8_t { kS, kD, kW };

#define FPU_CASES(X)                                                         \
  X(add_s, "add.s $f0,$f2,$f4", kS) X(add_d, "add.d $f0,$f2,$f4", kD)          \
  X(sub_s, "sub.s $f0,$f2,$f4", kS) X(sub_d, "sub.d $f0,$f2,$f4", kD)          \
  X(mul_s, "mul.s $f0,$f2,$f4", kS) X(mul_d, "mul.d $f0,$f2,$f4", kD)          \
  X(div_s, "div.s $f0,$f2,$f4", kS) X(div_d, "div.d $f0,$f2,$f4", kD)          \
  X(sqrt_s, "sqrt.s $f0,$f2", kS) X(sqrt_d, "sqrt.d $f0,$f2", kD)              \
  X(abs_s, "abs.s $f0,$f2", kS) X(abs_d, "abs.d $f0,$f2", kD)                  \
  X(neg_s, "neg.s $f0,$f2", kS) X(neg_d, "neg.d $f0,$f2", kD)                  \
  X(mov_s, "mov.s $f1,$f2", kS) X(mov_d, "mov.d $f0,$f2", kD)                  \
  X(cvt_s_d, "cvt.s.d $f1,$f2", kD) X(cvt_d_s, "cvt.d.s $f0,$f3", kS)          \
  X(cvt_s_w, "cvt.s.w $f1,$f2", kW) X(cvt_d_w, "cvt.d.w $f0,$f3", kW)          \
  X(cvt_w_s, "cvt.w.s $f1,$f2", kS) X(cvt_w_d, "cvt.w.d $f1,$f2", kD)          \
  X(round_w_s, "round.w.s $f1,$f2", kS) X(round_w_d, "round.w.d $f1,$f2", kD)  \
  X(trunc_w_s, "trunc.w.s $f1,$f2", kS) X(trunc_w_d, "trunc.w.d $f1,$f2", kD)  \
  X(ceil_w_s, "ceil.w.s $f1,$f2", kS) X(ceil_w_d, "ceil.w.d $f1,$f2", kD)      \
  X(floor_w_s, "floor.w.s $f1,$f2", kS) X(floor_w_d, "floor.w.d $f1,$f2", kD)  \
  X(c_f_s, "c.f.s $fcc1,$f2,$f4", kS) X(c_un_d, "c.un.d $fcc2,$f2,$f4", kD)    \
  X(c_eq_s, "c.eq.s $f2,$f4", kS) X(c_eq_d, "c.eq.d $fcc3,$f2,$f4", kD)        \
  X(c_ueq_d, "c.ueq.d $fcc4,$f2,$f4", kD) X(c_olt_d, "c.olt.d $f2,$f4", kD)    \
  X(c_ult_s, "c.ult.s $fcc5,$f2,$f4", kS) X(c_ole_d, "c.ole.d $fcc6,$f2,$f4", kD) \
  X(c_ule_d, "c.ule.d $fcc7,$f2,$f4", kD) X(c_sf_d, "c.sf.d $f2,$f4", kD)      \
  X(c_ngle_s, "c.ngle.s $fcc1,$f2,$f4", kS) X(c_seq_d, "c.seq.d $f2,$f4", kD)  \
  X(c_ngl_d, "c.ngl.d $fcc2,$f2,$f4", kD) X(c_lt_s, "c.lt.s $f2,$f4", kS)      \
  X(c_lt_d, "c.lt.d $fcc1,$f2,$f4", kD) X(c_nge_d, "c.nge.d $f2,$f4", kD)      \
  X(c_le_d, "c.le.d $fcc7,$f2,$f4", kD) X(c_ngt_s, "c.ngt.s $fcc3,$f2,$f4", kS) \
  X(madd_s, "madd.s $f0,$f6,$f2,$f4", kS) X(madd_d, "madd.d $f0,$f6,$f2,$f4", kD) \
  X(msub_d, "msub.d $f0,$f6,$f2,$f4", kD) X(nmadd_s, "nmadd.s $f0,$f6,$f2,$f4", kS) \
  X(nmadd_d, "nmadd.d $f0,$f6,$f2,$f4", kD) X(nmsub_d, "nmsub.d $f0,$f6,$f2,$f4", kD) \
  X(movz_d, "movz.d $f0,$f2,$t1", kD) X(movn_s, "movn.s $f1,$f2,$t1", kS)      \
  X(movt_d, "movt.d $f0,$f2,$fcc3", kD) X(movf_s, "movf.s $f1,$f2,$fcc0", kS)  \
  X(movt_gpr, "movt $t1,$zero,$fcc5", kW) X(movf_gpr, "movf $t1,$zero,$fcc0", kW) \
  X(mfhc1, "mfhc1 $t1,$f2", kD) X(mthc1, "mthc1 $t1,$f4", kD)                  \
  X(fcsr, "ctc1 $t1,$31", kW) X(fccr, "ctc1 $t1,$25", kW) X(fexr, "ctc1 $t1,$26", kW) \
  X(fenr, "ctc1 $t1,$28", kW)

#define DEFINE_CASE(name, text, kind) FPU_CASE(name, text)
FPU_CASES(DEFINE_CASE)

struct Case {
  const char* name;
  void (*hw)(uint32_t*);
  const uint32_t* word;
  Kind kind;
};

#define LIST_CASE(name, text, kind) {#name, hw_##name, probe_##name, kind},
const Case kCases[] = {FPU_CASES(LIST_CASE)};

// xorshift32: small, and the same sequence on every machine.
uint32_t seed = 0x2545f491;
uint32_t next() {
  seed ^= seed << 13;
  seed ^= seed >> 17;
  seed ^= seed << 5;
  return seed;
}

// A binary64 pattern near the edges, or anything.
uint64_t edge64(uint64_t near) {
  const uint64_t sign = static_cast<uint64_t>(next() & 1) << 63, r = (static_cast<uint64_t>(next()) << 32) | next();
  const uint64_t frac = r & 0x000fffffffffffff;
  switch (next() % 14) {
    case 0: return sign;                                                      // zero
    case 1: return sign | 0x7ff0000000000000;                                 // infinity
    case 2: return sign | 0x7ff0000000000000 | (frac >> (1 + next() % 51)) | 1;  // quiet NaN
    case 3: return sign | 0x7ff8000000000000 | frac;                          // signalling NaN
    case 4: return sign | (frac >> (next() % 52));                            // subnormal
    case 5: return sign | (0x0010000000000000 + (next() % 5) - 2);            // near the smallest normal
    case 6: return sign | (0x7fefffffffffffff - (next() % 3));                // the largest
    case 7: return sign | (static_cast<uint64_t>(1023 - 8 + next() % 16) << 52) | frac;  // near 1
    case 8: return (near & 0xfff0000000000000) + (static_cast<uint64_t>(next() % 5) << 52) - (2ull << 52) + frac;  // like the other
    case 9: return sign | (static_cast<uint64_t>(1023 + 28 + next() % 5) << 52) | (frac & ~0xffffffull);  // near 2^31
    case 10: return sign | (static_cast<uint64_t>(1023 + next() % 30) << 52) | (frac & (0xfull << 44));  // halves, integers
    case 11: return sign | (static_cast<uint64_t>(next() % 60) << 52) | frac;  // tiny results
    default: return r;
  }
}

uint32_t edge32(uint32_t near) {
  const uint32_t sign = (next() & 1) << 31, r = next(), frac = r & 0x7fffff;
  switch (next() % 14) {
    case 0: return sign;
    case 1: return sign | 0x7f800000;
    case 2: return sign | 0x7f800000 | (frac >> (1 + next() % 22)) | 1;
    case 3: return sign | 0x7fc00000 | frac;
    case 4: return sign | (frac >> (next() % 23));
    case 5: return sign | (0x00800000 + (next() % 5) - 2);
    case 6: return sign | (0x7f7fffff - (next() % 3));
    case 7: return sign | ((127 - 8 + next() % 16) << 23) | frac;
    case 8: return (near & 0xff800000) + ((next() % 5) << 23) - (2u << 23) + frac;
    case 9: return sign | ((127 + 28 + next() % 5) << 23) | (frac & ~0xffu);
    case 10: return sign | ((127 + next() % 30) << 23) | (frac & 0x780000);
    case 11: return sign | ((next() % 30) << 23) | frac;
    default: return r;
  }
}

void fill(uint32_t* regs, Kind kind) {
  for (int i = 0; i < 8; i += 2) {
    if (kind == kD) {
      const uint64_t near = (static_cast<uint64_t>(regs[3]) << 32) | regs[2];
      const uint64_t v = edge64(i == 4 ? near : (static_cast<uint64_t>(next()) << 32) | next());
      regs[i] = static_cast<uint32_t>(v);
      regs[i + 1] = static_cast<uint32_t>(v >> 32);
    } else if (kind == kS) {
      regs[i] = edge32(i == 4 ? regs[2] : next());
      regs[i + 1] = edge32(next());
    } else {
      regs[i] = next() % 4 == 0 ? 0x80000000u - (next() % 3) : next() >> (next() % 32);
      regs[i + 1] = next();
    }
  }
  regs[8] = next() % 3 == 0 ? 0 : next();
  // FCSR: any condition codes, flags, cause and rounding; no enables, no FS, no unimplemented-operation cause (it always traps).
  regs[9] = next() & 0xfe01f07f;
  if (kind == kW) {
    // Something ctc1 may write without a trap: enables, or causes, never
    // both, and no cause left in FCSR for new enables to meet.
    regs[9] &= ~0x0003f000u;
    regs[8] = next() & 0xfe01f07b;  // nor FS (bit 24 of FCSR, bit 2 of FENR)
    if ((next() & 1) != 0) regs[8] = (regs[8] & ~0x0003f000u) | (next() & 0x00000f80);
    if ((next() & 3) == 0) regs[8] &= 0xff;  // FCCR takes a write only without higher bits
  }
}

// The same instruction by the software FPU.
void sw_run(const Case& c, uint32_t* regs) {
  uint32_t r[32] = {}, hi = 0, lo = 0;
  kolu::fpu::State s{};
  for (int i = 0; i < 8; ++i) s.f[i] = regs[i];
  s.fcsr = regs[9];
  r[9] = regs[8];
  const kolu::fpu::Memory none{nullptr, nullptr};
  kolu::fpu::Cpu cpu{r, &hi, &lo, &s, &none};
  if (kolu::fpu::execute_fp(cpu, *c.word) != kolu::fpu::Outcome::done) {
    probe::out(c.name);
    probe::out(": not emulated\n");
  }
  for (int i = 0; i < 8; ++i) regs[i] = s.f[i];
  regs[8] = r[9];
  regs[9] = s.fcsr;
}

// A default NaN or an infinity, of either sign.
bool not_passed_on(uint64_t v, Kind kind) {
  const uint64_t m = kind == kD ? v & ~(1ull << 63) : v & ~(1ull << 31);
  return kind == kD ? m == kolu::fpu::kDefaultNan64 || m == 0x7ff0000000000000 : m == kolu::fpu::kDefaultNan32 || m == 0x7f800000;
}

bool nan(uint64_t v, Kind kind) { return kind == kD ? kolu::fpu::is_nan64(v) : kolu::fpu::is_nan32(static_cast<uint32_t>(v)); }

// Whether the two runs differ only where the emulation gave a NaN and the
// FPU a default NaN or an infinity (of either sign), FCSR alike: the
// emulators' FPUs disagree with each other there.  QEMU 7's gives the
// default NaN for any NaN operand; Unicorn's passes a quiet NaN on, as the
// emulation does, but turns one into an infinity when cvt.s.d drops all of
// its fraction bits, where the emulation gives the default NaN.
bool only_quiet_nans(const uint32_t* hw, const uint32_t* sw) {
  if (hw[8] != sw[8] || hw[9] != sw[9]) return false;
  for (int i = 0; i < 8; i += 2) {
    const uint64_t h = (static_cast<uint64_t>(hw[i + 1]) << 32) | hw[i], e = (static_cast<uint64_t>(sw[i + 1]) << 32) | sw[i];
    if (h == e) continue;
    if (not_passed_on(h, kD) && nan(e, kD)) continue;  // a double result
    for (int j = i; j < i + 2; ++j) {                 // single results
      if (hw[j] != sw[j] && !(not_passed_on(hw[j], kS) && nan(sw[j], kS))) return false;
    }
  }
  return true;
}

void show(const char* what, const uint32_t* regs) {
  probe::out(what);
  for (int i = 0; i < 10; ++i) {
    probe::out(" ");
    probe::out_hex32(regs[i]);
  }
  probe::out("\n");
}

#ifndef CASES
#define CASES 400
#endif

#ifdef PLANT
// A planted fault for the rung's own test: the FPU side turns every double
// NaN result into the default NaN, as a core that loses quiet NaNs would.
void plant_default_nans(uint32_t* hw) {
  for (int i = 0; i < 8; i += 2) {
    if (nan((static_cast<uint64_t>(hw[i + 1]) << 32) | hw[i], kD)) {
      hw[i] = static_cast<uint32_t>(kolu::fpu::kDefaultNan64);
      hw[i + 1] = static_cast<uint32_t>(kolu::fpu::kDefaultNan64 >> 32);
    }
  }
}
#endif

// Whether the core has an FPU (Config1.FP).  Without one both sides are the
// same emulation, and a quiet NaN it did not pass on is an error.
bool core_has_fpu() {
  uint32_t config1;
  asm volatile("mfc0 %0, $16, 1" : "=r"(config1));
  return (config1 & 1) != 0;
}

}  // namespace

int main(int, char**, char**) {
  uint32_t total = 0, differences = 0, quiet_nans = 0;
  for (const Case& c : kCases) {
    uint32_t bad = 0;
    for (int n = 0; n < CASES; ++n) {
      uint32_t in[10], hw[10], sw[10];
      fill(in, c.kind);
      for (int i = 0; i < 10; ++i) hw[i] = sw[i] = in[i];
      c.hw(hw);
#ifdef PLANT
      plant_default_nans(hw);
#endif
      sw_run(c, sw);
      bool same = true;
      for (int i = 0; i < 10; ++i) same = same && hw[i] == sw[i];
      total += 1;
      if (!same && only_quiet_nans(hw, sw)) {
        quiet_nans += 1;
        continue;
      }
      if (!same && bad++ == 0) {
        probe::out(c.name);
        probe::out(" differs\n");
        show(" in", in);
        show(" fpu", hw);
        show(" emulated", sw);
      }
    }
    differences += bad;
    // One dot an instruction: on a slow core the rung runs for minutes,
    // and a hang must not look like it.
    probe::out(".");
  }
  probe::out("\n");
  // FIR names the unit, which the emulated one is not.
  uint32_t fir, regs[10] = {};
  asm volatile(".set push\n\t.set hardfloat\n\tcfc1 %0, $0\n\t.set pop" : "=r"(fir));
  const kolu::fpu::Memory none{nullptr, nullptr};
  uint32_t hi, lo;
  kolu::fpu::State s{};
  kolu::fpu::Cpu cpu{regs, &hi, &lo, &s, &none};
  kolu::fpu::execute_fp(cpu, 0x44490000);  // cfc1 $t1, $0
  probe::out("FIR ");
  probe::out_hex32(fir);
  probe::out(", emulated ");
  probe::out_hex32(regs[9]);
  probe::out("\n");
  probe::out("fpu: ");
  probe::out_dec(static_cast<int32_t>(total));
  probe::out(" cases, ");
  probe::out_dec(static_cast<int32_t>(differences));
  probe::out(" differences\n");
  probe::out("quiet NaNs the FPU did not pass on: ");
  probe::out_dec(static_cast<int32_t>(quiet_nans));
  probe::out("\n");
  if (quiet_nans != 0 && !core_has_fpu()) {
    probe::err("fpu: no FPU, so both sides are the same emulation, yet ");
    probe::put_dec(kolu::port::error_out, static_cast<int32_t>(quiet_nans));
    probe::err(" quiet NaNs differ: an integer instruction goes wrong\n");
    return 1;
  }
  return 0;
}

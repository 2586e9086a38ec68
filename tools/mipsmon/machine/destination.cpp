/*
 * Decodes which register an instruction word writes: destination_of splits on the major opcode,
 * and the helpers special, cop1 and cop1x then look at funct or fmt. Each result goes through dest
 * wherever a GPR may be r0, so such writes come back as none. Destination then gives that
 * register's width in bits and its name.
 */
#include "tools/mipsmon/machine/destination.h"

#include "contract/mips_isa.h"

namespace mipsmon {

namespace isa = kolu::isa;

int Destination::width() const {
  switch (kind) {
    case gpr: case fpr32: return 32;
    // hilo and fpr64 each stand for two 32-bit registers written together, so each reports 64.
    case hilo: case fpr64: return 64;
    case fcc: return 1;
    default: return 0;
  }
}

std::string Destination::name() const {
  const std::string i = std::to_string(index);
  switch (kind) {
    case gpr: return "r" + i;
    case hilo: return "hi:lo";
    case fpr32: return "f" + i;
    // Names the even/odd pair: index 2 gives "f2:f3".
    case fpr64: return "f" + i + ":f" + std::to_string(index + 1);
    case fcc: return "fcc" + i;
    default: return "none";
  }
}

namespace {

Destination dest(Destination::Kind kind, uint32_t index) {
  // For example, any instruction whose target is r0 yields kind none and width 0.
  if (kind == Destination::gpr && index == 0) return {};  // writes to r0 are lost anyway
  return {kind, index};
}

Destination special(uint32_t w) {
  const uint32_t f = isa::funct(w);
  // The list includes movn/movz (0x0a, 0x0b) and movci, which may leave rd unchanged;
  // is_conditional_move tells them apart.
  if (f <= 0x07 || (f >= 0x20 && f <= 0x27) || f == 0x2a || f == 0x2b || f == 0x0a || f == 0x0b || f == 0x10 ||
      f == 0x12 || f == isa::kFnMovci || f == isa::kFnJalr)
    return dest(Destination::gpr, isa::rd(w));
  if (f == 0x11 || f == 0x13 || (f >= 0x18 && f <= 0x1b)) return {Destination::hilo, 0};  // mthi, mtlo, mult.., div..
  return {};
}

// The FPU: moves from it, arithmetic by its result format, compares.
Destination cop1(uint32_t w) {
  const uint32_t fmt = isa::fmt(w), f = isa::funct(w), fd = isa::sa(w);
  switch (fmt) {
    // Moves from the FPU write GPR rt, so an r0 target gives none through dest.
    case isa::kMfc1: case isa::kCfc1: case isa::kMfhc1: return dest(Destination::gpr, isa::rt(w));
    case isa::kMtc1: return {Destination::fpr32, isa::rd(w)};
    case isa::kMthc1: return {Destination::fpr32, isa::rd(w) + 1};  // the pair's high word
    case isa::kFmtS: case isa::kFmtD: case isa::kFmtW: case isa::kFmtL: break;
    default: return {};
  }
  // Compares write a condition code, not fd.
  if (f >= 0x30) return {Destination::fcc, isa::cc_compare(w)};  // c.cond.fmt
  // Conversions name their result format; everything else keeps the operand's.
  bool wide = fmt == isa::kFmtD || fmt == isa::kFmtL;
  // Worked case: cvt.s.d has fmt D and funct 0x20, so wide starts true, is cleared here, and the
  // result is fpr32 f(fd).
  if (f == 0x20 || (f >= 0x0c && f <= 0x0f) || f == 0x24) wide = false;  // cvt.s, round/trunc/ceil/floor.w, cvt.w
  if (f == 0x21 || (f >= 0x08 && f <= 0x0b) || f == 0x25) wide = true;   // cvt.d, *.l, cvt.l
  return {wide ? Destination::fpr64 : Destination::fpr32, fd};
}

Destination cop1x(uint32_t w) {
  const uint32_t f = isa::funct(w), fd = isa::sa(w);
  if (f == 0x00) return {Destination::fpr32, fd};                // lwxc1
  if (f == 0x01 || f == 0x05) return {Destination::fpr64, fd};   // ldxc1, luxc1
  // The low three bits of funct give the format; a value of 1 yields fpr64.
  if (f >= 0x20) return {(f & 7) == 1 ? Destination::fpr64 : Destination::fpr32, fd};  // madd.fmt ...
  return {};
}

}  // namespace

Destination destination_of(uint32_t w) {
  const uint32_t o = isa::op(w);
  if (o == isa::kSpecial) return special(w);
  // Only a linking REGIMM branch writes ra; the others write nothing.
  if (o == isa::kRegimm) return isa::branch_info(w).link >= 0 ? dest(Destination::gpr, isa::kRegRa) : Destination{};
  if (o == isa::kJal) return dest(Destination::gpr, isa::kRegRa);
  if (o >= 0x08 && o <= 0x0f) return dest(Destination::gpr, isa::rt(w));  // addi .. lui
  // rs 0 is mfc0, which writes rt; every other COP0 form gives none.
  if (o == isa::kCop0) return isa::rs(w) == 0 ? dest(Destination::gpr, isa::rt(w)) : Destination{};  // mfc0
  if (o == isa::kCop1) return cop1(w);
  if (o == isa::kCop1x) return cop1x(w);
  if (o == isa::kSpecial2) {
    const uint32_t f = isa::funct(w);
    if (f <= 0x01 || f == 0x04 || f == 0x05) return {Destination::hilo, 0};  // madd, maddu, msub, msubu
    if (f == 0x02 || f == 0x20 || f == 0x21) return dest(Destination::gpr, isa::rd(w));  // mul, clz, clo
    return {};
  }
  if (o == isa::kSpecial3) {
    if (isa::funct(w) == 0x20) return dest(Destination::gpr, isa::rd(w));  // wsbh, seb, seh
    if (isa::funct(w) <= 0x04 || isa::funct(w) == 0x3b) return dest(Destination::gpr, isa::rt(w));  // ext, ins, rdhwr
    return {};
  }
  if ((o >= 0x20 && o <= 0x26) || o == 0x30 || o == 0x38) return dest(Destination::gpr, isa::rt(w));  // loads, ll, sc
  if (o == isa::kLwc1) return {Destination::fpr32, isa::rt(w)};
  if (o == isa::kLdc1) return {Destination::fpr64, isa::rt(w)};
  // Any other opcode, stores and non-linking branches among them, writes no register.
  return {};
}

bool is_conditional_move(uint32_t w) {
  const uint32_t f = isa::funct(w);
  // Only SPECIAL-opcode words can match.
  return isa::op(w) == isa::kSpecial && (f == 0x0a || f == 0x0b || f == isa::kFnMovci);
}

}  // namespace mipsmon

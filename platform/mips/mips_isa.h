// MIPS32 release 2 instruction fields and branch decoding: plain constexpr
// functions shared by the image's board monitor, its floating-point
// emulation, the host tests and any machine that wants them.  Nothing but
// <stdint.h>.
#pragma once

#include <stdint.h>

namespace kolu::isa {

// Fields of an instruction word.
constexpr uint32_t op(uint32_t w) { return w >> 26; }
constexpr uint32_t rs(uint32_t w) { return (w >> 21) & 31; }
constexpr uint32_t rt(uint32_t w) { return (w >> 16) & 31; }
constexpr uint32_t rd(uint32_t w) { return (w >> 11) & 31; }
constexpr uint32_t sa(uint32_t w) { return (w >> 6) & 31; }
constexpr uint32_t funct(uint32_t w) { return w & 63; }
constexpr uint32_t imm(uint32_t w) { return w & 0xffff; }
// The 16-bit immediate sign-extended, as a 32-bit pattern.
constexpr uint32_t simm(uint32_t w) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w & 0xffff))); }

// Coprocessor 1 names of the same fields: fmt (or the move's sub-opcode)
// in rs, ft in rt, fs in rd, fd in sa; COP1X's fr in rs.
constexpr uint32_t fmt(uint32_t w) { return rs(w); }
constexpr uint32_t ft(uint32_t w) { return rt(w); }
constexpr uint32_t fs(uint32_t w) { return rd(w); }
constexpr uint32_t fd(uint32_t w) { return sa(w); }
constexpr uint32_t fr(uint32_t w) { return rs(w); }
// The condition code of bc1f/bc1t and movf/movt (bits 20..18), of c.cond.fmt
// (bits 10..8); the true/false bit of the first two (bit 16).
constexpr uint32_t cc_branch(uint32_t w) { return (w >> 18) & 7; }
constexpr uint32_t cc_compare(uint32_t w) { return (w >> 8) & 7; }
constexpr bool cc_true(uint32_t w) { return ((w >> 16) & 1) != 0; }

// Major opcodes.
constexpr uint32_t
  kSpecial = 0x00, kRegimm = 0x01, kJ = 0x02, kJal = 0x03, kBeq = 0x04, kBne = 0x05, kBlez = 0x06, kBgtz = 0x07,
  kAddi = 0x08, kAddiu = 0x09, kSlti = 0x0a, kSltiu = 0x0b, kAndi = 0x0c, kOri = 0x0d, kXori = 0x0e, kLui = 0x0f,
  kCop0 = 0x10, kCop1 = 0x11, kCop1x = 0x13, kBeql = 0x14, kBgtzl = 0x17, kSpecial2 = 0x1c, kSpecial3 = 0x1f,
  kLb = 0x20, kLh = 0x21, kLwl = 0x22, kLw = 0x23, kLbu = 0x24, kLhu = 0x25, kLwr = 0x26,
  kSb = 0x28, kSh = 0x29, kSwl = 0x2a, kSw = 0x2b, kSwr = 0x2e, kCache = 0x2f, kPref = 0x33,
  kLwc1 = 0x31, kLdc1 = 0x35, kSwc1 = 0x39, kSdc1 = 0x3d;

// SPECIAL functions this header needs by name.
constexpr uint32_t kFnJr = 0x08, kFnJalr = 0x09, kFnMovci = 0x01, kFnTeq = 0x34, kFnBreak = 0x0d;

// COP1 sub-opcodes (the rs field) and formats.
constexpr uint32_t
  kMfc1 = 0, kCfc1 = 2, kMfhc1 = 3, kMtc1 = 4, kCtc1 = 6, kMthc1 = 7, kBc1 = 8,
  kFmtS = 16, kFmtD = 17, kFmtW = 20, kFmtL = 21;

// An instruction that needs coprocessor 1: a core without an FPU raises
// coprocessor-unusable on each of these (movf/movt on a GPR included).
constexpr bool is_cop1(uint32_t w) {
  switch (op(w)) {
    case kCop1: case kCop1x: case kLwc1: case kLdc1: case kSwc1: case kSdc1: return true;
    case kSpecial: return funct(w) == kFnMovci;
    default: return false;
  }
}

// FCSR's condition code n: bit 23 for cc 0, bits 25..31 for cc 1..7.
constexpr uint32_t fcc_bit(uint32_t cc) { return cc == 0 ? 1u << 23 : 1u << (24 + cc); }
constexpr bool fcc(uint32_t fcsr, uint32_t cc) { return (fcsr & fcc_bit(cc)) != 0; }

// What a branch or jump does, from the registers before its delay slot runs.
struct Branch {
  bool taken;
  bool likely;      // a not-taken likely branch annuls its slot
  int32_t link;     // register that receives pc + 8, or -1
  uint32_t target;  // where a taken branch goes
};

// Decodes the branch or jump `w` at `pc` with the general registers `r` and
// the FCSR `fcsr` (for bc1f/bc1t).  False for anything that is not a
// branch or jump with a delay slot.
constexpr bool decode_branch(uint32_t w, uint32_t pc, const uint32_t* r, uint32_t fcsr, Branch& b) {
  const uint32_t slot = pc + 4, o = op(w);
  const uint32_t vs = r[rs(w)], vt = r[rt(w)];
  const auto svs = static_cast<int32_t>(vs);
  b = Branch{false, false, -1, slot + (simm(w) << 2)};
  if (o == kSpecial && (funct(w) == kFnJr || funct(w) == kFnJalr)) {
    b.taken = true;
    b.target = vs;
    if (funct(w) == kFnJalr) b.link = static_cast<int32_t>(rd(w));
  } else if (o == kJ || o == kJal) {
    b.taken = true;
    b.target = (slot & 0xf0000000) | ((w & 0x03ffffff) << 2);
    if (o == kJal) b.link = 31;
  } else if (o == kRegimm && (rt(w) & 0x0c) == 0) {  // bltz, bgez, their likely and linking forms
    b.taken = (rt(w) & 1) != 0 ? svs >= 0 : svs < 0;
    b.likely = (rt(w) & 2) != 0;
    if ((rt(w) & 0x10) != 0) b.link = 31;
  } else if ((o >= kBeq && o <= kBgtz) || (o >= kBeql && o <= kBgtzl)) {
    switch (o & 3) {
      case 0: b.taken = vs == vt; break;
      case 1: b.taken = vs != vt; break;
      case 2: b.taken = svs <= 0; break;
      default: b.taken = svs > 0; break;
    }
    b.likely = o >= kBeql;
  } else if (o == kCop1 && rs(w) == kBc1) {  // bc1f, bc1t, bc1fl, bc1tl
    b.taken = fcc(fcsr, cc_branch(w)) == cc_true(w);
    b.likely = ((w >> 17) & 1) != 0;
  } else {
    return false;
  }
  return true;
}

constexpr bool is_branch(uint32_t w) {
  const uint32_t zero[32] = {};
  Branch b{};
  return decode_branch(w, 0, zero, 0, b);
}

}  // namespace kolu::isa

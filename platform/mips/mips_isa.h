// MIPS32 instruction fields and the decoding that both sides of the machine
// contract need: the image's board monitor (board.cpp), which completes a
// branch whose delay slot raised an exception, and mipsmon, which performs
// or judges instructions in place of the CPU.  Freestanding: constexpr
// functions over the 32-bit instruction word, no library.
#pragma once

#include <stdint.h>

namespace kolu::isa {

// ---- fields ----------------------------------------------------------------
constexpr uint32_t op(uint32_t w) { return w >> 26; }
constexpr uint32_t rs(uint32_t w) { return (w >> 21) & 31; }
constexpr uint32_t rt(uint32_t w) { return (w >> 16) & 31; }
constexpr uint32_t rd(uint32_t w) { return (w >> 11) & 31; }
constexpr uint32_t sa(uint32_t w) { return (w >> 6) & 31; }
constexpr uint32_t funct(uint32_t w) { return w & 63; }
constexpr uint32_t imm16(uint32_t w) { return w & 0xffff; }
constexpr uint32_t simm16(uint32_t w) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w & 0xffff))); }

// Major opcodes and function codes this header decodes.
constexpr uint32_t kOpSpecial = 0x00, kOpRegimm = 0x01, kOpJ = 0x02, kOpJal = 0x03, kOpCop0 = 0x10, kOpCop1 = 0x11,
                   kOpCop1x = 0x13, kOpSpecial2 = 0x1c, kOpSpecial3 = 0x1f, kOpLwc1 = 0x31, kOpLdc1 = 0x35,
                   kOpSwc1 = 0x39, kOpSdc1 = 0x3d;
constexpr uint32_t kFunctMovci = 0x01, kFunctJr = 0x08, kFunctJalr = 0x09, kFunctBreak = 0x0d, kFunctSdbbp = 0x3f;
constexpr uint32_t kCop1Bc = 0x08;  // rs field of bc1f/bc1t
constexpr int kRegV0 = 2, kRegA0 = 4, kRegT9 = 25, kRegRa = 31;

// ---- the instructions of the machine contract --------------------------------
// `break code`: the 20-bit code field.
constexpr bool is_break(uint32_t w) { return op(w) == kOpSpecial && funct(w) == kFunctBreak; }
constexpr uint32_t break_code(uint32_t w) { return (w >> 6) & 0xfffff; }

// The trap instructions: tge, tgeu, tlt, tltu, teq, tne (register forms, a
// 10-bit code) and tgei, tgeiu, tlti, tltiu, teqi, tnei (immediate forms).
constexpr bool is_trap(uint32_t w) {
  if (op(w) == kOpSpecial) return (funct(w) >= 0x30 && funct(w) <= 0x34) || funct(w) == 0x36;
  return op(w) == kOpRegimm && ((rt(w) >= 0x08 && rt(w) <= 0x0c) || rt(w) == 0x0e);
}
constexpr uint32_t trap_code(uint32_t w) { return op(w) == kOpSpecial ? (w >> 6) & 0x3ff : 0; }

// Whether the trap fires, given its first operand (rs) and its second (rt,
// unused by the immediate forms).
constexpr bool trap_fires(uint32_t w, uint32_t a, uint32_t b_reg) {
  // The immediate forms map onto the register forms' function codes:
  // tgei..tltiu -> tge..tltu, teqi -> teq, tnei -> tne.
  const uint32_t kind = op(w) == kOpSpecial ? funct(w) : 0x30 + (rt(w) - 0x08);
  const uint32_t b = op(w) == kOpSpecial ? b_reg : simm16(w);
  const auto sa_ = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
  switch (kind) {
    case 0x30: return sa_ >= sb;
    case 0x31: return a >= b;
    case 0x32: return sa_ < sb;
    case 0x33: return a < b;
    case 0x34: return a == b;
    case 0x36: return a != b;
    default: return false;
  }
}

// mfc0 rt, $9, 0: a read of Count.
constexpr bool is_count_read(uint32_t w) { return (w & 0xffe0ffff) == 0x40004800; }
// rdhwr rt, $29: the thread pointer (UserLocal).
constexpr bool is_rdhwr_tp(uint32_t w) { return (w & 0xffe0ffff) == 0x7c00e83b; }
// sdbbp code: the debug breakpoint, through which UHI semihosting calls leave.
constexpr bool is_sdbbp(uint32_t w) { return op(w) == kOpSpecial2 && funct(w) == kFunctSdbbp; }
constexpr uint32_t sdbbp_code(uint32_t w) { return (w >> 6) & 0xfffff; }
// wait: the CPU sleeps until an interrupt.
constexpr bool is_wait(uint32_t w) { return (w & 0xfe00003f) == 0x42000020; }

// An instruction of the FPU (coprocessor 1, its loads and stores, and the
// integer conditional moves on an FPU condition code): on a core without an
// FPU each raises the coprocessor-unusable exception.
constexpr bool is_fpu(uint32_t w) {
  switch (op(w)) {
    case kOpCop1: case kOpCop1x: case kOpLwc1: case kOpLdc1: case kOpSwc1: case kOpSdc1: return true;
    case kOpSpecial: return funct(w) == kFunctMovci;
    default: return false;
  }
}

// ---- branches and jumps ---------------------------------------------------------
struct BranchInfo {
  bool branch = false;  // a branch or jump, with a delay slot
  bool likely = false;  // the slot is annulled when the branch is not taken
  bool fpu = false;     // bc1f/bc1t: decided by an FPU condition code
  int link = -1;        // the register that receives the return address, if any
};

constexpr BranchInfo branch_info(uint32_t w) {
  BranchInfo b;
  switch (op(w)) {
    case kOpSpecial:
      if (funct(w) == kFunctJr || funct(w) == kFunctJalr) {
        b.branch = true;
        if (funct(w) == kFunctJalr) b.link = static_cast<int>(rd(w));
      }
      return b;
    case kOpRegimm:  // bltz, bgez, their likely forms, and the linking forms
      if ((rt(w) & 0x0c) == 0) {
        b.branch = true;
        b.likely = (rt(w) & 2) != 0;
        if ((rt(w) & 0x10) != 0) b.link = kRegRa;
      }
      return b;
    case kOpJ: b.branch = true; return b;
    case kOpJal: b.branch = true; b.link = kRegRa; return b;
    case 0x04: case 0x05: case 0x06: case 0x07: b.branch = true; return b;  // beq bne blez bgtz
    case 0x14: case 0x15: case 0x16: case 0x17: b.branch = b.likely = true; return b;
    case kOpCop1:
      if (rs(w) == kCop1Bc) {  // bc1f, bc1t, bc1fl, bc1tl
        b.branch = b.fpu = true;
        b.likely = (rt(w) & 2) != 0;
      }
      return b;
    default: return b;
  }
}

// The FPU condition code a bc1f/bc1t tests, and its bit in FCSR.
constexpr uint32_t bc1_cc(uint32_t w) { return (w >> 18) & 7; }
constexpr uint32_t fcsr_cc_bit(uint32_t cc) { return cc == 0 ? 23 : 24 + cc; }

struct BranchOutcome {
  bool taken = false;
  uint32_t target = 0;  // where execution goes after the slot when taken
};

// Decides the branch at `pc` from the values of its source registers (rs, rt)
// and, for bc1f/bc1t, the condition code `cc_set`.
constexpr BranchOutcome branch_outcome(uint32_t w, uint32_t pc, uint32_t rs_value, uint32_t rt_value, bool cc_set) {
  const uint32_t slot = pc + 4;
  const auto srs = static_cast<int32_t>(rs_value);
  BranchOutcome o{true, slot + (simm16(w) << 2)};
  switch (op(w)) {
    case kOpSpecial: o.target = rs_value; return o;  // jr, jalr
    case kOpJ: case kOpJal: o.target = (slot & 0xf0000000) | ((w & 0x03ffffff) << 2); return o;
    case kOpRegimm: o.taken = (rt(w) & 1) != 0 ? srs >= 0 : srs < 0; return o;
    case kOpCop1: o.taken = (rt(w) & 1) != 0 ? cc_set : !cc_set; return o;
    default: break;
  }
  switch (op(w) & 3) {  // beq, bne, blez, bgtz and their likely forms
    case 0: o.taken = rs_value == rt_value; break;
    case 1: o.taken = rs_value != rt_value; break;
    case 2: o.taken = srs <= 0; break;
    default: o.taken = srs > 0; break;
  }
  return o;
}

// ---- memory accesses ---------------------------------------------------------------
// Loads and stores with a base register and a 16-bit offset: the integer
// ones, ll/sc, lwl/lwr/swl/swr, the FPU's lwc1/ldc1/swc1/sdc1.
constexpr bool is_based_access(uint32_t w) {
  const uint32_t o = op(w);
  return (o >= 0x20 && o <= 0x26) || (o >= 0x28 && o <= 0x2b) || o == 0x2e || o == 0x30 || o == kOpLwc1 ||
         o == kOpLdc1 || o == 0x38 || o == kOpSwc1 || o == kOpSdc1;
}
// The FPU's indexed loads and stores (lwxc1, ldxc1, luxc1, swxc1, sdxc1,
// suxc1): base rs plus index rt.
constexpr bool is_indexed_access(uint32_t w) {
  return op(w) == kOpCop1x && (funct(w) <= 0x01 || funct(w) == 0x05 || funct(w) == 0x08 || funct(w) == 0x09 ||
                               funct(w) == 0x0d);
}

}  // namespace kolu::isa

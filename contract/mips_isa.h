// MIPS32 release 2 instruction fields and branch decoding: plain constexpr
// functions shared by both sides of the machine contract — the image's
// board monitor and its floating-point emulation, and mipsmon, which
// performs or judges instructions in place of the CPU — and by their tests.
// Nothing but <stdint.h>.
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

// SPECIAL functions this header needs by name (sdbbp is SPECIAL2's).
constexpr uint32_t kFnJr = 0x08, kFnJalr = 0x09, kFnMovci = 0x01, kFnBreak = 0x0d, kFnSdbbp = 0x3f;

// General registers the machine contract names.
constexpr int kRegV0 = 2, kRegA0 = 4, kRegT9 = 25, kRegRa = 31;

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

// movf/movt on general registers: bit 17 (between cc and tf) and the sa
// field must be zero, or the word is reserved.
constexpr uint32_t kMovciZeroBits = (1u << 17) | (31u << 6);

// ---- coprocessor 0 ----------------------------------------------------------------
// Register numbers (the rd field of mfc0/mtc0) and, where not 0, selects.
constexpr uint32_t kCp0Count = 9, kCp0Status = 12, kCp0Cause = 13, kCp0Epc = 14, kCp0Ebase = 15, kCp0Config3 = 16;
constexpr uint32_t kSelEbase = 1, kSelConfig3 = 3;
// mfc0 rt, $rd, sel and mtc0 rt, $rd, sel (the rs field 0 and 4).
constexpr uint32_t mfc0(uint32_t rt, uint32_t rd, uint32_t sel) { return (kCop0 << 26) | (rt << 16) | (rd << 11) | sel; }
constexpr uint32_t mtc0(uint32_t rt, uint32_t rd, uint32_t sel) { return mfc0(rt, rd, sel) | (4u << 21); }
static_assert(mfc0(8, kCp0Cause, 0) == 0x40086800 && mtc0(8, kCp0Ebase, kSelEbase) == 0x40887801,
              "mfc0 $t0, $13 and mtc0 $t0, $15, 1 as the assembler encodes them");

// Status: EXL (at exception level), ERL (at error level, set at reset),
// BEV (boot exception vectors), CU1 (coprocessor 1 usable).
constexpr uint32_t kStatusExl = 1u << 1, kStatusErl = 1u << 2, kStatusBev = 1u << 22, kStatusCu1 = 1u << 29;

// Cause: ExcCode (bits 6..2), IP, the interrupts pending (bits 15..8), CE,
// the unusable coprocessor's number (bits 29..28), BD (the exception was
// taken in a delay slot, EPC holds the branch).
constexpr uint32_t kCauseExcShift = 2, kCauseExcMask = 31u << kCauseExcShift;
constexpr uint32_t kCauseIpShift = 8, kCauseIpMask = 0xffu << kCauseIpShift;
constexpr uint32_t kCauseCeShift = 28, kCauseCeMask = 3u << kCauseCeShift;
constexpr uint32_t kCauseBd = 1u << 31;
constexpr uint32_t cause_exc_code(uint32_t cause) { return (cause & kCauseExcMask) >> kCauseExcShift; }
constexpr uint32_t cause_ce(uint32_t cause) { return (cause & kCauseCeMask) >> kCauseCeShift; }

// Exception codes (Cause.ExcCode) of the exceptions the contract uses.
constexpr uint32_t kExcAddressLoad = 4, kExcAddressStore = 5, kExcSyscall = 8, kExcBreak = 9, kExcReserved = 10,
                   kExcCopUnusable = 11, kExcOverflow = 12, kExcTrap = 13;

// EBase's exception base (bits 31..12); Config3.ULRI (UserLocal and rdhwr $29
// implemented).
constexpr uint32_t kEbaseBaseMask = 0xfffff000, kConfig3Ulri = 1u << 13;

// Where exceptions go: the general vector's offset from the base, which is
// EBase, or the boot base while Status.BEV is set.
constexpr uint32_t kGeneralVector = 0x180, kBootVectorBase = 0xbfc00200;

// kseg0 and kseg1 map onto physical memory by dropping the top three bits.
constexpr uint32_t kKsegPhysMask = 0x1fffffff;

// ---- coprocessor 1 control registers --------------------------------------------
// FCSR ($31): RM, the rounding mode (bits 1..0); sticky flags V Z O U I
// (bits 6..2); enables (bits 11..7); cause (bits 17..12, bit 17 E, the
// unimplemented operation); FCC0 (bit 23); FS, flush to zero (bit 24);
// FCC1..7 (bits 31..25).
constexpr uint32_t
  kFcsrRounding = 0x3,
  kFcsrFlagShift = 2, kFcsrFlagMask = 0x1fu << kFcsrFlagShift,
  kFcsrEnableShift = 7, kFcsrEnableMask = 0x1fu << kFcsrEnableShift,
  kFcsrCauseShift = 12, kFcsrCauseMask = 0x3fu << kFcsrCauseShift,
  kFcsrUnimplemented = 1u << 17,
  kFcsrFcc0 = 1u << 23,
  kFcsrFlushToZero = 1u << 24,
  kFcsrFccHighShift = 24,  // FCC n (n >= 1) is bit 24 + n
  kFcsrFccMask = (0xfeu << kFcsrFccHighShift) | kFcsrFcc0;
// The views of FCSR: FCCR ($25) the eight condition codes (bits 7..0),
// FEXR ($26) cause and flags in place, FENR ($28) enables and RM in place
// with FS at bit 2.  FEXR and FENR writes have bits 22..18 reserved.
constexpr uint32_t kFexrFields = kFcsrCauseMask | kFcsrFlagMask,
  kFenrFields = kFcsrEnableMask | kFcsrRounding, kFenrFsShift = 22, kFexrFenrReserved = 0x1fu << 18;

// FCSR's condition code n: bit 23 for cc 0, bits 25..31 for cc 1..7.
constexpr uint32_t fcc_bit(uint32_t cc) { return cc == 0 ? kFcsrFcc0 : 1u << (kFcsrFccHighShift + cc); }
constexpr bool fcc(uint32_t fcsr, uint32_t cc) { return (fcsr & fcc_bit(cc)) != 0; }

// ---- the instructions of the machine contract ---------------------------------
// `break code`: the 20-bit code field.
constexpr bool is_break(uint32_t w) { return op(w) == kSpecial && funct(w) == kFnBreak; }
constexpr uint32_t break_code(uint32_t w) { return (w >> 6) & 0xfffff; }

// The trap instructions: tge, tgeu, tlt, tltu, teq, tne (register forms, a
// 10-bit code) and tgei, tgeiu, tlti, tltiu, teqi, tnei (immediate forms).
constexpr bool is_trap(uint32_t w) {
  if (op(w) == kSpecial) return (funct(w) >= 0x30 && funct(w) <= 0x34) || funct(w) == 0x36;
  return op(w) == kRegimm && ((rt(w) >= 0x08 && rt(w) <= 0x0c) || rt(w) == 0x0e);
}
constexpr uint32_t trap_code(uint32_t w) { return op(w) == kSpecial ? (w >> 6) & 0x3ff : 0; }

// Whether the trap fires, given its first operand (rs) and its second (rt,
// unused by the immediate forms).
constexpr bool trap_fires(uint32_t w, uint32_t a, uint32_t b_reg) {
  // The immediate forms map onto the register forms' function codes:
  // tgei..tltiu -> tge..tltu, teqi -> teq, tnei -> tne.
  const uint32_t kind = op(w) == kSpecial ? funct(w) : 0x30 + (rt(w) - 0x08);
  const uint32_t b = op(w) == kSpecial ? b_reg : simm(w);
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
constexpr bool is_count_read(uint32_t w) { return (w & 0xffe0ffff) == mfc0(0, kCp0Count, 0); }
// rdhwr rt, $29: the thread pointer (UserLocal).
constexpr bool is_rdhwr_tp(uint32_t w) { return (w & 0xffe0ffff) == 0x7c00e83b; }
// sdbbp code: the debug breakpoint, through which UHI semihosting calls leave.
constexpr bool is_sdbbp(uint32_t w) { return op(w) == kSpecial2 && funct(w) == kFnSdbbp; }
constexpr uint32_t sdbbp_code(uint32_t w) { return (w >> 6) & 0xfffff; }
// syscall, and wait (the CPU sleeps until an interrupt).
constexpr bool is_syscall(uint32_t w) { return op(w) == kSpecial && funct(w) == 0x0c; }
constexpr bool is_wait(uint32_t w) { return (w & 0xfe00003f) == 0x42000020; }

// ---- branches and jumps ----------------------------------------------------------
struct BranchInfo {
  bool branch = false;  // a branch or jump, with a delay slot
  bool likely = false;  // the slot is annulled when the branch is not taken
  bool fpu = false;     // bc1f/bc1t: decided by an FPU condition code
  int link = -1;        // the register that receives the return address, if any
};

constexpr BranchInfo branch_info(uint32_t w) {
  BranchInfo b;
  const uint32_t o = op(w);
  if (o == kSpecial && (funct(w) == kFnJr || funct(w) == kFnJalr)) {
    b.branch = true;
    if (funct(w) == kFnJalr) b.link = static_cast<int>(rd(w));
  } else if (o == kJ || o == kJal) {
    b.branch = true;
    if (o == kJal) b.link = kRegRa;
  } else if (o == kRegimm && (rt(w) & 0x0c) == 0) {  // bltz, bgez, their likely and linking forms
    b.branch = true;
    b.likely = (rt(w) & 2) != 0;
    if ((rt(w) & 0x10) != 0) b.link = kRegRa;
  } else if ((o >= kBeq && o <= kBgtz) || (o >= kBeql && o <= kBgtzl)) {
    b.branch = true;
    b.likely = o >= kBeql;
  } else if (o == kCop1 && rs(w) == kBc1) {  // bc1f, bc1t, bc1fl, bc1tl
    b.branch = b.fpu = true;
    b.likely = ((w >> 17) & 1) != 0;
  }
  return b;
}

constexpr bool is_branch(uint32_t w) { return branch_info(w).branch; }

struct BranchOutcome {
  bool taken = false;
  uint32_t target = 0;  // where execution goes after the slot when taken
};

// Decides the branch at `pc` from the values of its source registers (rs, rt)
// and, for bc1f/bc1t, whether its condition code is set.
constexpr BranchOutcome branch_outcome(uint32_t w, uint32_t pc, uint32_t vs, uint32_t vt, bool cc_set) {
  const uint32_t slot = pc + 4, o = op(w);
  const auto svs = static_cast<int32_t>(vs);
  BranchOutcome r{true, slot + (simm(w) << 2)};
  if (o == kSpecial) {
    r.target = vs;  // jr, jalr
  } else if (o == kJ || o == kJal) {
    r.target = (slot & 0xf0000000) | ((w & 0x03ffffff) << 2);
  } else if (o == kRegimm) {
    r.taken = (rt(w) & 1) != 0 ? svs >= 0 : svs < 0;
  } else if (o == kCop1) {
    r.taken = cc_set == cc_true(w);
  } else {
    switch (o & 3) {  // beq, bne, blez, bgtz and their likely forms
      case 0: r.taken = vs == vt; break;
      case 1: r.taken = vs != vt; break;
      case 2: r.taken = svs <= 0; break;
      default: r.taken = svs > 0; break;
    }
  }
  return r;
}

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
  const BranchInfo i = branch_info(w);
  if (!i.branch) return false;
  const BranchOutcome o = branch_outcome(w, pc, r[rs(w)], r[rt(w)], fcc(fcsr, cc_branch(w)));
  b = Branch{o.taken, i.likely, i.link, o.target};
  return true;
}

// ---- memory accesses --------------------------------------------------------------
// Loads and stores with a base register and a 16-bit offset: the integer
// ones, ll/sc, lwl/lwr/swl/swr, the FPU's lwc1/ldc1/swc1/sdc1.
constexpr bool is_based_access(uint32_t w) {
  const uint32_t o = op(w);
  return (o >= kLb && o <= kLwr) || (o >= kSb && o <= kSw) || o == kSwr || o == 0x30 || o == kLwc1 ||
         o == kLdc1 || o == 0x38 || o == kSwc1 || o == kSdc1;
}
// The FPU's indexed loads and stores (lwxc1, ldxc1, luxc1, swxc1, sdxc1,
// suxc1): base rs plus index rt.
constexpr bool is_indexed_access(uint32_t w) {
  return op(w) == kCop1x && (funct(w) <= 0x01 || funct(w) == 0x05 || funct(w) == 0x08 || funct(w) == 0x09 ||
                             funct(w) == 0x0d);
}

// ---- exceptions raised by the operands ---------------------------------------------
// The alignment a load or store needs (its size), or 1 for those that take
// any address (bytes, lwl/lwr/swl/swr, luxc1/suxc1).  An address that is not a
// multiple raises an address error.
constexpr uint32_t access_alignment(uint32_t w) {
  switch (op(w)) {
    case kLh: case kLhu: case kSh: return 2;
    case kLw: case kSw: case 0x30: case 0x38: case kLwc1: case kSwc1: return 4;  // 0x30 ll, 0x38 sc
    case kLdc1: case kSdc1: return 8;
    case kCop1x:  // lwxc1, swxc1; ldxc1, sdxc1; luxc1 and suxc1 ignore the low bits
      return funct(w) == 0x00 || funct(w) == 0x08 ? 4 : funct(w) == 0x01 || funct(w) == 0x09 ? 8 : 1;
    default: return 1;
  }
}
// Whether the access `w` is a store (address error on store).
constexpr bool is_store(uint32_t w) {
  const uint32_t o = op(w);
  if (o == kCop1x) return (funct(w) & 8) != 0;
  return (o >= kSb && o <= kSwr) || o == 0x38 || o == kSwc1 || o == kSdc1;  // 0x38 sc
}

// Whether add, addi or sub overflows on rs = vs, rt = vt: the signed result
// does not fit in 32 bits.
constexpr bool overflows(uint32_t w, uint32_t vs, uint32_t vt) {
  const auto a = static_cast<int64_t>(static_cast<int32_t>(vs));
  int64_t r;
  if (op(w) == kAddi) {
    r = a + static_cast<int32_t>(simm(w));
  } else if (op(w) == kSpecial && sa(w) == 0 && (funct(w) == 0x20 || funct(w) == 0x22)) {  // add, sub
    const auto b = static_cast<int64_t>(static_cast<int32_t>(vt));
    r = funct(w) == 0x20 ? a + b : a - b;
  } else {
    return false;
  }
  return r != static_cast<int32_t>(r);
}

}  // namespace kolu::isa

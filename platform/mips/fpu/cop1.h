// A MIPS32r2 floating-point unit in software: the register file and FCSR
// of coprocessor 1 in 32-bit register mode (FR = 0), and the instructions
// that use them, carried out on that state.  Freestanding, like
// softfloat.h; the board monitor runs it on a core without an FPU.
#pragma once

#include <stdint.h>

#include "platform/mips/fpu/softfloat.h"

namespace kolu::fpu {

// What ctc1 $31 can change on this unit (FCSR's fields: mips_isa.h): the
// condition codes, FS, cause, enables, flags and RM.  NAN2008, ABS2008 and
// bits 20..22 stay zero (legacy NaNs).
constexpr uint32_t kFcsrWritable = 0xff83ffff;

// What cfc1 $0 reads: the FIR of the emulated unit.  S, D and W formats
// (bits 16, 17, 20); no 64-bit registers, no paired single, no 2008 NaNs;
// processor id and revision 0.
constexpr uint32_t kFir = 0x00130000;

// The unit's state.  FR = 0: a double lives in an even/odd pair, its low
// word in the even register and its high word in the odd one.
struct State {
  uint32_t f[32];
  uint32_t fcsr;
};

// Memory as an executed instruction sees it: aligned accesses of 1, 2 or 4
// bytes (values, in the machine's byte order), false where the machine has
// no memory.  The byte order decides which word of a doubleword is its
// high half and which bytes lwl/lwr/swl/swr take.
struct Memory {
  bool (*load)(uint32_t address, uint32_t size, uint32_t& value);
  bool (*store)(uint32_t address, uint32_t size, uint32_t value);
  bool big_endian = false;
};

// The rest of the CPU: the general registers (r[0] reads as 0; writes to
// it are dropped), hi and lo, the unit's state and memory.
struct Cpu {
  uint32_t* r;
  uint32_t* hi;
  uint32_t* lo;
  State* fpu;
  const Memory* mem;
};

// A write to general register n, dropped for r0.
inline void set_gpr(Cpu& c, uint32_t n, uint32_t v) {
  if (n != 0) c.r[n] = v;
}

enum class Outcome : uint8_t {
  done,            // carried out
  reserved,        // not an instruction of this unit (or not one it emulates)
  address_error,   // a misaligned access, or memory the machine does not have
  fp_exception,    // an enabled IEEE exception: the hardware would trap
  flush_to_zero,   // ctc1 asked for FCSR.FS, which the unit does not emulate
  overflow,        // integer overflow (add, addi, sub in a delay slot)
};

// Carries out one floating-point instruction that is not a branch: COP1
// (moves, arithmetic, conversions, compares, conditional moves), COP1X
// (indexed loads and stores, multiply-add), lwc1/ldc1/swc1/sdc1 and
// movf/movt on a general register.  Nothing changes unless the result is
// `done`, except FCSR's cause field on an `fp_exception`, as on the
// hardware.
Outcome execute_fp(Cpu& cpu, uint32_t word);

}  // namespace kolu::fpu

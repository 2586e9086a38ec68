// The MIPS32r2 integer instructions that are not branches, jumps, traps or
// system instructions, carried out in software: what the delay slot of an
// emulated bc1f/bc1t can hold (lui, lw, move, xor, addiu, ...), and the
// release 2 additions (ext, ins, seb, seh, wsbh, rotr) for a release 1 core.
#pragma once

#include <stdint.h>

#include "platform/mips/fpu/cop1.h"

namespace kolu::fpu {

// ALU, shifts, hi/lo, multiply and divide, SPECIAL2 and SPECIAL3
// (ext, ins, seb, seh, wsbh), loads and stores of bytes, halves and words
// (lwl, lwr, swl, swr included), sync, pref and cache as no-ops.
// `reserved` for anything else; `overflow` for add, addi, sub that
// overflow; `address_error` for a misaligned or failed access.
Outcome execute_integer(Cpu& cpu, uint32_t word);

}  // namespace kolu::fpu

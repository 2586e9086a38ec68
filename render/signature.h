// The result signature: a 32-bit FNV-1a over words, taken over every colour
// the sweep traces and then over the preview bitmap. The picture shows five
// bits of half the preview; the signature changes when any colour of the run
// differs by a single bit, and the run ends with failure when it is not the
// reference value.
#pragma once

#include <stdint.h>

#include "render/scene.h"

// C linkage: a debugger, a testbench's memory dump or a monitor finds them by
// these names (contract/machine_contract.h lists them).
extern "C" {
// The signature of this run: the colours once the sweep is done, the whole
// once the picture has been printed.
extern uint32_t kolu_signature;
// The value of a correct run, built in from reference/signature.txt.
extern const uint32_t kolu_signature_expected;
}

namespace kolu {

constexpr uint32_t signature_basis = 0x811c9dc5;  // FNV-1a 32-bit offset basis
constexpr uint32_t signature_prime = 0x01000193;  // FNV 32-bit prime

// One word into the signature h (unsigned arithmetic: modulo 2^32).
inline uint32_t sign_word(uint32_t h, uint32_t w) { return (h ^ w) * signature_prime; }

// A double's IEEE 754 pattern: its low 32 bits, then its high 32 bits.
inline uint32_t sign_double(uint32_t h, double d) {
  const uint64_t bits = __builtin_bit_cast(uint64_t, d);
  return sign_word(sign_word(h, static_cast<uint32_t>(bits)), static_cast<uint32_t>(bits >> 32));
}

// A traced colour: red, green, blue.
inline uint32_t sign_colour(uint32_t h, vector c) { return sign_double(sign_double(sign_double(h, c.x), c.y), c.z); }

// Adds the preview bitmap to kolu_signature, bmap[x][y] for x cell 0..63 and
// within it y cell 0..63.
void sign_preview();

// The run's verdict: 0 when signature is expected; otherwise one line on the
// error stream and 1.
int signature_verdict(uint32_t signature, uint32_t expected);

}  // namespace kolu

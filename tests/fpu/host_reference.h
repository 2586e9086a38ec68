// The host's FPU as the reference for the software FPU (softfloat.h), shared
// by its tests and its fuzz target. Callers are built with -frounding-math:
// the rounding direction changes at run time. Where the host cannot answer
// (NaN operands: it encodes quiet and signalling NaNs the other way round;
// integer conversions out of range) the rules of MIPS give the answer.
#pragma once

#include <fenv.h>
#include <math.h>
#include <stdint.h>

#include "platform/mips/fpu/softfloat.h"

namespace kolu::fpu::test {

// softfloat.h's rounding directions, in its order, as the host names them.
inline constexpr int kHostModes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};

// The host's raised exceptions as softfloat.h's flags.
inline uint32_t host_flags() {
  const int e = fetestexcept(FE_ALL_EXCEPT);
  return ((e & FE_INEXACT) != 0 ? kInexact : 0) | ((e & FE_UNDERFLOW) != 0 ? kUnderflow : 0) |
         ((e & FE_OVERFLOW) != 0 ? kOverflow : 0) | ((e & FE_DIVBYZERO) != 0 ? kDivByZero : 0) |
         ((e & FE_INVALID) != 0 ? kInvalid : 0);
}

// Runs f with the host rounding in direction rm and returns what it raised.
template <class F>
uint32_t on_host(uint32_t rm, F f) {
  fesetround(kHostModes[rm]);
  feclearexcept(FE_ALL_EXCEPT);
  f();
  const uint32_t flags = host_flags();
  fesetround(FE_TONEAREST);
  return flags;
}

// The two formats.
struct D {
  using U = uint64_t;
  using F = double;
  static constexpr U kDefault = kDefaultNan64;
  static bool nan(U v) { return is_nan64(v); }
  static bool snan(U v) { return is_snan64(v); }
};
struct S {
  using U = uint32_t;
  using F = float;
  static constexpr U kDefault = kDefaultNan32;
  static bool nan(U v) { return is_nan32(v); }
  static bool snan(U v) { return is_snan32(v); }
};

// A binary64 bit pattern as the host's double, and back.
inline double as_double(uint64_t u) { return __builtin_bit_cast(double, u); }
inline uint64_t bits_of(double x) { return __builtin_bit_cast(uint64_t, x); }

struct Expected {
  uint64_t result;
  uint32_t flags;
};

// The legacy-NaN rule for operands a and b, if either is a NaN: a signalling
// one gives the default NaN and Invalid, else the first quiet one passes on.
template <class T>
bool nan_operands(typename T::U a, typename T::U b, Expected& e) {
  if (!T::nan(a) && !T::nan(b)) return false;
  if (T::snan(a) || T::snan(b)) {
    e = {T::kDefault, kInvalid};
  } else {
    e = {T::nan(a) ? a : b, 0};
  }
  return true;
}

// A NaN the host made for numbers (an invalid operation), as the legacy
// default NaN; anything else as it is.
template <class T>
typename T::U legacy_result(typename T::U host) {
  return T::nan(host) ? T::kDefault : host;
}

// x to a 32-bit integer in direction rm: the host rounds with nearbyint, the
// range and the result of an invalid conversion are MIPS's.
inline Expected to_int(double x, uint32_t rm) {
  fesetround(kHostModes[rm]);
  const double r = nearbyint(x);
  fesetround(FE_TONEAREST);
  if (isnan(x) || r < -2147483648.0 || r > 2147483647.0) return {kInvalidInt, kInvalid};
  return {static_cast<uint32_t>(static_cast<int32_t>(r)), r != x ? kInexact : 0u};
}

}  // namespace kolu::fpu::test

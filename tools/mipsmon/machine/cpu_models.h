// The MIPS32 CPU models of the emulator that can run kolu's image, and how:
// a model with an FPU runs it with mipsmon performing the machine's traps
// (the monitor path); a model without one takes every exception through
// the image's own vectors, where its board monitor serves the traps and
// carries out the floating point in software (the board path).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mipsmon {

struct CpuModel {
  const char* name;
  int uc_model;
  bool fpu;           // false: the board path
  bool ebase = true;  // false: release 1, exceptions at the fixed vectors
  bool mips1 = false; // a MIPS I integer core (Mips1Model): board profiles only
};

// The accepted models; the first is the default.
const std::vector<CpuModel>& cpu_models();

// The accepted model named `name` (case does not matter), or the reason why
// there is none, as one line that says what to choose instead.
struct CpuChoice {
  std::optional<CpuModel> model;
  std::string reason;
};
CpuChoice choose_cpu(const std::string& name);

}  // namespace mipsmon

#include "tools/mipsmon/machine/cpu_models.h"

#include <unicorn/unicorn.h>

#include <cctype>

namespace mipsmon {

const std::vector<CpuModel>& cpu_models() {
  static const std::vector<CpuModel> models = {
      {"74Kf", UC_CPU_MIPS32_74KF, true},   {"24Kf", UC_CPU_MIPS32_24KF, true},
      {"34Kf", UC_CPU_MIPS32_34KF, true},   {"24Kc", UC_CPU_MIPS32_24KC, false},
      {"24KEc", UC_CPU_MIPS32_24KEC, false}, {"4KEc", UC_CPU_MIPS32_4KEC, false},
      {"4KEm", UC_CPU_MIPS32_4KEM, false},  {"M14K", UC_CPU_MIPS32_M14K, false},
      {"M14Kc", UC_CPU_MIPS32_M14KC, false},
      // Release 1: no EBase, and the image's monitor carries out the release
      // 2 instructions (ext, ins, seb, seh, wsbh, rotr) too.
      {"4Kc", UC_CPU_MIPS32_4KC, false, false},   {"4Km", UC_CPU_MIPS32_4KM, false, false},
      {"4KEcR1", UC_CPU_MIPS32_4KECR1, false, false}, {"4KEmR1", UC_CPU_MIPS32_4KEMR1, false, false},
      // A MIPS I integer core without interlocks, on the 4Kc: for board
      // profiles (--board), whose runs take no exception.
      {"mips1", UC_CPU_MIPS32_4KC, false, false, true}};
  return models;
}

CpuChoice choose_cpu(const std::string& name) {
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  std::string accepted;
  for (const CpuModel& m : cpu_models()) {
    if (lower(m.name) == lower(name)) return {m, ""};
    accepted += std::string(accepted.empty() ? "" : ", ") + m.name;
  }
  // Models the emulator has that cannot run the image, and why.
  static const std::pair<const char*, const char*> rejected[] = {
      {"p5600", "uses the IEEE 754-2008 NaN encoding, fixed in its FCSR, while the image is built for the legacy one"},
      {"mips32r6-generic", "implements MIPS32 release 6, which removed instructions the image uses"},
      {"i7200", "is a nanoMIPS core, another instruction set"}};
  for (const auto& [n, why] : rejected)
    if (lower(name) == n) return {std::nullopt, "the CPU model " + name + " " + why + "; choose one of: " + accepted};
  return {std::nullopt, "unknown CPU model '" + name + "'; choose one of: " + accepted};
}

}  // namespace mipsmon

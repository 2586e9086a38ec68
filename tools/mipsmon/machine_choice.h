// The machine a run asks for — CPU model, board profile, the board path's
// flags, the instruction limit — checked once, for mipsmon's command line
// and for the lock-step reference, which takes the same words.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/common/elf_image.h"
#include "tools/mipsmon/machine/machine.h"

namespace mipsmon {

struct MachineRequest {
  std::string cpu;    // empty: the first model, or mips1 with a board
  std::string board;  // --board: a shipped profile's name or a profile file; empty: none
  bool no_exceptions = false;
  bool fixed_vectors = false;         // --no-ebase
  std::optional<uint64_t> max_insns;  // none: the path's default
};

// The machine's options (cpu, board, flags, limit), or the reason there are
// none as one line.
struct MachineChoice {
  std::optional<MachineOptions> options;
  std::string reason;
};
MachineChoice choose_machine(const MachineRequest& request);

// An image file on the machine a request asks for, both checked: the ELF
// read and parsed, the options chosen, the image fitting them.  Throws
// std::runtime_error with one line (naming the file where it is at fault).
struct CheckedRun {
  ElfImage image;
  MachineOptions options;
};
CheckedRun check_run(const std::string& image_path, const MachineRequest& request);

// Why `image` cannot run on the machine (it does not fit its memory, or
// the board has the other byte order), if it cannot.
std::optional<std::string> why_image_unfit(const ElfImage& image, const MachineOptions& options);

}  // namespace mipsmon

// The verdict on a run, decided once from everything the run left: how it
// ended, the console check, the result signature and the output files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mipsmon/machine/machine.h"
#include "tools/common/transcript.h"

namespace mipsmon {

struct Evidence {
  const RunResult* run = nullptr;
  std::optional<Verdict> console;            // when the console was checked
  std::optional<uint32_t> signature_expected;  // when the signature is checked
  std::vector<std::string> output_errors;    // "FILE: cannot write ...: reason"
};

struct Judgement {
  int status = kEmulatorError;
  std::string check;               // for the result line: "validated", "not checked", ...
  std::vector<std::string> lines;  // mipsmon's own lines, without the prefix
  std::vector<std::string> notes;  // lines only worth showing when not quiet
};

Judgement judge(const Evidence& evidence);

}  // namespace mipsmon

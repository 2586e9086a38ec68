// The check of a run's console against the reference transcript: byte for
// byte, except that the reference's timing line stands for any timing line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mipsmon {

// The benchmark's reference transcript (reference/console.txt), built in.
std::string_view builtin_reference();

// Where `line` stops being a timing line (" Total time took H:M:S(S).", each
// number optionally negative): std::string_view::npos if it is one.
size_t timing_line_mismatch(std::string_view line);

struct Verdict {
  bool ok = true;
  size_t line = 0, column = 0;  // 1-based, where the first difference is
  std::string detail;           // what was expected there and what came
};

// Compares line by line (lines end at '\n').
Verdict compare_console(std::string_view console, std::string_view reference);

}  // namespace mipsmon

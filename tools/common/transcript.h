// The check of a run's console against the reference transcript: byte for
// byte, except that the reference's timing line stands for any timing line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mipsmon {

// The benchmark's reference transcript (reference/console.txt) and result
// signature (reference/signature.txt), built in.
std::string_view builtin_reference();
uint32_t reference_signature();

// Where `line` stops being a timing line (" Total time took H:M:S(S).", each
// number optionally negative, and kTimingStill after it for a counter that
// did not move): std::string_view::npos if it is one.
size_t timing_line_mismatch(std::string_view line);

// What the image adds to its timing line when Count did not move between
// its two readings (a stopped or missing Count): the line then gives no time.
constexpr std::string_view kTimingStill = " Count did not move.";
// Whether `line` is a timing line with that note.
bool timing_counter_still(std::string_view line);

struct Verdict {
  bool ok = true;
  size_t line = 0, column = 0;  // 1-based, where the first difference is
  std::string detail;           // what was expected there and what came
  bool ended_early = false;     // the console stopped short of the reference's last line
};

// Compares a console as it comes, line by line (lines end at '\n'), keeping
// no more of it than the reference's current line needs.
class ConsoleCheck {
 public:
  explicit ConsoleCheck(std::string_view reference);
  void feed(char c);
  // The verdict once the console has ended.
  Verdict finish();

 private:
  void judge_line();
  size_t keep() const;  // how much of the current line is worth keeping

  std::vector<std::string_view> want_;
  size_t n_ = 0;          // the current line (0-based)
  std::string line_;      // its first keep() bytes
  bool cut_ = false;      // the line went on beyond them
  Verdict verdict_;
};

// The same check on a whole console.
Verdict compare_console(std::string_view console, std::string_view reference);

}  // namespace mipsmon

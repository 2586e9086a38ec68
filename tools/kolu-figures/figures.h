// kolu-figures' parts: the console found in a capture from any machine (a
// UART log), its timing line, and the figures that follow from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/transcript.h"

namespace kit {

// The console as found in a capture.
struct Capture {
  std::optional<std::string> console;  // nullopt: no console start in the capture
  uint64_t bytes_before = 0;           // noise before the console's first byte
  uint64_t chatter_lines = 0;          // lines between console lines that belong to no console
  uint64_t lines_after = 0;            // lines after the timing line
  std::optional<std::string> timing_line;  // the line that stands for the reference's timing line
  // An error-stream line of the image that shares the UART: the result
  // signature mismatch ("result signature 0x... differs from the reference 0x...").
  std::optional<std::string> signature_line;
  // A fault line of the image ("kolu: ..."), anywhere in the capture.
  std::optional<std::string> fault_line;
  // The line after the console (from 1) where a second console starts: a
  // control character 11 or a line of the console again.
  std::optional<uint64_t> second_console;
};

// Finds the console in `log`: from the control character 11 that starts the
// reference's first line (or, failing that, the first one), line ends CR LF
// or LF (every CR dropped), up to the line that stands for the reference's
// last.  A line that is not the next line of the reference and does not look
// like one of the console's (a picture line of the picture's characters, a
// timing line) is chatter and skipped, unless `strict`.  If the reference's
// lines run out first, the first line skipped since the last one taken
// stands for the missing line, so that the check names what came instead.
Capture find_console(std::string_view log, std::string_view reference, bool strict);

// The console found, against the reference: mipsmon's check, which also
// names a last line left without its line end.
mipsmon::Verdict check(const Capture& c, std::string_view reference);

// "0x... , the reference value" or "0x... differs from the reference 0x...".
std::string signature_text(uint32_t got, uint32_t want);

// The timing line " Total time took H:M:S(s).".
struct Timing {
  int64_t h = 0, m = 0, s_part = 0, s = 0;
  bool consistent = false;  // H, M and S are s split as the image splits it
  bool counter_still = false;  // the image's note: Count did not move, the line gives no time
};
std::optional<Timing> parse_timing(std::string_view line);

// What the caller knows besides the console.
struct Known {
  double cycles_per_count = 2;          // core cycles per Count tick
  std::optional<uint64_t> count;        // the exact Count interval, from a simulator
  std::optional<uint64_t> cycles;       // the timed interval's cycles, from a testbench (--cycles)
  std::optional<uint64_t> instructions; // the timed interval's instructions (mipsmon)
  std::string instructions_from;        // where that number came from
  std::optional<double> mhz;            // the core's clock
  std::string cpu;                      // the core's name
  std::string version, compiler, flags; // the build (kolu_build_info)
  std::string image;                    // "int" for kolu-int.elf (kolu_build_info)
  std::optional<uint32_t> signature;    // kolu_signature read at the end of the run
  std::string image_sha256;             // of --image, in hexadecimal
};

struct Figures {
  uint64_t ticks = 0, ticks_max = 0;  // the Count interval, or its range from the timing line
  double cycles = 0;
  std::optional<double> cpi;
  double per_mhz = 0;  // kolu/MHz: runs per second per MHz, 10^6 / cycles
};

// Figures no real core can give: a pipeline retires at most
// kMaxInsnsPerCycle instructions a cycle, and the timed work (256 x 256
// traced pixels) takes at least kMinTimedInsns instructions, so at least
// their quotient in cycles.
constexpr double kMaxInsnsPerCycle = 4;
constexpr uint64_t kMinTimedInsns = 65536;

// nullopt with `error` set when the timing line cannot give a positive
// interval, `known.count` or `known.cycles` contradicts it, or the figures
// are beyond any real core (above).  A line whose Count did not move gives
// figures only from `known.cycles`, which then stand alone (no ticks).
std::optional<Figures> compute(const Timing& t, const Known& known, std::string& error);

// The report, one "kolu-figures: " line each, and the result line among them.
struct Verdicts {
  mipsmon::Verdict console;
  std::optional<bool> signature_ok;  // nullopt: not checked
  std::string signature_detail;
};
std::vector<std::string> report(const Capture& c, const Verdicts& v, const std::optional<Timing>& t,
                                const std::optional<Figures>& f, const Known& known);

// The run validated: the console, a consistent timing line with figures, and
// no signature mismatch, whether given or reported by the image.
bool validated(const Capture& c, const Verdicts& v, const std::optional<Timing>& t, const std::optional<Figures>& f);

}  // namespace kit

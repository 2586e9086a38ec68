/*
 * Finds the benchmark's console inside a captured log, checks it, and turns its timing line into
 * performance figures. find_console starts at the control character 11 that begins the reference's
 * first line. It takes reference lines in order, skips chatter, and records the timing, fault and
 * signature lines and any second console. check runs mipsmon::compare_console on the captured
 * console; parse_timing reads the timing line's four numbers; compute turns them and the Known
 * values into Figures. report and validated take all of these results to produce the message lines
 * and the overall verdict.
 */
#include "tools/kolu-figures/figures.h"

#include "tools/common/hex_text.h"
#include "tools/common/image_name.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace kit {
namespace {

// parse_timing also starts reading numbers at this head's length.
constexpr std::string_view kTimingHead = " Total time took ";
// What gives a timing line away after the console, wherever it stands in
// its line (a UART log may put a time stamp or a prompt before it).
constexpr std::string_view kTimingWords = "Total time took";
// How the image's own fault lines start (on a UART shared with the console).
constexpr std::string_view kFaultHead = "kolu: ";
// How far past the control character 11 the reference's first line is
// looked for (CRs and a little noise included).
constexpr size_t kFirstLineReach = 256;

// Unlike the transcript's splitter, a trailing '\n' adds no empty last line: "a\nb\n" gives {"a",
// "b"}, and empty text gives none.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Removes every CR in the line, not only a trailing one.
std::string without_cr(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (const char c : line)
    if (c != '\r') out += c;
  return out;
}

bool is_timing(std::string_view line) { return mipsmon::timing_line_mismatch(line) == std::string_view::npos; }

// The picture's 64 characters are the letters, the digits, '#' and '%'; a
// picture line has 64 of them.
bool picture_chars(std::string_view line) {
  // An empty line has no picture characters.
  return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '#' || c == '%';
  });
}

bool picture_like(std::string_view line) { return line.size() == 64 && picture_chars(line); }

// Whether a line that is not the reference's next one is still the
// console's (a wrong picture or timing line), not chatter: a timing line
// where the timing line is due; where a picture line is due, a line of
// picture characters; anywhere, a whole picture line.
bool console_like(std::string_view line, std::string_view want) {
  // Where the timing line is due, only its head is checked, so a malformed timing line is still
  // taken, and the comparison points at it.
  if (is_timing(want)) return line.substr(0, kTimingHead.size()) == kTimingHead;
  return picture_chars(line) && (picture_like(want) || picture_like(line));
}

// Where the console starts: the control character 11 that begins the
// reference's first line, else the first one.
size_t console_start(std::string_view log, std::string_view first_line) {
  // Each VT is tried in turn. The first '\n' within the first line's length plus kFirstLineReach
  // must end a line that equals first_line once its CRs are removed; without a match, the first VT
  // is used, and npos means there is none.
  const size_t first = log.find('\v');
  for (size_t at = first; at != std::string_view::npos; at = log.find('\v', at + 1)) {
    const std::string_view near = log.substr(at, first_line.size() + kFirstLineReach);
    const size_t nl = near.find('\n');
    if (nl != std::string_view::npos && without_cr(near.substr(0, nl)) == first_line) return at;
  }
  return first;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string significant(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

// Whole values are printed without decimals (2.0 gives "2"), others with four significant digits
// (1.5 gives "1.5").
std::string cycles_per_count_text(double c) { return c == static_cast<uint64_t>(c) ? fixed(c, 0) : significant(c); }

}  // namespace

Capture find_console(std::string_view log, std::string_view reference, bool strict) {
  const std::vector<std::string_view> want = lines_of(reference);
  Capture c;
  // An empty reference has no first line to look for, so the capture counts as having no console.
  const size_t start = want.empty() ? std::string_view::npos : console_start(log, want[0]);
  if (start == std::string_view::npos) {
    c.bytes_before = log.size();
    return c;
  }
  c.bytes_before = start;
  // Fault lines before the console count too; the earliest one wins, cut to 200 characters.
  for (const std::string_view line : lines_of(log.substr(0, start)))
    if (!c.fault_line && without_cr(line).rfind(kFaultHead, 0) == 0) c.fault_line = without_cr(line).substr(0, 200);
  std::string console;
  std::optional<std::string> stand_in;  // the first line skipped since the last one taken
  size_t n = 0;                         // reference lines matched so far
  size_t pos = start;
  while (pos < log.size()) {
    const size_t nl = log.find('\n', pos);
    const bool ended = nl != std::string_view::npos;
    const std::string line = without_cr(log.substr(pos, ended ? nl - pos : std::string_view::npos));
    pos = ended ? nl + 1 : log.size();
    if (!c.signature_line && line.find("result signature 0x") != std::string::npos &&
        line.find(" differs from the reference 0x") != std::string::npos)
      c.signature_line = line.substr(0, 200);
    if (!c.fault_line && line.rfind(kFaultHead, 0) == 0) c.fault_line = line.substr(0, 200);
    // Once every reference line is matched, each further line counts as after. A VT, a picture
    // line, timing words or any reference line there marks a second console, recorded as its
    // 1-based position among those lines.
    if (n == want.size()) {
      ++c.lines_after;
      const bool again = line.find('\v') != std::string::npos || picture_like(line) ||
                         line.find(kTimingWords) != std::string::npos ||
                         std::find(want.begin(), want.end(), line) != want.end();
      if (again && !c.second_console && !line.empty()) c.second_console = c.lines_after;
      continue;
    }
    // The first line is always taken, since console_start matched it; strict takes every line.
    const bool take = n == 0 || strict || line == want[n] || console_like(line, want[n]);
    if (!take) {
      ++c.chatter_lines;
      // Only the first line skipped since the last one taken is kept.
      if (!stand_in) stand_in = line;
      continue;
    }
    // Whatever line stands where the reference has its timing line becomes the timing line.
    if (is_timing(want[n])) c.timing_line = line;
    console += line;
    // The '\n' is added only if the log had one, so an unterminated last line stays unterminated
    // for check.
    if (ended) console += '\n';
    stand_in.reset();
    ++n;
  }
  // If the reference was not all matched, the first skipped line is put back, so the comparison
  // shows it as the differing line rather than an early end; it no longer counts as chatter.
  if (n < want.size() && stand_in) {
    console += *stand_in + "\n";
    --c.chatter_lines;
  }
  c.console = std::move(console);
  return c;
}

mipsmon::Verdict check(const Capture& c, std::string_view reference) {
  if (!c.console) return {false, 1, 1, "no console: no control character 11 (vertical tab), which starts it"};
  mipsmon::Verdict v = mipsmon::compare_console(*c.console, reference);
  const std::string& s = *c.console;
  // An early end after an unterminated last line is moved back onto that line, one column past its
  // end: for "ab\ncd", last is 2 and the column is 5 - 3 + 1 = 3.
  if (!v.ok && !s.empty() && s.back() != '\n' && v.ended_early) {
    const size_t last = s.rfind('\n');
    v.line -= 1;
    v.column = s.size() - (last == std::string::npos ? 0 : last + 1) + 1;
    v.detail = "the last line has no line end: was the capture cut?";
  }
  return v;
}

std::optional<Timing> parse_timing(std::string_view line) {
  if (!is_timing(line)) return std::nullopt;
  int64_t v[4];
  // v receives H, M, S and the parenthesised total s, in that order.
  const char* p = line.data() + kTimingHead.size();
  const char* end = line.data() + line.size();
  for (int64_t& x : v) {
    const auto r = std::from_chars(p, end, x);
    if (r.ec != std::errc()) return std::nullopt;  // too many digits
    // After the fourth number, p has passed ')' and the final '.' is left unread.
    p = r.ptr + 1;                                 // past ':', '(' or ')'
  }
  Timing t{v[0], v[1], v[2], v[3], false, mipsmon::timing_counter_still(line)};
  // As the image splits it (C division): m = s / 60, H = m / 60, M = m % 60, S = s % 60.
  const bool in_range = t.s >= INT32_MIN && t.s <= INT32_MAX;
  const int64_t m = t.s / 60;
  t.consistent = in_range && t.h == m / 60 && t.m == m % 60 && t.s_part == t.s % 60;
  return t;
}

namespace {

// The cycles the testbench counted (--cycles), against the timing line: a
// Count that did not move leaves them alone; a moving one must agree.
bool take_cycles(const Timing& t, const Known& known, Figures& f, std::string& error) {
  // With Count still, --cycles is required and the ticks become 0.
  if (t.counter_still) {
    if (!known.cycles) {
      error = "Count did not move (the timing line says so): the cycles of the timed interval must come from "
              "the testbench (--cycles N)";
      return false;
    }
    f.ticks = f.ticks_max = 0;
  } else if (known.cycles) {
    // The cycles must lie in [ticks x cycles per count, (ticks_max + 1) x cycles per count): ticks
    // 500 to 599 at 2 cycles per tick allow 1000 to 1199.
    const double low = static_cast<double>(f.ticks) * known.cycles_per_count;
    const double high = static_cast<double>(f.ticks_max + 1) * known.cycles_per_count;
    if (static_cast<double>(*known.cycles) < low || static_cast<double>(*known.cycles) >= high) {
      error = "--cycles " + std::to_string(*known.cycles) + " does not go with the timing line's " +
              std::to_string(f.ticks) + " to " + std::to_string(f.ticks_max) + " Count ticks at " +
              cycles_per_count_text(known.cycles_per_count) + " cycles per tick";
      return false;
    }
  }
  // Without --cycles, the lower end of the tick interval is used.
  f.cycles = known.cycles ? static_cast<double>(*known.cycles) : static_cast<double>(f.ticks) * known.cycles_per_count;
  return true;
}

}  // namespace

std::optional<Figures> compute(const Timing& t, const Known& known, std::string& error) {
  // A still Count must print s 0, otherwise the line contradicts itself.
  if (t.counter_still && t.s != 0) {
    error = "the timing line says Count did not move, yet gives s = " + std::to_string(t.s);
    return std::nullopt;
  }
  if (t.s <= 0 && !t.counter_still) {
    error = "the timing line gives no positive interval (s = " + std::to_string(t.s) +
            "): Count did not advance, or went back or wrapped (the image takes the difference as a signed 32-bit number)";
    return std::nullopt;
  }
  Figures f;
  // s = (Count interval) / 100, truncated: the interval is s * 100 to s * 100 + 99.
  f.ticks = static_cast<uint64_t>(t.s) * 100;
  f.ticks_max = f.ticks + 99;
  if (known.count) {
    if (*known.count / 100 != static_cast<uint64_t>(t.s)) {
      error = "--count " + std::to_string(*known.count) + " would print s = " + std::to_string(*known.count / 100) +
              ", the timing line has " + std::to_string(t.s);
      return std::nullopt;
    }
    f.ticks = f.ticks_max = *known.count;
  }
  if (!take_cycles(t, known, f, error)) return std::nullopt;
  // A CPI exists only for a positive instruction count; otherwise the plausibility test below
  // falls back to the cycle count.
  if (known.instructions && *known.instructions > 0) f.cpi = f.cycles / static_cast<double>(*known.instructions);
  f.per_mhz = 1e6 / f.cycles;
  constexpr double kMinCycles = kMinTimedInsns / kMaxInsnsPerCycle;
  // This test comes after the CPI is computed, but its error still returns before any figures.
  if (known.instructions && *known.instructions < kMinTimedInsns) {
    error = std::to_string(*known.instructions) + " timed instructions: the timed work takes at least " +
            std::to_string(kMinTimedInsns);
    return std::nullopt;
  }
  if (f.cpi ? *f.cpi < 1 / kMaxInsnsPerCycle : f.cycles < kMinCycles) {
    error = (f.cpi ? "CPI " + significant(*f.cpi) : fixed(f.cycles, 0) + " cycles") +
            " is beyond any real core (at most " + fixed(kMaxInsnsPerCycle, 0) +
            " instructions a cycle): a wrong timing line, instruction count or cycles per Count";
    return std::nullopt;
  }
  return f;
}

namespace {

// Where the console lay in the capture, if anywhere but alone.
std::string placement(const Capture& c) {
  std::string where;
  if (c.bytes_before != 0) where += std::to_string(c.bytes_before) + " bytes before the console";
  if (c.chatter_lines != 0) where += (where.empty() ? "" : ", ") + std::to_string(c.chatter_lines) + " lines of chatter skipped";
  if (c.lines_after != 0) where += (where.empty() ? "" : ", ") + std::to_string(c.lines_after) + " lines after it";
  // Empty for a console alone in its capture; otherwise its parts, comma-separated, in
  // parentheses.
  return where.empty() ? "" : " (" + where + ")";
}

void figure_lines(std::vector<std::string>& out, const Figures& f, const Known& k, bool still) {
  // A still Count has no tick interval to show.
  if (still) {
    out.push_back("Count ticks: none (Count did not move)");
  } else {
    out.push_back("Count ticks: " + std::to_string(f.ticks) +
                  (k.count ? " (given)"
                           : " (the timing line's s x 100: it drops the last two digits, so the interval is " +
                                 std::to_string(f.ticks) + " to " + std::to_string(f.ticks_max) + ")"));
  }
  out.push_back("cycles: " + fixed(f.cycles, 0) +
                (k.cycles ? std::string(" (given by the testbench)")
                          : " (" + cycles_per_count_text(k.cycles_per_count) + " per Count tick)"));
  out.push_back(k.instructions ? "timed instructions: " + std::to_string(*k.instructions) + " (" + k.instructions_from + ")"
                               : "timed instructions: not given (--instructions, --stats-json or --image): no CPI");
  if (f.cpi) out.push_back("CPI: " + fixed(*f.cpi, 3) + " (cycles per timed instruction)");
  out.push_back("kolu/MHz: " + significant(f.per_mhz) + " (runs per second per MHz: 10^6 / cycles)");
  if (k.mhz)
    out.push_back("at " + significant(*k.mhz) + " MHz: " + significant(f.cycles / (*k.mhz * 1e6)) + " s per run, " +
                  significant(*k.mhz * f.per_mhz) + " runs per second");
}

// mipsmon's result line, with the figures a core adds to it.
std::string result_line(const std::optional<Figures>& f, const Known& k, bool ok, bool signature_checked, bool still) {
  std::string line = mipsmon::image_name(k.version.empty() ? std::string("(version not given)") : k.version, k.image) + " : ";
  if (f) {
    line += (still ? std::string("Count did not move") : "Count " + std::to_string(f->ticks)) + " / " +
            fixed(f->cycles, 0) + " cycles / " +
            (k.instructions ? std::to_string(*k.instructions) : std::string("?")) + " instructions / CPI " +
            (f->cpi ? fixed(*f->cpi, 3) : std::string("?")) + " / " + significant(f->per_mhz) + " kolu/MHz";
  } else {
    line += "no figures";
  }
  line += " / " + (k.compiler.empty() ? std::string("(compiler and flags not given)") : k.compiler + " " + k.flags);
  line += " / CPU " + (k.cpu.empty() ? std::string("(not given)") : k.cpu);
  if (k.mhz) line += " at " + significant(*k.mhz) + " MHz";
  line += ", " + cycles_per_count_text(k.cycles_per_count) + " cycles per Count / " + (ok ? "validated" : "not validated");
  return line + (signature_checked ? ", signature checked" : ", signature not checked");
}

}  // namespace

std::vector<std::string> report(const Capture& c, const Verdicts& v, const std::optional<Timing>& t,
                                const std::optional<Figures>& f, const Known& k) {
  std::vector<std::string> out;
  out.push_back(v.console.ok ? "console validated against the reference transcript" + placement(c)
                             : "console differs from the reference at line " + std::to_string(v.console.line) +
                                   ", column " + std::to_string(v.console.column) + ": " + v.console.detail +
                                   placement(c));
  // "None" is reported only when a console was found at all.
  if (c.console && !c.timing_line) out.push_back("timing line: none in the capture");
  if (c.timing_line && !t) out.push_back("timing line: its numbers cannot be read (too many digits?): " + c.timing_line->substr(0, 80));
  if (t) {
    out.push_back("timing line: " + std::to_string(t->h) + ":" + std::to_string(t->m) + ":" + std::to_string(t->s_part) +
                  "(" + std::to_string(t->s) + ")" +
                  (t->consistent ? "" : ": H:M:S is not s split into hours, minutes and seconds") +
                  (t->counter_still ? ", Count did not move" : ""));
  }
  if (f) figure_lines(out, *f, k, t && t->counter_still);
  if (c.fault_line) out.push_back("the image reported a fault: " + *c.fault_line);
  if (c.second_console)
    out.push_back("a second console starts " + std::to_string(*c.second_console) +
                  " lines after the first: which run do the figures belong to?");
  if (c.signature_line) {
    out.push_back("result signature: the image reported a mismatch: " + *c.signature_line);
  } else if (v.signature_ok) {
    out.push_back("result signature: " + v.signature_detail);
  } else {
    out.push_back("result signature: not checked: a captured console cannot prove it (give --signature HEX, "
                  "kolu_signature read at the end of the run, or run the image on a simulator with mipsmon's checks)");
  }
  // The signature counts as checked when a verdict on it exists, good or bad, or when the image
  // reported a mismatch.
  out.push_back("result: " + result_line(f, k, validated(c, v, t, f), v.signature_ok || c.signature_line,
                                        t && t->counter_still));
  return out;
}

bool validated(const Capture& c, const Verdicts& v, const std::optional<Timing>& t, const std::optional<Figures>& f) {
  // An unset signature verdict does not stop validation; a false one does, as does any fault line,
  // mismatch line or second console.
  return v.console.ok && t && t->consistent && f && v.signature_ok.value_or(true) && !c.signature_line &&
         !c.fault_line && !c.second_console;
}

std::string signature_text(uint32_t got, uint32_t want) {
  using mipsmon::hex;
  // hex pads to eight digits, so both values line up.
  return got == want ? hex(got) + ", the reference value" : hex(got) + " differs from the reference " + hex(want);
}

}  // namespace kit

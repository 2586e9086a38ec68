// kolu-figures: the console found in captures from other machines, the
// timing line, the figures, and the tool against careless input.
#include "tools/kolu-figures/figures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <optional>
#include <string>

#include "run_process.h"
#include "tools/common/hex_text.h"
#include "tools/common/transcript.h"

namespace {

// A consistent timing line: 62 h 11 min 48 s is 223908 s, the figure in parentheses, and the
// figures tests below derive 22390800 to 22390899 Count ticks from it.
const std::string kTiming = " Total time took 62:11:48(223908).";

// The reference transcript as a run prints it.
std::string console() {
  // Everything from the reference's last " Total time took" onward is replaced by kTiming and one
  // line end.
  std::string c(mipsmon::builtin_reference());
  const size_t at = c.rfind(" Total time took");
  return c.substr(0, at) + kTiming + "\n";
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again and the loop ends.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

// Line k (from 1) of `text`, where it starts.
size_t line_start(const std::string& text, int k) {
  // Each step moves past the next '\n'; with fewer than k - 1 line ends, npos + 1 wraps to 0, so
  // callers keep k within the text.
  size_t at = 0;
  for (int i = 1; i < k; ++i) at = text.find('\n', at) + 1;
  return at;
}

std::string insert_line(std::string text, int before, const std::string& line) {
  // The new line starts where line `before` started, so it becomes line `before` and the old one
  // moves down by one.
  return text.insert(line_start(text, before), line + "\n");
}

std::string crlf() { return replace_all(console(), "\n", "\r\n"); }

std::string wrong_char() {  // line 12 (the 6th picture line), column 5
  std::string c = console();
  char& ch = c[line_start(c, 12) + 4];
  ch = ch == '0' ? 'y' : '0';
  return c;
}

std::string cut_picture_line() {  // line 20 loses its last character
  std::string c = console();
  c.erase(line_start(c, 21) - 2, 1);
  return c;
}

std::string without_timing() {
  const std::string c = console();
  return c.substr(0, c.rfind(" Total"));
}

std::string cut_capture() {  // the capture stops at the end of line 20, before its line end
  const std::string c = console();
  return c.substr(0, line_start(c, 21) - 1);
}

// One capture and what find_console and check must make of it: `strict` is passed on to
// find_console, and `before`, `chatter` and `after` are the expected bytes_before, chatter_lines
// and lines_after.
struct CaptureCase {
  const char* name;
  std::string log;
  bool strict;
  bool ok;
  size_t line, column;  // the first difference, when not ok
  uint64_t before, chatter, after;
};

// Lets the test runner print a failing case by name instead of dumping its log.
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

// Boot-loader text with control bytes and 0xff before the console; the noise_before case expects
// exactly its size as bytes_before.
const std::string kNoise = "U-Boot 2024.01\r\n\x01\x02\xff booting kernel at 0x80100000\r\n\x0b\x0bgarbage\r\n";

std::vector<CaptureCase> capture_cases() {
  return {
      {"as_printed", console(), false, true, 0, 0, 0, 0, 0},
      {"crlf", crlf(), false, true, 0, 0, 0, 0, 0},
      {"noise_before", kNoise + crlf(), false, true, 0, 0, kNoise.size(), 0, 0},
      {"chatter", insert_line(insert_line(insert_line(crlf(), 20, "[cpu0: 4000000 instructions]\r"), 3, ""), 2,
                              "gxemul: tlb refill at 0x80000000"),
       false, true, 0, 0, 0, 3, 0},
      {"lines_after", console() + "QEMU: Terminated\n\n", false, true, 0, 0, 0, 0, 2},
      {"wrong_picture_line", wrong_char(), false, false, 12, 5, 0, 0, 0},
      {"picture_line_cut", cut_picture_line(), false, false, 20, 64, 0, 0, 0},
      {"missing_timing_line", without_timing(), false, false, 38, 1, 0, 0, 0},
      {"chatter_in_strict_mode", insert_line(console(), 20, "chatter"), true, false, 20, 1, 0, 0, 1},
      {"timing_line_cut", console().substr(0, console().size() - 1), false, false, 38, 35, 0, 0, 0},
      {"capture_ends_before_a_line_end", cut_capture(), false, false, 20, 65, 0, 0, 0},
      {"no_console", "hello\r\nworld\r\n", false, false, 1, 1, 14, 0, 0},
  };
}

class Captures : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(Captures, FindTheConsole) {
  // Line and column are compared only for a failing verdict, and the timing line only for a
  // passing one; the three counts are checked in every case.
  const CaptureCase& c = GetParam();
  const auto reference = mipsmon::builtin_reference();
  const kit::Capture got = kit::find_console(c.log, reference, c.strict);
  const mipsmon::Verdict v = kit::check(got, reference);
  EXPECT_EQ(v.ok, c.ok) << v.detail;
  if (!c.ok) {
    EXPECT_EQ(v.line, c.line) << v.detail;
    EXPECT_EQ(v.column, c.column) << v.detail;
  }
  EXPECT_EQ(got.bytes_before, c.before);
  EXPECT_EQ(got.chatter_lines, c.chatter);
  EXPECT_EQ(got.lines_after, c.after);
  if (c.ok) {
    EXPECT_EQ(got.timing_line, kTiming);
  }
}

// The case names become the test names, so they must stay unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, Captures, ::testing::ValuesIn(capture_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A signature line after the console does not spoil the verdict, and it is kept without its
// "\r\n".
TEST(Captures, ReportTheImagesSignatureLine) {
  const auto reference = mipsmon::builtin_reference();
  const std::string line = "result signature 0x1f9002d5 differs from the reference 0xe9c980b3";
  const kit::Capture c = kit::find_console(console() + line + "\r\n", reference, false);
  EXPECT_TRUE(kit::check(c, reference).ok);
  EXPECT_EQ(c.signature_line, line);
}

// What follows a golden console can still undo it: a fault line of the
// image, or a second console (whose figures would these be?).
TEST(Captures, FaultLinesAndSecondConsolesFail) {
  // Each case goes all the way through: find_console, check, parse_timing, compute and validated;
  // only "alone" may validate, even where the console itself checks out.
  const auto reference = mipsmon::builtin_reference();
  struct Case {
    const char* name;
    std::string log;
    bool fault, again, ok;
  };
  const std::string fault = "kolu: trap with code 7 at pc 0x80100040, EPC 0x80100040, Cause 0x00000034";
  // A fault line counts before the console as well as after it; any second console, even a wrong
  // one or a lone timing line, is reported.
  const Case cases[] = {
      {"alone", console() + "QEMU: Terminated\r\n", false, false, true},
      {"fault_after", console() + fault + "\r\n", true, false, false},
      {"fault_before", fault + "\n" + console(), true, false, false},
      {"console_again", console() + console(), false, true, false},
      {"wrong_console_again", console() + "\n" + wrong_char(), false, true, false},
      // A lone timing line of another run, wherever it stands in its line.
      {"timing_line_again", console() + " Total time took 0:0:1(1).\r\n", false, true, false},
      {"timing_line_again_stamped", console() + "[ 12.5] Total time took 0:0:1(1).\r\n", false, true, false},
      {"timing_line_again_unspaced", console() + "Total time took 0:0:1(1).\n", false, true, false},
  };
  for (const Case& c : cases) {
    const kit::Capture got = kit::find_console(c.log, reference, false);
    EXPECT_EQ(got.fault_line.has_value(), c.fault) << c.name;
    if (c.fault && got.fault_line) {
      EXPECT_EQ(*got.fault_line, fault) << c.name;
    }
    EXPECT_EQ(got.second_console.has_value(), c.again) << c.name;
    // Only the console verdict is given here, so what validated returns turns on the fault line,
    // the second console and the figures.
    const kit::Verdicts v{kit::check(got, reference), std::nullopt, ""};
    // Each log here holds a timing line, so the dereference relies on find_console having found
    // one.
    const auto t = kit::parse_timing(*got.timing_line);
    std::string error;
    const auto f = kit::compute(*t, kit::Known{}, error);
    EXPECT_EQ(kit::validated(got, v, t, f), c.ok) << c.name << " " << error;
  }
}

// A megabyte from a xorshift generator with a fixed seed, so every run sees the same junk; it must
// yield neither a passing verdict nor a timing line.
TEST(Captures, BinaryJunkIsNoConsole) {
  std::string junk;
  uint32_t x = 0x12345678;
  for (int i = 0; i < 1 << 20; ++i) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    junk += static_cast<char>(x);
  }
  const auto reference = mipsmon::builtin_reference();
  const kit::Capture c = kit::find_console(junk, reference, false);
  EXPECT_FALSE(kit::check(c, reference).ok);
  EXPECT_FALSE(c.timing_line);
}

struct TimingCase {
  const char* line;
  bool parsed, consistent;
  int64_t s;
};

// Parsing and consistency are separate: 62:11:49 is 223909 s, not the 223908 given, so it parses
// but is inconsistent, and so is a value beyond 32 bits. A 20-digit number exceeds 64 bits and
// does not parse. The leading space is required, and a trailing " Count did not move." only with
// its final period.
TEST(Timing, ParsedAndChecked) {
  const TimingCase cases[] = {
      {" Total time took 62:11:48(223908).", true, true, 223908},
      {" Total time took 0:0:59(59).", true, true, 59},
      {" Total time took 0:1:0(60).", true, true, 60},
      {" Total time took 0:0:-1(-1).", true, true, -1},
      {" Total time took 62:11:49(223908).", true, false, 223908},   // S wrong
      {" Total time took 0:0:0(3000000000).", true, false, 3000000000},  // beyond 32 bits
      {" Total time took 0:0:0(99999999999999999999).", false, false, 0},
      {" Total time took 1:2:3.", false, false, 0},
      {"Total time took 0:0:0(0).", false, false, 0},
      {" Total time took 0:0:0(0). Count did not move.", true, true, 0},
      {" Total time took 0:0:0(0). Count did not move", false, false, 0},
      {" Total time took 0:0:0(0). Count moved.", false, false, 0},
  };
  // ASSERT stops at the first parse mismatch, since the fields below would then be meaningless.
  for (const TimingCase& c : cases) {
    const auto t = kit::parse_timing(c.line);
    ASSERT_EQ(t.has_value(), c.parsed) << c.line;
    if (!t) continue;
    EXPECT_EQ(t->consistent, c.consistent) << c.line;
    EXPECT_EQ(t->s, c.s) << c.line;
  }
}

TEST(Figures, FromTheTimingLine) {
  const kit::Timing t = *kit::parse_timing(kTiming);
  std::string error;
  kit::Known k;
  k.instructions = 44781704;
  auto f = kit::compute(t, k, error);
  ASSERT_TRUE(f) << error;
  // With the default 2 cycles a Count, 22390800 ticks make 44781600 cycles; CPI is cycles over
  // instructions, and per_mhz is 1e6 over cycles.
  EXPECT_EQ(f->ticks, 22390800u);  // s x 100: the line drops two digits
  EXPECT_EQ(f->ticks_max, 22390899u);
  EXPECT_EQ(f->cycles, 44781600.0);
  EXPECT_NEAR(*f->cpi, 44781600.0 / 44781704, 1e-12);
  EXPECT_NEAR(f->per_mhz, 1e6 / 44781600, 1e-15);

  // A measured Count overrides the line's range, and at 1 cycle a Count the cycles equal the
  // ticks.
  k.count = 22390852;  // the exact interval, as mipsmon measured it
  k.cycles_per_count = 1;
  f = kit::compute(t, k, error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->ticks, 22390852u);
  EXPECT_EQ(f->cycles, 22390852.0);

  // The Count must fall within 22390800..22390899, the ticks the line can stand for: 22390952 /
  // 100 is 223909 and 22390799 / 100 is 223907, so the error names the s each would print.
  k.count = 22390952;  // would print 223909
  EXPECT_FALSE(kit::compute(t, k, error));
  EXPECT_NE(error.find("would print s = 223909"), std::string::npos) << error;
  k.count = 22390799;  // one below the line's interval: would print 223907
  EXPECT_FALSE(kit::compute(t, k, error));
  EXPECT_NE(error.find("would print s = 223907"), std::string::npos) << error;
  k.count = 22390899;  // the interval's last value still fits
  EXPECT_TRUE(kit::compute(t, k, error)) << error;
  // A zero-second line gives no interval to divide by.
  EXPECT_FALSE(kit::compute(*kit::parse_timing(" Total time took 0:0:0(0)."), kit::Known{}, error));
  EXPECT_NE(error.find("no positive interval"), std::string::npos) << error;
}

// A Count that did not move: the line says so, and the figures need the
// testbench's cycles; a moving Count's line must agree with them.
TEST(Figures, CountStillNeedsTheTestbenchCycles) {
  const auto still = kit::parse_timing(" Total time took 0:0:0(0). Count did not move.");
  ASSERT_TRUE(still);
  EXPECT_TRUE(still->counter_still);
  EXPECT_FALSE(kit::parse_timing(kTiming)->counter_still);
  std::string error;
  kit::Known k;
  k.instructions = 44781704;
  // A still Count leaves ticks at 0, so the cycles must be given: 89563408 cycles over 44781704
  // instructions is CPI 2.
  EXPECT_FALSE(kit::compute(*still, k, error));
  EXPECT_NE(error.find("Count did not move (the timing line says so): the cycles of the timed interval must come "
                       "from the testbench (--cycles N)"),
            std::string::npos)
      << error;
  k.cycles = 89563408;
  auto f = kit::compute(*still, k, error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->cycles, 89563408.0);
  EXPECT_EQ(f->ticks, 0u);
  EXPECT_NEAR(*f->cpi, 2.0, 1e-12);
  // 22390800 to 22390899 ticks at 2 cycles a tick
  f = kit::compute(*kit::parse_timing(kTiming), k, error);
  // Given cycles must also fit a moving Count: 89563408 is twice the cycles of the line's ticks.
  EXPECT_FALSE(f);
  EXPECT_NE(error.find("--cycles 89563408 does not go with the timing line's 22390800 to 22390899 Count ticks"),
            std::string::npos)
      << error;
  // 44781799 is still accepted: at 2 cycles a tick it falls within tick 22390899, the interval's
  // last.
  k.cycles = 44781799;
  f = kit::compute(*kit::parse_timing(kTiming), k, error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->cycles, 44781799.0);
  // A line that says Count did not move must also show 0 s.
  EXPECT_FALSE(kit::compute(*kit::parse_timing(" Total time took 0:0:1(1). Count did not move."), k, error));
}

// Figures that no real core gives are refused with the reason: more than
// four instructions a cycle, or fewer timed instructions than pixels.
TEST(Figures, BeyondAnyRealCore) {
  struct Case {
    const char* timing;
    std::optional<uint64_t> instructions;
    double cycles_per_count;
    bool accepted;
    const char* reason;
  };
  // 0:0:1(1) is 100 ticks, 200 cycles: 44781704 instructions over 200 cycles is CPI 4.466e-06.
  // 2:46:40 is 10000 s, 2000000 cycles, so 8000000 instructions is exactly CPI 0.25 and one more
  // is refused. With no instruction count, 81 s gives 16200 cycles, below the 16384 minimum, and
  // 82 s gives 16400.
  const Case cases[] = {
      {" Total time took 0:0:1(1).", 44781704, 2, false, "CPI 4.466e-06 is beyond any real core"},
      {" Total time took 0:0:1(1).", std::nullopt, 2, false, "200 cycles is beyond any real core"},
      {" Total time took 62:11:48(223908).", UINT64_MAX, 2, false, "is beyond any real core"},
      {" Total time took 62:11:48(223908).", 1, 2, false, "1 timed instructions: the timed work takes at least 65536"},
      // CPI exactly 0.25 (four a cycle) is still a core's; just below is not.
      {" Total time took 2:46:40(10000).", 8000000, 2, true, ""},
      {" Total time took 2:46:40(10000).", 8000001, 2, false, "CPI 0.25 is beyond any real core"},
      {" Total time took 62:11:48(223908).", 44781704, 1, true, ""},
      // Without an instruction count, 16,384 cycles (65,536 instructions at
      // four a cycle) is the least a core can take.
      {" Total time took 0:1:21(81).", std::nullopt, 2, false, "16200 cycles is beyond any real core"},
      {" Total time took 0:1:22(82).", std::nullopt, 2, true, ""},
      {" Total time took 0:5:27(327).", std::nullopt, 2, true, ""},
  };
  for (const Case& c : cases) {
    kit::Known k;
    k.instructions = c.instructions;
    k.cycles_per_count = c.cycles_per_count;
    std::string error;
    const auto f = kit::compute(*kit::parse_timing(c.timing), k, error);
    EXPECT_EQ(f.has_value(), c.accepted) << c.timing << " " << error;
    // An empty reason is found at position 0 of any string, so accepted cases place no demand on
    // the error text.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

// The tool itself, as a careless user runs it.
std::string figures_tool() { return KOLU_FIGURES; }

mipstest::Outcome figures(std::vector<std::string> args) {
  // The tool's path goes first, as its argv[0].
  args.insert(args.begin(), figures_tool());
  return mipstest::run_process(args);
}

std::string result_line(const std::string& out) {
  const size_t at = out.find("kolu-figures: result: ");
  // The line without its '\n'; if none follows, substr takes the rest of the output, and an empty
  // string means no result line.
  return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
}

TEST(Tool, FiguresOfAGoodCapture) {
  const std::string path = mipstest::temp_path("good.log");
  // Noise, CRLF line ends and a chatter line inside the picture must not stop validation.
  mipstest::write_file(path, kNoise + insert_line(crlf(), 20, "cpu0: chatter"));
  // At 2 cycles a Count, 44781600 cycles over 44781704 instructions prints CPI 1.000, and 1e6 /
  // 44781600 prints 0.02233 kolu/MHz.
  const auto r = figures({path, "--instructions", "44781704", "--cpu", "my core", "--mhz", "50", "--signature", "e9c980b3"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("kolu-figures: console validated against the reference transcript ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("kolu-figures: CPI: 1.000"), std::string::npos) << r.out;
  EXPECT_EQ(result_line(r.out),
            "kolu-figures: result: kolu (version not given) : Count 22390800 / 44781600 cycles / 44781704 instructions / "
            "CPI 1.000 / 0.02233 kolu/MHz / (compiler and flags not given) / CPU my core at 50 MHz, 2 cycles per Count / "
            "validated, signature checked");
}

// --image runs the image on mipsmon: the same timed interval and build as
// mipsmon's own figures.
TEST(Tool, TakesTheFiguresOfMipsmon) {
  const std::string json = mipstest::temp_path("stats.json"), log = mipstest::temp_path("mipsmon.log");
  // The instruction count and the compiler and flags come from mipsmon's own JSON, and both the
  // JSON and the image must lead the tool to the same ones.
  const auto run = mipstest::mipsmon({"-q", "--stats-json", json, KOLU_ELF});
  ASSERT_EQ(run.status, 0) << run.err;
  mipstest::write_file(log, run.out);
  const auto stats = nlohmann::json::parse(mipstest::read_file(json));
  const std::string insns = std::to_string(stats["timed_interval"]["instructions"].get<uint64_t>());
  const std::string build = stats["build"]["compiler"].get<std::string>() + " " + stats["build"]["flags"].get<std::string>();
  for (const std::vector<std::string>& source : {std::vector<std::string>{"--stats-json", json}, {"--image", KOLU_ELF}}) {
    auto args = source;
    args.push_back(log);
    const auto r = figures(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string line = result_line(r.out);
    EXPECT_NE(line.find(" / " + insns + " instructions / "), std::string::npos) << line;
    EXPECT_NE(line.find(" / " + build + " / "), std::string::npos) << line;
  }
}

// A core whose Count did not move: the same console and verdict, and the
// figures from the testbench's cycles, which the tool then requires.
TEST(Tool, CountStillTakesTheTestbenchCycles) {
  const std::string path = mipstest::temp_path("still.log");
  std::string c = console();
  // Everything from the last " Total" on becomes a still-Count timing line.
  c.replace(c.rfind(" Total"), std::string::npos, " Total time took 0:0:0(0). Count did not move.\n");
  mipstest::write_file(path, c);
  // Without --cycles the capture still validates, but the tool gives no figures and exits with 1.
  auto r = figures({path, "--instructions", "44781704"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("kolu-figures: no figures: Count did not move"), std::string::npos) << r.out;
  // 89563408 cycles over 44781704 instructions is CPI 2.000, and 1e6 / 89563408 prints 0.01117
  // kolu/MHz.
  r = figures({path, "--instructions", "44781704", "--cycles", "89563408", "--signature", "e9c980b3"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(result_line(r.out),
            "kolu-figures: result: kolu (version not given) : Count did not move / 89563408 cycles / 44781704 "
            "instructions / CPI 2.000 / 0.01117 kolu/MHz / (compiler and flags not given) / CPU (not given), "
            "2 cycles per Count / validated, signature checked");
}

// A timing line whose numbers cannot be read says so.
TEST(Tool, UnreadableTimingLineSaysWhy) {
  const std::string path = mipstest::temp_path("long-timing.log");
  std::string c = console();
  // Twenty digits cannot fit 64 bits, so the line does not parse and the tool says why instead of
  // giving figures.
  c.replace(c.rfind(" Total"), std::string::npos, " Total time took 0:0:0(99999999999999999999).\n");
  mipstest::write_file(path, c);
  const auto r = figures({path});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("kolu-figures: timing line: its numbers cannot be read"), std::string::npos) << r.out;
}

// The image's SHA-256 against the digest of an independent tool (sha256sum).
TEST(Tool, NamesTheImagesSha256) {
  const std::string log = mipstest::temp_path("sha.log"), sums = mipstest::temp_path("sha.txt");
  const auto run = mipstest::mipsmon({"-q", KOLU_ELF});
  ASSERT_EQ(run.status, 0) << run.err;
  mipstest::write_file(log, run.out);
  // sha256sum prints the 64 hex digits first, then the file name.
  const auto sum = mipstest::run_process({"/usr/bin/sha256sum", KOLU_ELF});
  ASSERT_EQ(sum.status, 0);
  const std::string digest = sum.out.substr(0, 64);
  const auto same = figures({log, "--image", KOLU_ELF, "--released-sha256", digest});
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_NE(same.out.find("kolu-figures: image SHA-256: " + digest + ", the released image's\n"), std::string::npos)
      << same.out;
  std::string other = digest;
  // Swapping the first digit for '1' or '0' always gives a digest that differs in one place.
  other[0] = other[0] == '0' ? '1' : '0';
  const auto differs = figures({log, "--image", KOLU_ELF, "--released-sha256", other});
  EXPECT_EQ(differs.status, 1) << differs.out << differs.err;
  EXPECT_NE(differs.out.find(", not the released image's " + other), std::string::npos) << differs.out;
}

struct ToolCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  // Matched with regex_match, so the pattern must cover all of stderr; "^$" demands none.
  const char* err;  // regular expression over all of stderr
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// A copy of kolu.elf with `from` replaced by `to` (of the same size)
// wherever it stands.
std::string patched_image(const std::string& name, const std::string& from, const std::string& to) {
  // `to` must be the same size as `from` so no offset in the file moves; every occurrence is
  // replaced.
  std::string bytes = mipstest::read_file(KOLU_ELF);
  for (size_t at = 0; (at = bytes.find(from, at)) != std::string::npos; at += to.size()) bytes.replace(at, from.size(), to);
  const std::string path = mipstest::temp_path(name);
  mipstest::write_file(path, bytes);
  return path;
}

// kolu.elf without its Count reads: each `mfc0 $v0, $9` (the image has one,
// called twice) becomes `move $v0, $zero`, so its timing line says 0:0:0(0).
std::string image_without_count_reads() {
  // Both strings are built with an explicit length of 4 because they hold NUL bytes.
  const std::string mfc0_v0_count("\x00\x48\x02\x40", 4), move_v0_zero("\x21\x10\x00\x00", 4);
  return patched_image("no-count.elf", mfc0_v0_count, move_v0_zero);
}

// A mipsmon --stats-json file of a validated run, with this timed interval.
std::string validated_json(const std::string& timed) {
  // The reference signature goes in as both the run's and the expected one; `timed` is inserted as
  // raw JSON, so "null" gives a file with no instruction count.
  const std::string reference = mipsmon::hex(mipsmon::reference_signature());
  return "{\"exit_status\": 0, \"check\": \"validated\", \"signature\": \"" + reference +
         "\", \"signature_expected\": \"" + reference + "\", \"timed_interval\": " + timed + "}";
}

std::vector<ToolCase> tool_cases() {
  // The files are written while the table is built, before any of its tests run, and each case
  // names only paths.
  const std::string dir = std::filesystem::temp_directory_path().string();
  const std::string good = mipstest::temp_path("case-good.log"), huge = mipstest::temp_path("case-huge.log"),
                    junk = mipstest::temp_path("case-junk.bin"), wrong = mipstest::temp_path("case-wrong.log"),
                    json = mipstest::temp_path("case-bad.json"), failed = mipstest::temp_path("case-failed.json");
  mipstest::write_file(good, console());
  mipstest::write_file(wrong, wrong_char());
  // Zero bytes followed by three more: neither a console nor JSON.
  mipstest::write_file(junk, std::string(4096, '\0') + "\x0b\xff\xfe");
  mipstest::write_file(json, validated_json("null"));
  mipstest::write_file(failed, "{\"exit_status\": 7, \"timed_interval\": {\"instructions\": 5}}");
  const std::string too_many = mipstest::temp_path("case-many.json"), one = mipstest::temp_path("case-one.json");
  // UINT64_MAX instructions against a Count of 5.
  mipstest::write_file(too_many, validated_json("{\"instructions\": 18446744073709551615, \"count\": 5}"));
  mipstest::write_file(one, validated_json("{\"instructions\": 1, \"count\": 0}"));
  // Status 0 alone: mipsmon --no-check, and a run of another signature.
  const std::string timed = "{\"instructions\": 44781704, \"count\": 22390852}";
  const std::string unchecked = mipstest::temp_path("case-unchecked.json"), other = mipstest::temp_path("case-other.json");
  std::string text = validated_json(timed);
  // The unchecked copy loses the check and the expected signature; the other copy keeps them but
  // carries a different run signature.
  mipstest::write_file(unchecked, replace_all(replace_all(text, "\"validated\"", "\"not checked\""),
                                              "\"signature_expected\": \"" + mipsmon::hex(mipsmon::reference_signature()) + "\"",
                                              "\"signature_expected\": null"));
  mipstest::write_file(other, replace_all(text, "\"signature\": \"" + mipsmon::hex(mipsmon::reference_signature()),
                                          "\"signature\": \"0x1f9002d5"));
  // Seeking one byte past 16 MiB and writing one byte makes the file 16777218 bytes, just over the
  // tool's 16777216-byte limit.
  std::ofstream(huge, std::ios::binary).seekp((16 << 20) + 1) << 'x';
  // Status 1 is a capture that did not validate, with nothing on stderr; status 2 is input the
  // tool refuses, with exactly one stderr line.
  return {
      {"wrong_picture", {wrong}, 1, "^$"},
      {"binary_junk", {junk}, 1, "^$"},
      {"signature_differs", {good, "--signature", "0x1f9002d5"}, 1, "^$"},
      {"missing_file", {mipstest::temp_path("nothing-here")}, 2, "^kolu-figures: .*nothing-here: No such file or directory\n$"},
      {"directory", {dir}, 2, "^kolu-figures: .*: is a directory\n$"},
      {"huge_file", {huge}, 2, "^kolu-figures: .*case-huge.log: larger than 16777216 bytes\n$"},
      {"zero_cycles_per_count", {good, "--cycles-per-count", "0"}, 2, "^kolu-figures: --cycles-per-count: .*\n$"},
      {"bad_signature", {good, "--signature", "0xzz"}, 2, "^kolu-figures: --signature: .*\n$"},
      {"two_sources", {good, "--instructions", "5", "--image", good}, 2, "^kolu-figures: .*excludes.*\n$"},
      {"stats_json_too_many", {good, "--stats-json", too_many}, 2,
       "^kolu-figures: .*: timed_interval.count does not go with its 18446744073709551615 instructions .*\n$"},
      {"stats_json_one_instruction", {good, "--stats-json", one}, 1, "^$"},
      {"released_without_image", {good, "--released-sha256", std::string(64, 'a')}, 2,
       "^kolu-figures: --released-sha256 checks the --image: give it\n$"},
      {"stats_json_incomplete", {good, "--stats-json", json}, 2, "^kolu-figures: .*: no timed_interval.instructions\n$"},
      {"stats_json_of_a_failed_run", {good, "--stats-json", failed}, 2, "^kolu-figures: .*: the mipsmon run did not succeed \\(exit status 7\\)\n$"},
      {"stats_json_not_json", {good, "--stats-json", junk}, 2, "^kolu-figures: .*: not a JSON object .*\n$"},
      {"image_not_elf", {good, "--image", good}, 2, "^kolu-figures: .*case-good.log: .*\n$"},
      {"image_not_kolu", {good, "--image", mipstest::probe("console")}, 2, "^kolu-figures: .*: no kolu_build_info: not the benchmark image\n$"},
      {"stats_json_unchecked", {good, "--stats-json", unchecked}, 2,
       "^kolu-figures: .*: the mipsmon run was not validated against the reference \\(check 'not checked', .*\n$"},
      {"stats_json_other_signature", {good, "--stats-json", other}, 2,
       "^kolu-figures: .*: the mipsmon run was not validated against the reference \\(check 'validated', signature 0x1f9002d5, .*\n$"},
      {"image_says_int", {good, "--image", patched_image("says-int.elf", "image=fpu", "image=int")}, 2,
       "^kolu-figures: .*: kolu_build_info says image=int, but the image's code holds FPU instructions \\(an image=fpu "
       "image\\): its run cannot be checked\n$"},
      {"image_reads_no_count", {good, "--image", image_without_count_reads()}, 2,
       "^kolu-figures: .*: the run on mipsmon validated, but the image read Count 0 times .*\n$"},
  };
}

class ToolInput : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolInput, OneLineAndAStatus) {
  const ToolCase& c = GetParam();
  // A case of status 1 must still print a result line, marked "/ not validated".
  const auto r = figures(c.args);
  EXPECT_EQ(r.status, c.status) << r.out << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
  if (c.status == 1) {
    EXPECT_NE(result_line(r.out).find("/ not validated"), std::string::npos) << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ToolInput, ::testing::ValuesIn(tool_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

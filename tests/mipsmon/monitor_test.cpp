// mipsmon as a tool: its options and their errors, the frame against the
// host's, the console check, the figures, the trace, the profile and the
// CPU models.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "canvas/frame_png.h"
#include "run_process.h"
#include "tools/common/transcript.h"

namespace {

using mipstest::mipsmon;
using mipstest::probe;
using mipstest::temp_path;
using mipstest::write_file;

// The figure after `label` on a --stats line.
uint64_t figure(const std::string& err, const std::string& label) {
  std::smatch m;
  if (!std::regex_search(err, m, std::regex(label + " (\\d+)"))) return UINT64_MAX;
  return std::stoull(m[1]);
}

// Errors say what went wrong and end the run before it starts.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  const char* err;  // a regular expression over stderr
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

const ErrorCase kErrorCases[] = {
    {"missing_image", {"no-such-image.elf"}, "mipsmon: no-such-image.elf: cannot read the file: No such file or directory\n"},
    {"directory_image", {"/"}, "mipsmon: /: cannot read the file: is a directory\n"},
    {"endless_image", {"/dev/zero"}, "mipsmon: /dev/zero: cannot read the file: larger than 67108864 bytes\n"},
    {"no_image", {}, "mipsmon: IMAGE is required \\(--help lists the options\\)\n"},
    {"unknown_cpu", {"--cpu", "z80", KOLU_ELF}, "mipsmon: unknown CPU model 'z80'; choose one of: 74Kf, 24Kf, 34Kf, 24Kc, .*\n"},
    {"cpu_release_6", {"--cpu", "mips32r6-generic", KOLU_ELF},
     "mipsmon: the CPU model mips32r6-generic implements MIPS32 release 6, .*\n"},
    {"cpu_with_2008_nan", {"--cpu", "P5600", KOLU_ELF}, "mipsmon: the CPU model P5600 uses the IEEE 754-2008 NaN .*\n"},
    {"unwritable_trace", {"--trace", "no-such-dir/trace.txt", KOLU_ELF},
     "mipsmon: no-such-dir/trace.txt: cannot write the trace: No such file or directory\n"},
    {"trace_over_the_image", {"--trace", KOLU_ELF, KOLU_ELF},
     "mipsmon: .*kolu.elf: cannot write the trace there: the file is also the image\n"},
    {"two_outputs_one_file", {"--trace", "same-file.out", "--stats-json", "./same-file.out", PROBE_DIR "/probe_console.elf"},
     "mipsmon: ./same-file.out: cannot write the figures there: the file is also another output\n"},
    {"missing_reference", {"--reference", "no-such-transcript.txt", KOLU_ELF},
     "mipsmon: no-such-transcript.txt: cannot read the reference transcript: No such file or directory\n"},
    {"directory_reference", {"--reference", "/", KOLU_ELF},
     "mipsmon: /: cannot read the reference transcript: is a directory\n"},
    {"bad_number", {"--max-insns", "many", KOLU_ELF},
     "mipsmon: --max-insns: expected a whole number \\(digits only\\), got 'many' \\(--help lists the options\\)\n"},
    {"empty_number", {"--max-insns", "", KOLU_ELF},
     "mipsmon: --max-insns: expected a whole number, got nothing \\(--help lists the options\\)\n"},
    {"negative_number", {"--max-insns", "-1", KOLU_ELF}, "mipsmon: --max-insns: .*'-1' \\(--help lists the options\\)\n"},
    {"huge_number", {"--expect-progress", "99999999999999999999", KOLU_ELF},
     "mipsmon: --expect-progress: '99999999999999999999' is too large \\(--help lists the options\\)\n"},
    {"no_ebase_with_fpu", {"--no-ebase", KOLU_ELF},
     "mipsmon: --no-ebase is for the board path, and the 74Kf has an FPU: choose a CPU without one\n"},
    {"trace_to_standard_output", {"--trace", "/dev/stdout", KOLU_ELF},
     "mipsmon: /dev/stdout: cannot write the trace there: it is standard output, the console's\n"},
    {"png_without_draw_calls", {"--png", "unused.png", PROBE_DIR "/probe_console.elf"},
     ".*no FILL and PSET in the symbol table.*\n"},
};

class OptionError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(OptionError, SaysWhatIsWrong) {
  std::filesystem::remove("unused.png");
  const auto before = mipstest::read_file(KOLU_ELF);
  const auto run = mipsmon(GetParam().args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(std::regex_match(run.err, std::regex(GetParam().err))) << run.err;
  EXPECT_EQ(mipstest::read_file(KOLU_ELF), before);  // no output ever lands on an input
  EXPECT_FALSE(std::filesystem::exists("unused.png"));  // nor is made for a run that cannot start
  std::filesystem::remove("same-file.out");
}

INSTANTIATE_TEST_SUITE_P(Table, OptionError, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cli, HelpAndVersion) {
  const auto help = mipsmon({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--cpu", "--stats", "--stats-json", "--png", "--trace", "--profile", "--max-insns",
                             "--no-check", "--reference", "--quiet", "--expect-progress"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  const auto version = mipsmon({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_match(version.out, std::regex("mipsmon \\d+\\.\\d+\\.\\d+\n"))) << version.out;
}

// The 16-bit pixel value on the 8-bit scale.
struct PixelCase {
  uint16_t pixel;
  frame::Rgb rgb;
};

TEST(Frame, ConvertsEachFieldToEightBits) {
  const PixelCase cases[] = {
      {0x0000, {0, 0, 0}},       {0xfffe, {255, 255, 255}}, {31 << 6, {255, 0, 0}},
      {31 << 11, {0, 255, 0}},   {31 << 1, {0, 0, 255}},    {1 << 1 | 1, {0, 0, 8}},
      {16 << 6, {132, 0, 0}},    {(1 << 11) | (30 << 1), {0, 8, 247}},
  };
  for (const auto& c : cases) EXPECT_EQ(frame::rgb_of(c.pixel), c.rgb) << c.pixel;
}

TEST(Frame, PaintsCallsInOrderAndClips) {
  const auto canvas = frame::paint({{0, 0, 2, 1, 7}, {1, 1, 9, 9, 9}, {-1, 0, -1, 0, 5}}, 3, 2);
  EXPECT_EQ(canvas.pixels, (std::vector<uint16_t>{7, 7, 7, 7, 9, 9}));
  const auto sized = frame::paint({{4, 1, 4, 1, 3}}, 0, 0);
  EXPECT_EQ(sized.width, 5);
  EXPECT_EQ(sized.height, 2);
}

// The frame of the MIPS run and of the native run, pixel for pixel.
TEST(Frame, MipsPngEqualsTheHostPng) {
  const std::string mips_png = temp_path("mips.png"), host_png = temp_path("host.png");
  const auto mips = mipsmon({"--quiet", "--png", mips_png, KOLU_ELF});
  const auto host = mipstest::run_process({KOLU_FRAME, host_png});
  ASSERT_EQ(mips.status, 0) << mips.err;
  ASSERT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(mips.out, host.out.substr(0, host.out.rfind(" Total")) + mips.out.substr(mips.out.rfind(" Total")));
  const auto a = frame::read_png(mips_png), b = frame::read_png(host_png);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->width, 256);
  EXPECT_EQ(a->height, 256);
  EXPECT_EQ(b->width, a->width);
  EXPECT_EQ(b->height, a->height);
  size_t differing = 0;
  std::set<std::tuple<int, int, int>> colours;
  for (size_t i = 0; i < a->pixels.size() && i < b->pixels.size(); ++i) {
    differing += !(a->pixels[i] == b->pixels[i]);
    colours.insert({a->pixels[i].r, a->pixels[i].g, a->pixels[i].b});
  }
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(colours.size(), 100u);  // a rendered scene, not an empty canvas
  std::filesystem::remove(mips_png);
  std::filesystem::remove(host_png);
}

// A frame that cannot be written fails the run with one line, libpng's own
// error text kept off the error stream.
TEST(Frame, FullDiskFailsTheRunWithOneLine) {
  const auto run = mipsmon({"--quiet", "--png", "/dev/full", KOLU_ELF});
  EXPECT_EQ(run.status, 8);
  EXPECT_EQ(run.err, "mipsmon: /dev/full: cannot write the frame: No space left on device\n");
}

// The console check: line and column of the first difference.
struct CompareCase {
  const char* name;
  const char* console;
  const char* reference;
  bool ok;
  size_t line, column;
};

void PrintTo(const CompareCase& c, std::ostream* os) { *os << c.name; }

const CompareCase kCompareCases[] = {
    {"same", "a\nbc\n", "a\nbc\n", true, 0, 0},
    {"other_timing", "a\n Total time took 0:1:5(65).\n", "a\n Total time took 1:2:5(3725).\n", true, 0, 0},
    {"negative_timing", " Total time took 0:0:-1(-1).\n", " Total time took 0:0:0(0).\n", true, 0, 0},
    {"character", "a\nbxd\n", "a\nbcd\n", false, 2, 2},
    {"short_line", "a\nb\n", "a\nbc\n", false, 2, 2},
    {"console_ends", "a\n", "a\nb\n", false, 2, 1},
    {"console_goes_on", "a\nb\nc\n", "a\nb\n", false, 3, 1},
    {"broken_timing", " Total time took 0:0:x(0).\n", " Total time took 0:0:0(0).\n", false, 1, 22},
    {"timing_without_stop", " Total time took 0:0:0(0)\n", " Total time took 0:0:0(0).\n", false, 1, 26},
};

class Compare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Compare, FindsTheFirstDifference) {
  const auto& c = GetParam();
  const auto v = mipsmon::compare_console(c.console, c.reference);
  EXPECT_EQ(v.ok, c.ok) << v.detail;
  if (!c.ok) {
    EXPECT_EQ(v.line, c.line);
    EXPECT_EQ(v.column, c.column);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Compare, ::testing::ValuesIn(kCompareCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Check, BuiltInReferenceIsTheFixture) {
  EXPECT_EQ(mipsmon::builtin_reference(), mipstest::read_file(FIXTURES "/console.txt"));
}

// Whole runs: the verdict and the status.
TEST(Check, ValidatesTheBenchmarkAndReportsAMismatch) {
  const auto good = mipsmon({KOLU_ELF});
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.err, "mipsmon: console and result signature validated against the reference\n");

  // One character of picture line 10 changed in a copy of the transcript.
  std::string reference = mipstest::read_file(FIXTURES "/console.txt");
  size_t pos = 0;
  for (int line = 1; line < 10; ++line) pos = reference.find('\n', pos) + 1;
  pos += 7;
  reference[pos] = reference[pos] == 'Z' ? 'Y' : 'Z';
  const std::string path = temp_path("reference.txt");
  write_file(path, reference);
  const auto bad = mipsmon({"--reference", path, KOLU_ELF});
  EXPECT_EQ(bad.status, 7);
  EXPECT_EQ(bad.out, good.out);  // the image's console is untouched
  EXPECT_NE(bad.err.find("differs from the reference transcript at line 10, column 8: "), std::string::npos)
      << bad.err;

  // Asking for no check and for this one at once is refused, not one of
  // them dropped silently.
  const auto both = mipsmon({"--no-check", "--reference", path, KOLU_ELF});
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err, "mipsmon: --no-check excludes --reference (--help lists the options)\n");
  EXPECT_EQ(both.out, "");
  std::filesystem::remove(path);
}

// A reference FIFO that nothing writes is refused after a bounded wait for
// its writer, neither waited on forever nor read as an empty transcript.
TEST(Check, ReferenceFifoWithoutWriterIsRefused) {
  const std::string fifo = temp_path("no-writer.fifo");
  std::filesystem::remove(fifo);
  ASSERT_EQ(mipstest::run_process({"/usr/bin/mkfifo", fifo}).status, 0);
  const auto run = mipsmon({"--reference", fifo, probe("console")});
  std::filesystem::remove(fifo);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "mipsmon: " + fifo + ": cannot read the reference transcript: a FIFO that nothing writes\n");
}

TEST(Check, ProbesOnlyAgainstAGivenTranscript) {
  const std::string path = temp_path("probe.txt");
  write_file(path, "hello\n42 argc 0 envp-argv 1\n");
  // The console matches, but the probe also writes "oops" on the error
  // stream, which a validated run never does.
  const auto same = mipsmon({"--reference", path, probe("console")});
  EXPECT_EQ(same.status, 7);
  EXPECT_EQ(same.err, "oops\nmipsmon: the image wrote 5 bytes on the error stream: the run cannot be validated\n");
  write_file(path, "hello\n42 argc 1 envp-argv 1\n");
  const auto other = mipsmon({"--reference", path, probe("console")});
  EXPECT_EQ(other.status, 7);
  EXPECT_NE(other.err.find("at line 2, column 9"), std::string::npos) << other.err;
  std::filesystem::remove(path);
}

TEST(Quiet, SilencesTheVerdict) {
  const auto run = mipsmon({"--quiet", KOLU_ELF});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// --stats and --stats-json give the same figures; the result line names
// the build and the CPU.
TEST(Stats, HumanAndJsonAgree) {
  const std::string json_path = temp_path("stats.json");
  const auto run = mipsmon({"--quiet", "--stats", "--stats-json", json_path, KOLU_ELF});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(json_path);
  const auto j = nlohmann::json::parse(in);
  EXPECT_EQ(j["instructions"].get<uint64_t>(), figure(run.err, "instructions executed:"));
  EXPECT_EQ(j["timed_interval"]["instructions"].get<uint64_t>(), figure(run.err, "timed interval:"));
  EXPECT_EQ(j["timed_interval"]["count"].get<uint64_t>(), figure(run.err, "instructions, Count"));
  EXPECT_EQ(j["progress_bytes"].get<uint64_t>(), figure(run.err, "progress bytes:"));
  EXPECT_EQ(j["console_bytes"].get<uint64_t>(), run.out.size());
  EXPECT_EQ(j["exit_status"].get<int>(), 0);
  EXPECT_EQ(j["instruction_limit"].get<uint64_t>(), 1000000000u);  // the default
  EXPECT_EQ(figure(run.err, "instruction limit:"), 1000000000u);
  EXPECT_EQ(j["check"], "validated");
  EXPECT_EQ(j["cpu"], "74Kf");
  EXPECT_TRUE(std::regex_match(j["signature"].get<std::string>(), std::regex("0x[0-9a-f]{8}")));
  EXPECT_EQ(j["signature"], j["signature_expected"]);
  EXPECT_NE(run.err.find("mipsmon: result signature: " + j["signature"].get<std::string>() + ", expected " +
                         j["signature_expected"].get<std::string>() + "\n"),
            std::string::npos);
  EXPECT_LT(j["timed_interval"]["instructions"].get<uint64_t>(), j["instructions"].get<uint64_t>());
  EXPECT_GT(j["instructions_per_second"].get<double>(), 0);
  EXPECT_NE(j["build"]["flags"].get<std::string>().find("-march=mips32r2"), std::string::npos);
  EXPECT_NE(run.err.find("mipsmon: result: " + j["result"].get<std::string>() + "\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(j["result"].get<std::string>(),
                                std::regex("^kolu \\d+\\.\\d+\\.\\d+ : Count \\d+ / \\d+ instructions / GNU .* / CPU "
                                           "74Kf / validated$")))
      << j["result"];
  EXPECT_TRUE(std::regex_search(run.err, std::regex("wall time: [0-9.]+ s, [0-9.]+ million emulated instructions")));
  std::filesystem::remove(json_path);
}

// A validated run whose figures cannot be written fails with that one
// line, and no "validated" beside it.
TEST(Stats, FullDiskIsTheOneLine) {
  const auto run = mipsmon({"--stats-json", "/dev/full", KOLU_ELF});
  EXPECT_EQ(run.status, 8);
  EXPECT_EQ(run.err, "mipsmon: /dev/full: cannot write the figures: No space left on device\n");
}

// A FIFO that nothing reads is refused after a bounded wait for its reader,
// not waited on forever.
TEST(Stats, FifoWithoutReaderIsRefused) {
  const std::string fifo = temp_path("no-reader.fifo");
  std::filesystem::remove(fifo);
  ASSERT_EQ(mipstest::run_process({"/usr/bin/mkfifo", fifo}).status, 0);
  const auto run = mipsmon({"--trace", fifo, KOLU_ELF});
  std::filesystem::remove(fifo);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "mipsmon: " + fifo + ": cannot write the trace: a FIFO that nothing reads\n");
}

// A reader that opens the FIFO a moment after mipsmon starts (as tracediff
// does beside it) gets the whole trace.
TEST(Stats, FifoWhoseReaderComesLateGetsTheTrace) {
  const std::string fifo = temp_path("late-reader.fifo");
  std::filesystem::remove(fifo);
  ASSERT_EQ(mipstest::run_process({"/usr/bin/mkfifo", fifo}).status, 0);
  size_t lines = 0;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ifstream in(fifo);
    for (std::string line; std::getline(in, line);) ++lines;
  });
  const auto run = mipsmon({"--quiet", "--no-check", "--trace", fifo, probe("console")});
  reader.join();
  std::filesystem::remove(fifo);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_GT(lines, 100u);
}

TEST(Stats, UnwritableJsonFails) {
  const auto run = mipsmon({"--quiet", "--stats-json", "no-such-dir/stats.json", probe("console")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("no-such-dir/stats.json: cannot write the figures"), std::string::npos) << run.err;
}

// One line per executed instruction, with the registers it wrote: the
// lines of a traced image, checked for their format and counted.
struct Traced {
  std::vector<std::string> lines;
  uint64_t executed = 0;
};

Traced trace_of(const std::string& image) {
  const std::string path = temp_path("trace.txt");
  const auto run = mipsmon({"--stats", "--trace", path, image});
  EXPECT_EQ(run.status, 0) << run.err;
  Traced t;
  t.executed = figure(run.err, "instructions executed:");
  std::ifstream in(path);
  const std::regex line_re(
      "[0-9a-f]{8} [0-9a-f]{8}( (r([1-9]|[12][0-9]|3[01])|hi|lo|f([0-9]|[12][0-9]|3[01]))=[0-9a-f]{8})*");
  for (std::string l; std::getline(in, l);) {
    EXPECT_TRUE(std::regex_match(l, line_re)) << "line " << t.lines.size() + 1 << ": " << l;
    t.lines.push_back(l);
  }
  std::filesystem::remove(path);
  return t;
}

uint32_t word_of(const std::string& line) { return static_cast<uint32_t>(std::stoul(line.substr(9, 8), nullptr, 16)); }

TEST(Trace, OneLinePerInstruction) {
  // The slot probe has console traps and Count reads in delay slots, which
  // the monitor performs together with their branch.
  const Traced slot = trace_of(probe("slot"));
  EXPECT_EQ(slot.lines.size(), slot.executed);
  // The count probe reads Count twice.
  const Traced t = trace_of(probe("count"));
  EXPECT_EQ(t.lines.size(), t.executed);
  ASSERT_FALSE(t.lines.empty());
  EXPECT_TRUE(std::regex_match(t.lines[0], std::regex("80100000 40086000 r8=[0-9a-f]{8}"))) << t.lines[0];  // mfc0 t0, Status
  int count_reads = 0;
  for (const auto& l : t.lines) {
    const uint32_t w = word_of(l);  // mfc0 rt, $9 writes rt with Count
    if ((w & 0xffe0ffff) == 0x40004800 && l.find(" r" + std::to_string((w >> 16) & 31) + "=") != std::string::npos)
      ++count_reads;
  }
  EXPECT_EQ(count_reads, 2);
}

TEST(Trace, ShowsTheFpuRegisters) {
  // sqrt.d of -1 in the libm probe yields the legacy default NaN.
  const Traced t = trace_of(probe("libm"));
  EXPECT_EQ(t.lines.size(), t.executed);
  bool legacy_nan = false;
  for (const auto& l : t.lines)
    legacy_nan |= (word_of(l) & 0xffe0003f) == 0x46200004 && std::regex_search(l, std::regex(" f\\d+=7ff7ffff"));
  EXPECT_TRUE(legacy_nan);
}

TEST(Trace, MaxInsnsBoundsIt) {
  const std::string path = temp_path("bounded.txt");
  const auto run = mipsmon({"--max-insns", "5000", "--trace", path, KOLU_ELF});
  EXPECT_EQ(run.status, 5);
  std::ifstream in(path);
  uint64_t lines = 0;
  for (std::string l; std::getline(in, l);) ++lines;
  EXPECT_GT(lines, 4900u);
  EXPECT_LE(lines, 5000u);
  std::filesystem::remove(path);
}

TEST(Profile, NamesTheHotFunctions) {
  const auto run = mipsmon({"--quiet", "--stats", "--profile", KOLU_ELF});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(figure(run.err, "profile:"), figure(run.err, "instructions executed:"));
  // Demangled names of the tracer's own functions, with their shares.
  for (const char* f : {"kolu::intsct(", "kolu::trace(kolu::ray)", "kolu::box_fill("})
    EXPECT_TRUE(std::regex_search(run.err, std::regex("\\d+ +\\d+\\.\\d\\d%  " +
                                                      std::regex_replace(f, std::regex("[()]"), "\\$&"))))
        << f << "\n" << run.err;
}

// Every accepted model runs the image to the same, validated console.
TEST(Cpu, EveryModelPrintsTheSameConsole) {
  const auto reference = mipsmon({"--quiet", KOLU_ELF});
  ASSERT_EQ(reference.status, 0);
  for (const char* cpu : {"24Kf", "34Kf", "74Kf", "74kf"}) {
    const auto run = mipsmon({"--cpu", cpu, "--stats", KOLU_ELF});
    EXPECT_EQ(run.status, 0) << cpu << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.rfind(" Total")), reference.out.substr(0, reference.out.rfind(" Total")))
        << cpu;
    EXPECT_NE(run.err.find("/ CPU "), std::string::npos);
    EXPECT_NE(run.err.find(" / validated\n"), std::string::npos) << cpu;
  }
}

}  // namespace

namespace {

// --inject: a fault that changes nothing visible leaves the run validated;
// one in a colour the picture cannot show fails it through the signature.
TEST(Inject, AMaskedFaultPasses) {
  // The start-up's first instruction reads Status into $t0 and then clears
  // its IE bit (bit 0) itself.
  const auto run = mipsmon({"--quiet", "--stats", "--inject", "1:0", KOLU_ELF});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("mipsmon: injected fault: bit 0 of r8, "), std::string::npos) << run.err;
}

TEST(Inject, AFaultInAColourFailsThroughTheSignature) {
  // The instruction that loads sphere 2's red (0.774, 0x3fe8c49ba5e353f8)
  // during set-up, found in a trace of the first instructions.
  const std::string trace = temp_path("inject-trace.txt");
  mipsmon({"--no-check", "--max-insns", "300000", "--trace", trace, KOLU_ELF});
  std::ifstream in(trace);
  uint64_t n = 0, line_no = 0;
  for (std::string line; n == 0 && std::getline(in, line);) {
    ++line_no;
    if (line.find("=3fe8c49b") != std::string::npos && line.find("=a5e353f8") != std::string::npos) n = line_no;
  }
  std::filesystem::remove(trace);
  ASSERT_NE(n, 0u);
  const std::string json = temp_path("inject.json");
  const auto run = mipsmon({"--quiet", "--stats-json", json, "--inject", std::to_string(n) + ":0", KOLU_ELF});
  EXPECT_EQ(run.status, 1) << run.err;  // the image's own check
  const auto golden = mipstest::read_file(FIXTURES "/console.txt");
  EXPECT_EQ(run.out.substr(0, run.out.rfind(" Total")), golden.substr(0, golden.rfind(" Total")));
  EXPECT_NE(run.err.find("mipsmon: the result signature 0x"), std::string::npos) << run.err;
  std::ifstream figures(json);
  const auto j = nlohmann::json::parse(figures);
  EXPECT_EQ(j["injection"]["kind"], "fpu-64");
  EXPECT_EQ(j["injection"]["after"], "0x3fe8c49ba5e353f9");
  EXPECT_EQ(j["console"], "matches the reference");
  EXPECT_NE(j["signature"], j["signature_expected"]);
  std::filesystem::remove(json);
}

}  // namespace

// mipsmon running the probe images (platform/mips/probes) and the benchmark.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <regex>
#include <ostream>
#include <string>
#include <vector>

#include "tools/common/elf_image.h"
#include "run_process.h"

namespace {

using mipstest::mipsmon;
using mipstest::probe;

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

// The instruction word at `pc` in the image.
std::optional<uint32_t> word_at(const std::string& path, uint32_t pc) {
  const std::string bytes = mipstest::read_file(path);
  const auto image = mipsmon::parse_elf({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  for (const auto& range : image.code)
    if (pc >= range.vaddr && (pc - range.vaddr) / 4 < range.words.size()) return range.words[(pc - range.vaddr) / 4];
  return std::nullopt;
}

struct RunCase {
  const char* image;
  std::vector<std::string> options;
  int status;
  const char* out;
  const char* err;  // a regular expression over all of stderr
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.image; }

const RunCase kRunCases[] = {
    {"console", {}, 0, "hello\n42 argc 0 envp-argv 1\n", "oops\n"},
    {"exit1", {}, 1, "bye\n", ""},
    {"exit_minus1", {}, 1, "bye\n", ""},
    {"slot", {}, 0, "abcd\n1\n", ""},
    {"count", {}, 0, "100\n", ""},
    // No --max-insns: the default limit ends a runaway image.
    {"spin", {}, 5, "",
     "mipsmon: instruction limit of 1000000000 reached in the block at 0x8010[0-9a-f]{4} "
     "\\(--max-insns N sets another limit, 0 none\\)\n"},
    {"divide", {}, 3, "before\n", "mipsmon: integer division by zero \\(trap with code 7\\) at pc 0x8010[0-9a-f]{4} \\(teq .*\\)\n"},
    {"trap", {}, 3, "before\n", "mipsmon: trap with code 5 at pc 0x8010[0-9a-f]{4} \\(teq \\$zero, \\$zero, 5\\)\n"},
    {"break", {}, 3, "before\n", "mipsmon: break with code 0x00001400 at pc 0x8010[0-9a-f]{4} \\(break 5\\)\n"},
    {"unmapped", {}, 4, "before\n", "mipsmon: unmapped read of 4 bytes at 0x90000000, pc 0x8010[0-9a-f]{4} \\(lw .*\\)\n"},
    {"code_store", {}, 4, "before\n",
     "mipsmon: write to read-only memory: 4 bytes at 0x80100000, pc 0x8010[0-9a-f]{4} \\(sw .*\\)\n"},
    {"rodata_store", {}, 4, "before\n",
     "mipsmon: write to read-only memory: 4 bytes at 0xa010[0-9a-f]{4}, pc 0x8010[0-9a-f]{4} \\(sw .*\\)\n"},
    {"data_fetch", {}, 4, "before\n", "mipsmon: fetch from non-executable memory at 0x8010[0-9a-f]{4}\n"},
};

class ProbeRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ProbeRun, EndsAsExpected) {
  const RunCase& c = GetParam();
  auto args = c.options;
  args.push_back(probe(c.image));
  const auto run = mipsmon(args);
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.out, c.out);
  EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Table, ProbeRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.image); });

// A fault names the very instruction that caused it.
struct FaultCase {
  const char* image;
  uint32_t mask, match;  // what the word at the reported pc must be
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.image; }

const FaultCase kFaultCases[] = {
    {"divide", 0xfc00ffff, 0x000001f4},  // teq rs, rt, 7
    {"trap", 0xffffffff, 0x00000174},    // teq $zero, $zero, 5
    {"break", 0xffffffff, 0x0005000d},   // break 5
    {"unmapped", 0xfc000000, 0x8c000000},  // lw
    {"code_store", 0xfc000000, 0xac000000},  // sw
    {"rodata_store", 0xfc000000, 0xac000000},
};

class FaultPc : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultPc, PointsAtTheFaultingInstruction) {
  const auto run = mipsmon({probe(GetParam().image)});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.err, m, std::regex("pc (0x[0-9a-f]{8})"))) << run.err;
  const auto word = word_at(probe(GetParam().image), static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)));
  ASSERT_TRUE(word.has_value());
  EXPECT_EQ(*word & GetParam().mask, GetParam().match) << std::hex << *word;
}

INSTANTIATE_TEST_SUITE_P(Table, FaultPc, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.image); });

// A forbidden access names the very object it touched: the constant
// through its kseg1 alias, the data word the CPU was sent to.
TEST(Protection, NamesTheAddressTouched) {
  auto symbol = [](const std::string& image, const std::string& name) {
    const std::string bytes = mipstest::read_file(probe(image));
    const auto elf = mipsmon::parse_elf({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    const mipsmon::Symbol* s = elf.find_symbol(name);
    return s != nullptr ? s->value : 0u;
  };
  const uint32_t constant = symbol("rodata_store", "_ZZ4mainE9constants");
  ASSERT_NE(constant, 0u);
  EXPECT_NE(mipsmon({probe("rodata_store")}).err.find(" at " + hex(constant + 4 + 0x20000000) + ", pc "),
            std::string::npos);
  const uint32_t data = symbol("data_fetch", "_ZZ4mainE12code_in_data");
  ASSERT_NE(data, 0u);
  EXPECT_EQ(mipsmon({probe("data_fetch")}).err, "mipsmon: fetch from non-executable memory at " + hex(data) + "\n");
}

// An explicit limit replaces the default; 0 lifts it.
TEST(Limit, ExplicitOrNone) {
  const auto bounded = mipsmon({"--stats", "--max-insns", "100000", probe("spin")});
  EXPECT_EQ(bounded.status, 5);
  EXPECT_NE(bounded.err.find("mipsmon: instruction limit of 100000 reached"), std::string::npos) << bounded.err;
  EXPECT_NE(bounded.err.find("mipsmon: instruction limit: 100000\n"), std::string::npos) << bounded.err;
  const auto unbounded = mipsmon({"--stats", "--max-insns", "0", probe("console")});
  EXPECT_EQ(unbounded.status, 0);
  EXPECT_NE(unbounded.err.find("mipsmon: instruction limit: none\n"), std::string::npos) << unbounded.err;
}

TEST(Stats, CountTheTrafficAndTheTimedInterval) {
  const auto run = mipsmon({"--stats", probe("console")});
  const std::string out = "hello\n42 argc 0 envp-argv 1\n";
  EXPECT_EQ(run.out, out);
  EXPECT_NE(run.err.find("mipsmon: progress bytes: 3\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("mipsmon: console bytes: " + std::to_string(out.size()) + ", error stream bytes: 5\n"),
            std::string::npos)
      << run.err;

  // The count probe reads Count twice, 200 instructions apart.
  const auto count = mipsmon({"--stats", probe("count")});
  EXPECT_NE(count.err.find("mipsmon: timed interval: 200 instructions, Count 100 (2 counter reads)\n"),
            std::string::npos)
      << count.err;
}

// libm on the machine gives the host's results, and its error paths set
// errno through the thread pointer.
TEST(Libm, MatchesTheHostAndSetsErrno) {
  auto line = [](const char* name, double (*f)(double, double), double x, double y) {
    errno = 0;
    const double v = f(x, y);
    const int e = errno;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    return std::string(name) + " " + (std::isnan(v) ? "nan" : hex) + " errno " + std::to_string(e) + "\n";
  };
  volatile double one = 1.0, two = 2.0, big = 1000.0, minus = -1.0, base = 2.5, power = 3.5;
  const std::string expected = line("exp(1)", [](double x, double) { return std::exp(x); }, one, 0) +
                               line("cos(1)", [](double x, double) { return std::cos(x); }, one, 0) +
                               line("pow(2.5,3.5)", [](double x, double y) { return std::pow(x, y); }, base, power) +
                               line("sqrt(2)", [](double x, double) { return std::sqrt(x); }, two, 0) +
                               line("exp(1000)", [](double x, double) { return std::exp(x); }, big, 0) +
                               line("sqrt(-1)", [](double x, double) { return std::sqrt(x); }, minus, 0) +
                               "errno in TLS block\n";
  ASSERT_NE(expected.find("exp(1000) 7ff0000000000000 errno " + std::to_string(ERANGE)), std::string::npos);
  const auto run = mipsmon({probe("libm")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

// The board path: on a CPU without an FPU, one that ignores EBase, or a
// release 1 core (no EBase, no ext/ins/seb...), the
// probes end as on the monitor path — the image's own monitor serves what
// mipsmon serves there (the FPU, rdhwr $29, the console and error traps,
// the end of the run), and what the core lacks.
TEST(BoardPath, ProbesEndAsOnTheMonitorPath) {
  for (const char* image : {"console", "slot", "count", "exit1", "libm"}) {
    const auto monitor = mipsmon({probe(image)});
    for (const std::vector<std::string>& cpu :
         {std::vector<std::string>{"--cpu", "24Kc"}, {"--cpu", "24Kc", "--no-ebase"}, {"--cpu", "M14Kc"},
          {"--cpu", "4KEc"}, {"--cpu", "4Kc"}}) {
      auto args = cpu;
      args.push_back(probe(image));
      const auto board = mipsmon(args);
      EXPECT_EQ(board.status, monitor.status) << image << " " << cpu[1] << board.err;
      EXPECT_EQ(board.out, monitor.out) << image << " " << cpu[1];
      EXPECT_EQ(board.err, monitor.err) << image << " " << cpu[1];
    }
  }
}

// What went through the vectors, and that the floating point was software.
TEST(BoardPath, StatsSayWhichPathTheRunTook) {
  const auto run = mipsmon({"--cpu", "24Kc", "--stats", probe("libm")});
  EXPECT_EQ(run.status, 0) << run.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(run.err, m,
                                std::regex("mipsmon: board path: (\\d+) exceptions through the image's vectors, "
                                           "(\\d+) FPU instructions emulated\n")))
      << run.err;
  EXPECT_GT(std::stoull(m[1]), 0u);
  EXPECT_GT(std::stoull(m[2]), 0u);
  EXPECT_NE(run.err.find("/ CPU 24Kc (FPU emulated) / "), std::string::npos) << run.err;
}

// A fault on the board path is the image's monitor's to report: one line
// on the error stream, and the failure status.
TEST(BoardPath, TheImageReportsFaults) {
  const auto run = mipsmon({"--cpu", "24Kc", probe("divide")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "before\n");
  EXPECT_TRUE(std::regex_match(run.err, std::regex("kolu: trap with code 7 at pc 0x8010[0-9a-f]{4}, .*\n"))) << run.err;
}

// The benchmark: the host's console, byte for byte up to the timing line,
// and one progress byte per 3x3 block of the 256x256 image.
TEST(Kolu, RunsLikeTheHostBuild) {
  const auto mips = mipsmon({"--stats", KOLU_ELF});
  const auto host = mipstest::run_process({HOST_KOLU});
  ASSERT_EQ(mips.status, 0) << mips.err;
  ASSERT_EQ(host.status, 0);
  const auto cut = [](const std::string& s) { return s.substr(0, s.rfind(" Total time took")); };
  EXPECT_EQ(cut(mips.out), cut(host.out));
  EXPECT_TRUE(std::regex_search(mips.out, std::regex(" Total time took \\d+:\\d+:\\d+\\(\\d+\\)\\.\n$")));
  const int blocks = (256 + 2) / 3;
  EXPECT_NE(mips.err.find("mipsmon: progress bytes: " + std::to_string(blocks * blocks) + "\n"), std::string::npos)
      << mips.err;
  EXPECT_NE(mips.err.find("(2 counter reads)"), std::string::npos) << mips.err;
}

}  // namespace

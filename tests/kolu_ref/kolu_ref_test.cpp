// The lock-step reference against commit streams of mipsmon's own machine:
// a stream fed back whole matches to the run's end; a planted divergence is
// named at its instruction; device loads take the core's value; the calls
// it cannot take are refused in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "run_process.h"
#include "tools/common/hex_text.h"
#include "tools/kolu-ref/kolu_ref.h"
#include "tools/mipsmon/board_choice.h"
#include "tools/mipsmon/machine/machine.h"
#include "tools/mipsmon/machine_choice.h"

namespace {

using mipsmon::Commit;

std::string rung(const std::string& board, const std::string& step) {
  return std::string(MIPS1_DIR) + "/ladder-kolu-mips1-" + board + "/" + step + ".elf";
}

// One retired instruction, or an exception the machine entered (pc: EPC,
// insn: the code).
struct Entry {
  bool exception = false;
  Commit c;
};

using DeviceHook = std::function<uint64_t(const Commit&, uint64_t value)>;

class Recorder : public mipsmon::CommitSink {
 public:
  explicit Recorder(DeviceHook device, size_t limit) : device_(std::move(device)), limit_(limit) {}
  bool commit(const Commit& c) override {
    entries.push_back({false, c});
    return entries.size() < limit_;
  }
  bool exception(uint32_t code, uint32_t epc) override {
    Entry e{true, {}};
    e.c.pc = epc;
    e.c.insn = code;
    entries.push_back(e);
    return entries.size() < limit_;
  }
  uint64_t device_value(const Commit& c, uint64_t value, unsigned) override { return device_ ? device_(c, value) : value; }
  std::string failure() const override { return "enough recorded"; }
  std::vector<Entry> entries;

 private:
  DeviceHook device_;
  size_t limit_;
};

// The commit stream of `image` on the machine `machine` (mipsmon's words,
// split), at most `limit` entries.
std::vector<Entry> record(const std::string& image, mipsmon::MachineRequest request, DeviceHook device = nullptr,
                          size_t limit = SIZE_MAX) {
  mipsmon::CheckedRun run = mipsmon::check_run(image, request);
  Recorder sink(std::move(device), limit);
  std::FILE* null = std::fopen("/dev/null", "wb");
  mipsmon::Streams streams(null, null);
  run.options.commits = &sink;
  mipsmon::Machine(run.image, run.options, streams).run();
  std::fclose(null);
  return std::move(sink.entries);
}

mipsmon::MachineRequest on_board(const std::string& board) {
  mipsmon::MachineRequest r;
  r.board = board;
  return r;
}

mipsmon::MachineRequest on_cpu(const std::string& cpu) {
  mipsmon::MachineRequest r;
  r.cpu = cpu;
  return r;
}

struct Ref {
  kolu_ref* ref;
  Ref(const std::string& image, const char* machine) : ref(kolu_ref_open(image.c_str(), machine)) {}
  ~Ref() { kolu_ref_close(ref); }
};

int feed(kolu_ref* ref, const Entry& e) {
  const Commit& c = e.c;
  if (e.exception) return kolu_ref_exception(ref, c.insn, c.pc);
  const int wnum = c.maybe_write ? 0 : c.wnum;
  if (c.store_bytes > 0)
    return kolu_ref_commit_store(ref, c.pc, c.insn, wnum, c.wdata, c.store_addr, c.store_bytes, c.store_data);
  return kolu_ref_commit(ref, c.pc, c.insn, wnum, c.wdata);
}

// Feeds all; the index of the first entry not answered OK, or the size.
size_t feed_all(kolu_ref* ref, const std::vector<Entry>& entries, int& rc) {
  rc = KOLU_REF_OK;
  for (size_t i = 0; i < entries.size(); ++i)
    if ((rc = feed(ref, entries[i])) != KOLU_REF_OK) return i;
  return entries.size();
}

std::string first_line(const char* message) {
  const std::string m = message;
  return m.substr(0, m.find('\n'));
}

struct Board {
  const char* board;
  const char* step;
};

void PrintTo(const Board& b, std::ostream* os) { *os << b.board << " " << b.step; }

class WholeStream : public testing::TestWithParam<Board> {};

TEST_P(WholeStream, MatchesToTheRunsEnd) {
  const auto [board, step] = GetParam();
  const std::vector<Entry> entries = record(rung(board, step), on_board(board));
  ASSERT_GT(entries.size(), 100u);
  const std::string machine = std::string("--board ") + board;
  Ref r(rung(board, step), machine.c_str());
  ASSERT_NE(r.ref, nullptr) << kolu_ref_message(nullptr);
  int rc = 0;
  EXPECT_EQ(feed_all(r.ref, entries, rc), entries.size()) << kolu_ref_message(r.ref);
  EXPECT_EQ(kolu_ref_finish(r.ref), KOLU_REF_OK) << kolu_ref_message(r.ref);
  EXPECT_EQ(kolu_ref_status(r.ref), 0);
  EXPECT_EQ(kolu_ref_checked(r.ref), entries.size());
  EXPECT_STREQ(kolu_ref_message(r.ref), "");
}

// Count reads (5-count), a status register (contest-sram), a 16550 with
// stride 4 (fpga-16550), the repeating RAM of contest-soc.
INSTANTIATE_TEST_SUITE_P(Rungs, WholeStream,
                         testing::Values(Board{"contest-soc", "6-integer"}, Board{"contest-soc", "4-slot"},
                                         Board{"contest-soc", "5-count"}, Board{"contest-sram", "1-console"},
                                         Board{"fpga-16550", "6-integer"}, Board{"uartlite", "1-console"}),
                         [](const auto& info) {
                           std::string n = std::string(info.param.board) + "_" + info.param.step;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// A planted divergence: what to change in a stream, returning the index
// of the entry the reference must stop at, and what its line says.
struct Plant {
  const char* name;
  size_t (*plant)(std::vector<Entry>& s);
  const char* says;
};

// The first retired instruction from `from` on for which `pick(s, i)`.
size_t find(const std::vector<Entry>& s, size_t from, bool (*pick)(const std::vector<Entry>&, size_t)) {
  for (size_t i = from; i + 2 < s.size(); ++i)
    if (!s[i].exception && pick(s, i)) return i;
  ADD_FAILURE() << "no such instruction in the stream";
  return 0;
}

const Plant kPlants[] = {
    {"wrong_value",
     [](std::vector<Entry>& s) {
       const size_t i = find(s, 700, [](const std::vector<Entry>& v, size_t k) { return v[k].c.wnum != 0; });
       s[i].c.wdata ^= 0x10;
       return i;
     },
     ": the core wrote $"},
    {"skipped_instruction",
     [](std::vector<Entry>& s) {
       const size_t i = find(s, 900, [](const std::vector<Entry>& v, size_t k) { return v[k].c.wnum != 0; });
       s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
       return i;
     },
     ": the core retired pc "},
    {"wrong_branch_target",
     [](std::vector<Entry>& s) {
       // A taken branch: what follows its delay slot is not the next word;
       // the core falls through instead.
       const size_t b = find(s, 600, [](const std::vector<Entry>& v, size_t k) {
         return v[k + 1].c.pc == v[k].c.pc + 4 && v[k + 2].c.pc != v[k].c.pc + 8 && v[k].c.wnum == 0 &&
                v[k].c.store_bytes == 0;
       });
       s[b + 2].c.pc = s[b].c.pc + 8;
       return b + 2;
     },
     ": the core retired pc "},
    {"store_with_wrong_data",
     [](std::vector<Entry>& s) {
       const size_t i = find(s, 500, [](const std::vector<Entry>& v, size_t k) { return v[k].c.store_bytes == 4; });
       s[i].c.store_data += 1;
       return i;
     },
     ": the core stored 4 bytes "},
};

void PrintTo(const Plant& p, std::ostream* os) { *os << p.name; }

class Planted : public testing::TestWithParam<Plant> {};

TEST_P(Planted, NamedAtItsInstruction) {
  const std::string image = rung("contest-soc", "6-integer");
  std::vector<Entry> s = record(image, on_board("contest-soc"));
  const Plant& p = GetParam();
  const size_t at = p.plant(s);
  Ref r(image, "--board contest-soc");
  ASSERT_NE(r.ref, nullptr) << kolu_ref_message(nullptr);
  int rc = 0;
  EXPECT_EQ(feed_all(r.ref, s, rc), at);
  EXPECT_EQ(rc, KOLU_REF_MISMATCH);
  const std::string line = first_line(kolu_ref_message(r.ref));
  EXPECT_NE(line.find("mismatch at instruction " + std::to_string(at + 1) + ":"), std::string::npos) << line;
  EXPECT_NE(line.find(mipsmon::hex(s[at].c.pc)), std::string::npos) << line;
  EXPECT_NE(line.find(p.says), std::string::npos) << line;
  // The instructions before it follow, the last one being the one before.
  EXPECT_NE(std::string(kolu_ref_message(r.ref)).rfind(mipsmon::hex(s[at - 1].c.pc)), std::string::npos);
  // Once stopped, it stays stopped with the same line.
  EXPECT_EQ(feed(r.ref, s[at + 1]), KOLU_REF_MISMATCH);
  EXPECT_EQ(first_line(kolu_ref_message(r.ref)), line);
}

INSTANTIATE_TEST_SUITE_P(Plants, Planted, testing::ValuesIn(kPlants),
                         [](const auto& info) { return std::string(info.param.name); });

// A port of register writes only (kolu_ref_write): the whole run, and a
// wrong value named at its instruction.
TEST(WritesOnly, MatchesAndNamesAWrongValue) {
  const std::string image = rung("contest-soc", "6-integer");
  const std::vector<Entry> s = record(image, on_board("contest-soc"));
  for (const bool plant : {false, true}) {
    Ref r(image, "--board contest-soc");
    ASSERT_NE(r.ref, nullptr) << kolu_ref_message(nullptr);
    size_t writes = 0, planted = 0;
    int rc = KOLU_REF_OK;
    for (size_t i = 0; i < s.size() && rc == KOLU_REF_OK; ++i) {
      const Commit& c = s[i].c;
      if (c.wnum == 0) continue;
      const bool wrong = plant && ++writes == 400;
      if (wrong) planted = i;
      rc = kolu_ref_write(r.ref, c.pc, c.wnum, wrong ? ~c.wdata : c.wdata);
    }
    if (!plant) {
      EXPECT_EQ(rc, KOLU_REF_OK) << kolu_ref_message(r.ref);
      EXPECT_EQ(kolu_ref_finish(r.ref), KOLU_REF_OK) << kolu_ref_message(r.ref);
      EXPECT_EQ(kolu_ref_checked(r.ref), s.size());
    } else {
      EXPECT_EQ(rc, KOLU_REF_MISMATCH);
      const std::string line = first_line(kolu_ref_message(r.ref));
      EXPECT_NE(line.find("instruction " + std::to_string(planted + 1) + ": pc " + mipsmon::hex(s[planted].c.pc)),
                std::string::npos)
          << line;
    }
  }
}

// A core whose console said "busy" for its first status reads loops where
// the reference's ready console would not: the reference takes the core's
// values and loops with it.  Told "ready" where the core saw "busy", it
// parts at once.
TEST(DeviceLoads, TakeTheCoresValue) {
  const std::string image = rung("contest-sram", "1-console");
  const mipsmon::BoardConsole console = mipsmon::choose_board("contest-sram").profile->console;
  int busy = 3;
  const std::vector<Entry> slow = record(image, on_board("contest-sram"), [&](const Commit&, uint64_t v) {
    return busy-- > 0 ? (console.ready ^ console.mask) : v;
  });
  const std::vector<Entry> fast = record(image, on_board("contest-sram"));
  ASSERT_GT(slow.size(), fast.size());
  {
    Ref r(image, "--board contest-sram");
    int rc = 0;
    EXPECT_EQ(feed_all(r.ref, slow, rc), slow.size()) << kolu_ref_message(r.ref);
    EXPECT_EQ(kolu_ref_finish(r.ref), KOLU_REF_OK) << kolu_ref_message(r.ref);
  }
  // The first status read, its value changed to "busy" in the fast run:
  // the core goes on as if ready, the reference polls again.
  std::vector<Entry> lying = fast;
  const size_t load = find(lying, 0, [](const std::vector<Entry>& v, size_t k) { return v[k].c.device; });
  lying[load].c.wdata = console.ready ^ console.mask;
  Ref r(image, "--board contest-sram");
  int rc = 0;
  const size_t at = feed_all(r.ref, lying, rc);
  EXPECT_EQ(rc, KOLU_REF_MISMATCH);
  EXPECT_GT(at, load);
  EXPECT_LT(at, load + 8);
}

// The board path takes exceptions through the image's vectors (kolu.elf on
// a core without an FPU): each one the core tells matches the reference's;
// one it does not tell is named.
TEST(Exceptions, OnTheBoardPathMatchTheReferences) {
  const std::vector<Entry> s = record(KOLU_ELF, on_cpu("24Kc"), nullptr, 200000);
  const size_t first = find(s, 0, [](const std::vector<Entry>& v, size_t k) { return v[k + 1].exception; }) + 1;
  {
    Ref r(KOLU_ELF, "--cpu 24Kc");
    ASSERT_NE(r.ref, nullptr) << kolu_ref_message(nullptr);
    int rc = 0;
    EXPECT_EQ(feed_all(r.ref, s, rc), s.size()) << kolu_ref_message(r.ref);
  }  // closed while its machine runs ahead
  Ref r(KOLU_ELF, "--cpu 24Kc");
  std::vector<Entry> untold(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(first) + 2);
  untold.erase(untold.begin() + static_cast<std::ptrdiff_t>(first));
  int rc = 0;
  EXPECT_EQ(feed_all(r.ref, untold, rc), first);
  EXPECT_EQ(rc, KOLU_REF_MISMATCH);
  EXPECT_NE(first_line(kolu_ref_message(r.ref)).find("the reference takes exception 11 (coprocessor-unusable)"),
            std::string::npos)
      << kolu_ref_message(r.ref);
}

// Refused images and machines: no reference, one line why.
TEST(Refused, ImagesAndMachinesInOneLine) {
  const std::string text = mipstest::temp_path("not-an-elf");
  mipstest::write_file(text, "hello\n");
  const std::string soc = rung("contest-soc", "1-console");
  const struct {
    std::string image;
    const char* machine;
    const char* says;
  } cases[] = {
      {mipstest::temp_path("missing.elf"), "--board contest-soc", "cannot read the image"},
      {text, "--board contest-soc", "ELF"},
      {std::string(MIPS1_BE_DIR) + "/kolu-mips1-byteport-be.elf", "--board byteport", "big-endian image"},
      {soc, "--board nosuch", "nosuch"},
      {soc, "--board", "--board needs a value"},
      {soc, "--board contest-soc --turbo", "unknown machine option '--turbo'"},
      {soc, "--cpu mips1", "give --board"},
      {soc, "--board contest-soc --max-insns -1", "whole number"},
  };
  for (const auto& c : cases) {
    Ref r(c.image, c.machine);
    EXPECT_EQ(r.ref, nullptr) << c.machine;
    const std::string m = kolu_ref_message(nullptr);
    EXPECT_EQ(m.rfind("kolu-ref: ", 0), 0u) << m;
    EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    EXPECT_NE(m.find(c.says), std::string::npos) << m;
  }
}

// Calls the reference cannot take: an error and one line, never a crash.
TEST(Refused, CallsItCannotTake) {
  const std::string image = rung("contest-soc", "1-console");
  const std::vector<Entry> s = record(image, on_board("contest-soc"));
  Ref r(image, "--board contest-soc");
  const Commit& c = s[0].c;
  EXPECT_EQ(kolu_ref_commit(r.ref, c.pc, c.insn, 32, c.wdata), KOLU_REF_ERROR);
  EXPECT_NE(std::string(kolu_ref_message(r.ref)).find("register number 32"), std::string::npos);
  EXPECT_EQ(kolu_ref_commit_store(r.ref, c.pc, c.insn, c.wnum, c.wdata, 0x80000000u, 3, 0), KOLU_REF_ERROR);
  EXPECT_EQ(kolu_ref_write(r.ref, c.pc, 0, 0), KOLU_REF_ERROR);
  EXPECT_EQ(kolu_ref_commit(nullptr, 0, 0, 0, 0), KOLU_REF_ERROR);
  EXPECT_EQ(kolu_ref_finish(nullptr), KOLU_REF_ERROR);
  EXPECT_EQ(kolu_ref_status(nullptr), -1);
  // None of those moved it: the stream still matches, then nothing after the end.
  int rc = 0;
  EXPECT_EQ(feed_all(r.ref, s, rc), s.size()) << kolu_ref_message(r.ref);
  EXPECT_EQ(kolu_ref_finish(r.ref), KOLU_REF_OK);
  EXPECT_EQ(feed(r.ref, s.back()), KOLU_REF_ERROR);
  EXPECT_NE(std::string(kolu_ref_message(r.ref)).find("after the end of the run"), std::string::npos);
}

// The core ends early, or goes past the reference's end; an exception or
// an interrupt where kolu's board image takes none; the reference's machine
// stopping (its instruction limit).
TEST(Mismatch, EndsExceptionsAndStops) {
  const std::string image = rung("contest-soc", "6-integer");
  const std::vector<Entry> s = record(image, on_board("contest-soc"));
  const std::vector<Entry> half(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(s.size() / 2));
  int rc = 0;
  {
    Ref r(image, "--board contest-soc");
    feed_all(r.ref, half, rc);
    EXPECT_EQ(kolu_ref_finish(r.ref), KOLU_REF_MISMATCH);
    EXPECT_NE(first_line(kolu_ref_message(r.ref)).find("the core's run ended, and the reference retires pc " +
                                                        mipsmon::hex(s[half.size()].c.pc)),
              std::string::npos)
        << kolu_ref_message(r.ref);
  }
  {
    Ref r(image, "--board contest-soc");
    EXPECT_EQ(feed_all(r.ref, s, rc), s.size());
    EXPECT_EQ(feed(r.ref, s.back()), KOLU_REF_ERROR);
    EXPECT_NE(std::string(kolu_ref_message(r.ref)).find("a commit after the end of the run"), std::string::npos);
  }
  {
    Ref r(image, "--board contest-soc");
    feed_all(r.ref, half, rc);
    EXPECT_EQ(kolu_ref_exception(r.ref, 10, s[half.size()].c.pc), KOLU_REF_MISMATCH);
    EXPECT_NE(first_line(kolu_ref_message(r.ref)).find("the core took exception 10 (reserved-instruction)"),
              std::string::npos);
  }
  {
    Ref r(image, "--board contest-soc");
    EXPECT_EQ(kolu_ref_interrupt(r.ref, s[0].c.pc), KOLU_REF_MISMATCH);
    EXPECT_NE(first_line(kolu_ref_message(r.ref)).find("interrupt"), std::string::npos);
  }
  {
    Ref r(image, "--board contest-soc --max-insns 100");
    // The limit is kept a block at a time: the machine stops at the block
    // that would pass it.
    const size_t at = feed_all(r.ref, s, rc);
    EXPECT_LE(at, 100u);
    EXPECT_GT(at, 0u);
    EXPECT_EQ(rc, KOLU_REF_ERROR);
    EXPECT_NE(first_line(kolu_ref_message(r.ref)).find("the reference's machine stopped before"), std::string::npos)
        << kolu_ref_message(r.ref);
  }
}

// mipsmon's golden write traces, replayed from their files: both formats
// match the run; a window gives its lines.
TEST(WriteTrace, FilesReplayAndWindowsHold) {
  const std::string image = rung("contest-soc", "6-integer");
  const std::vector<Entry> s = record(image, on_board("contest-soc"));
  size_t writes = 0;
  for (const Entry& e : s) writes += e.c.wnum != 0;
  for (const char* format : {"contest", "commits"}) {
    const std::string trace = mipstest::temp_path(std::string("trace.") + format);
    const auto m = mipstest::mipsmon({"--quiet", "--no-check", "--board", "contest-soc", "--write-trace", trace,
                                      "--write-trace-format", format, image});
    ASSERT_EQ(m.status, 0) << m.err;
    const std::string text = mipstest::read_file(trace);
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(lines, std::string(format) == "contest" ? writes : s.size() + 1);  // commits: and its header
    const auto r = mipstest::run_process({REPLAY, "--machine", "--board contest-soc", image, trace});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::to_string(s.size()) + " instructions matched; the run ended with status 0"),
              std::string::npos)
        << r.out;
  }
  // From the 50th instruction's address, 10 lines.
  const std::string trace = mipstest::temp_path("window");
  const auto m = mipstest::mipsmon({"--quiet", "--no-check", "--board", "contest-soc", "--write-trace", trace,
                                    "--write-trace-format", "commits", "--write-trace-from",
                                    mipsmon::hex(s[50].c.pc), "--write-trace-first", "10", image});
  ASSERT_EQ(m.status, 0) << m.err;
  const std::string text = mipstest::read_file(trace);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
  char first[9];
  std::snprintf(first, sizeof first, "%08x", s[50].c.pc);
  EXPECT_NE(text.find(std::string("\n") + first + " "), std::string::npos) << text;
  EXPECT_EQ(mipstest::mipsmon({"--no-check", "--board", "contest-soc", "--write-trace-first", "3", image}).status, 2);
  // A full disk ends the run with status 8 and one line.
  const auto full = mipstest::mipsmon({"--quiet", "--no-check", "--board", "contest-soc", "--write-trace", "/dev/full", image});
  EXPECT_EQ(full.status, 8);
  EXPECT_NE(full.err.find("/dev/full: cannot write the write trace: No space left on device"), std::string::npos)
      << full.err;
}

// kolu-ref-replay on what is not a trace: status 2, one line naming the
// trace's line; a trace cut short: status 3.
TEST(Replay, BadTracesAreNamed) {
  const std::string image = rung("contest-soc", "1-console");
  const std::string good = mipstest::temp_path("good.trace");
  ASSERT_EQ(mipstest::mipsmon({"--quiet", "--no-check", "--board", "contest-soc", "--write-trace", good,
                               "--write-trace-format", "commits", image})
                .status,
            0);
  const std::string text = mipstest::read_file(good);
  const std::string second = text.substr(0, text.find('\n', text.find('\n') + 1) + 1);  // header and one line
  const struct {
    std::string name, contents, says;
    int status;
  } cases[] = {
      {"register", "bfc00000 3c088000 20 80000000 0 00000000 00000000\n", "trace:1: not a commit line", 2},
      {"fields", "# header\nbfc00000 3c088000 08\n", "trace:2: not a commit line", 2},
      {"digits", "bfc00000 3c0880001 08 80000000 0 00000000 00000000\n", "trace:1: not a commit line", 2},
      {"binary", std::string("\x7f" "ELF\x01\x02\n", 7), "trace:1: not a commit line: '?ELF", 2},
      {"long", std::string(300, '0') + "\n", "a line of over 256 characters", 2},
      {"cut", second, "the core's run ended, and the reference retires", 3},
  };
  for (const auto& c : cases) {
    const std::string path = mipstest::temp_path(c.name + ".trace");
    mipstest::write_file(path, c.contents);
    const auto r = mipstest::run_process({REPLAY, "--machine", "--board contest-soc", image, path});
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    if (c.status == 2) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    }
  }
  EXPECT_EQ(mipstest::run_process({REPLAY, image, mipstest::temp_path("")}).status, 2);
}

}  // namespace

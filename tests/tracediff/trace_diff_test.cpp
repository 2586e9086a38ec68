// tracediff on small traces made from a probe image's own code (main's
// instructions, the board monitor's vectors and entry), and on bad input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/disasm.h"
#include "tools/common/elf_image.h"
#include "run_process.h"

namespace {

using mipstest::Outcome;

const std::string kImage = mipstest::probe("console");
constexpr uint32_t kEret = 0x42000018;
constexpr int kTraced = 12;  // instructions of main in the traces

// The probe's addresses the traces use.
struct Image {
  mipsmon::ElfImage elf;
  uint32_t start = 0, main = 0, vectors = 0, vectors_size = 0, entry = 0, eret = 0;

  uint32_t word(uint32_t pc) const {
    for (const auto& c : elf.code)
      if (pc >= c.vaddr && (pc - c.vaddr) / 4 < c.words.size()) return c.words[(pc - c.vaddr) / 4];
    return 0;
  }
};

const Image& image() {
  static const Image i = [] {
    const std::string bytes = mipstest::read_file(kImage);
    Image i{mipsmon::parse_elf(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))};
    auto at = [&i](const char* name) {
      const auto* s = i.elf.find_symbol(name);
      if (s == nullptr) throw std::runtime_error(std::string("the probe has no ") + name);
      return s->value;
    };
    i.start = at("__start");
    i.main = at("main");
    i.vectors = at("__kolu_vectors");
    i.vectors_size = i.elf.find_symbol("__kolu_vectors")->size;
    i.entry = at("kolu_board_entry");
    for (i.eret = i.entry; i.word(i.eret) != kEret; i.eret += 4) {
    }
    return i;
  }();
  return i;
}

// One executed instruction and the registers it wrote (" r2=00000001").
struct Insn {
  uint32_t pc;
  std::string regs;
};
using Insns = std::vector<Insn>;

enum class Format { full, words, pcs };

std::string hex8(uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

std::string text(const Insns& run, Format format = Format::full) {
  std::string t;
  for (const Insn& i : run) {
    t += hex8(i.pc);
    if (format != Format::pcs) t += " " + hex8(image().word(i.pc));
    if (format == Format::full) t += i.regs;
    t += "\n";
  }
  return t;
}

// Three instructions of __start (from `from`), then main's first
// kTraced, instruction n writing n to r2.
Insns program(uint32_t from = 0) {
  Insns run;
  for (uint32_t k = 0; k < 3; ++k) run.push_back({image().start + from + 4 * k, " r8=0000000" + std::to_string(k)});
  for (uint32_t n = 1; n <= kTraced; ++n) run.push_back({image().main + 4 * (n - 1), " r2=" + hex8(n)});
  return run;
}

// The board monitor entered at the general vector, up to its eret.
Insns handler() {
  Insns run;
  for (uint32_t k = 0; k < 4; ++k) run.push_back({image().vectors + 0x180 + 4 * k, ""});
  for (uint32_t pc = image().entry; pc <= image().eret; pc += 4) run.push_back({pc, ""});
  return run;
}

// `run` with `extra` after its main instruction n.
Insns with(Insns run, int n, const Insns& extra) {
  run.insert(run.begin() + 3 + n, extra.begin(), extra.end());
  return run;
}

std::string file(const std::string& name, const std::string& contents) {
  const std::string path = mipstest::temp_path(name);
  mipstest::write_file(path, contents);
  return path;
}

Outcome tracediff(const std::string& first, const std::string& second, std::vector<std::string> options = {}) {
  std::vector<std::string> argv = {TRACEDIFF};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {kImage, first, second});
  return mipstest::run_process(argv);
}

Outcome compare(const std::string& first, const std::string& second, std::vector<std::string> options = {}) {
  return tracediff(file("first.trace", first), file("second.trace", second), std::move(options));
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The report's rows of instructions: neither the verdict nor the counts.
std::vector<std::string> rows(const std::string& report) {
  std::vector<std::string> out;
  for (const std::string& l : lines(report))
    if (l.rfind("tracediff:", 0) != 0 && l.find(" lines read, ") == std::string::npos) out.push_back(l);
  return out;
}

TEST(TraceDiff, AgreeingTracesAgreeToTheirEnd) {
  const Outcome o = compare(text(program()), text(program()));
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("agree up to instruction 12 from main (0x" + hex8(image().main) + " = instruction 1): both"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(o.err, "");
}

TEST(TraceDiff, ReportsTheFirstDivergenceWithItsContext) {
  Insns second = program();
  second[3 + 7].regs = " r2=00000063";  // instruction 8
  const uint32_t pc = image().main + 0x1c;
  for (const size_t context : {5u, 1u, 0u}) {
    const Outcome o = compare(text(program()), text(second), {"--context", std::to_string(context)});
    EXPECT_EQ(o.status, 1) << o.out << o.err;
    EXPECT_NE(o.out.find("diverge at instruction 8 from main"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("the registers written differ (first/second): r2 00000008/00000063"), std::string::npos);
    const auto r = rows(o.out);
    ASSERT_EQ(r.size(), context + 2) << o.out;
    for (size_t k = 0; k < context; ++k) {
      const uint32_t before = pc - 4 * static_cast<uint32_t>(context - k);
      EXPECT_NE(r[k].find(hex8(before) + " " + hex8(image().word(before))), std::string::npos) << r[k];
    }
    // Both lines as read, where they are, what they are, their place.
    const std::string what = mipsmon::disassemble(image().word(pc), pc) + " ";
    EXPECT_EQ(r[context].rfind("first", 0), 0u);
    EXPECT_NE(r[context].find(" r2=00000008 "), std::string::npos) << r[context];
    EXPECT_NE(r[context].find(what), std::string::npos) << r[context];
    EXPECT_NE(r[context].find("main+0x1c  (" + mipstest::temp_path("first.trace") + ":11)"), std::string::npos)
        << r[context];
    EXPECT_EQ(r[context + 1].rfind("second", 0), 0u);
    EXPECT_NE(r[context + 1].find(" r2=00000063 "), std::string::npos) << r[context + 1];
  }
}

TEST(TraceDiff, LeavesOutTheBoardMonitorsHandler) {
  const Insns detour = with(program(), 5, handler());
  for (const Format f : {Format::full, Format::pcs}) {  // the eret found in the trace, or in the image
    const Outcome o = compare(text(program()), text(detour, f));
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("agree up to instruction 12"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("1 handler runs of " + std::to_string(handler().size()) + " instructions left out"),
              std::string::npos)
        << o.out;
  }
  const Outcome kept = compare(text(program()), text(detour), {"--no-board-handler"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.out.find("diverge at instruction 6 from main"), std::string::npos) << kept.out;
  // The vector's entry code is left out: the monitor is compared from its entry on.
  EXPECT_NE(kept.out.find("kolu_board_entry+0x0"), std::string::npos) << kept.out;
  EXPECT_NE(kept.out.find("4 instructions skipped"), std::string::npos) << kept.out;
}

// Inside the monitor, a core that takes exceptions at EBase and one that
// ignores it (the vectors' copies at 0x80000180) run the same monitor: the
// entry code, which differs only in where it lies, is left out.
TEST(TraceDiff, InsideTheMonitorCoresWithAndWithoutEbaseAgree) {
  const std::string ebase = mipstest::temp_path("ebase.trace"), fixed = mipstest::temp_path("fixed.trace");
  ASSERT_EQ(mipstest::mipsmon({"--quiet", "--cpu", "24Kc", "--trace", ebase, kImage}).status, 0);
  ASSERT_EQ(mipstest::mipsmon({"--quiet", "--cpu", "24Kc", "--no-ebase", "--trace", fixed, kImage}).status, 0);
  const Outcome o = tracediff(ebase, fixed, {"--inside-board-monitor", "--same-length"});
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("0 handler runs"), std::string::npos) << o.out;
  std::filesystem::remove(ebase);
  std::filesystem::remove(fixed);
}

// A real trace of the board path (a core without an FPU: the probe's
// console traps go through its vectors), and a copy with one register
// value changed inside the board monitor.  Left out by default, the
// handler's instructions are compared when asked, and the divergence is
// found at the planted line.
TEST(TraceDiff, FindsADivergenceInsideTheBoardMonitorWhenAsked) {
  const std::string first = mipstest::temp_path("board-first.trace");
  const Outcome run = mipstest::mipsmon({"--quiet", "--cpu", "24Kc", "--trace", first, kImage});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> trace = lines(mipstest::read_file(first));
  // The sync point, and the first line after a vector's entry that runs in
  // kolu_board_entry and writes a register.
  // Inside the monitor the vectors' entry code is left out, not compared.
  size_t sync = 0, planted = 0, entry_code = 0;
  bool entered = false;
  for (size_t i = 0; i < trace.size() && planted == 0; ++i) {
    const uint32_t pc = static_cast<uint32_t>(std::stoul(trace[i].substr(0, 8), nullptr, 16));
    if (pc == image().main && sync == 0) sync = i + 1;
    if (pc == image().vectors + 0x180) entered = sync != 0;
    if (sync != 0 && pc >= image().vectors && pc < image().vectors + image().vectors_size) ++entry_code;
    if (entered && pc >= image().entry && pc < image().eret && trace[i].find(" r") != std::string::npos) planted = i + 1;
  }
  ASSERT_NE(planted, 0u) << "no register write inside the handler after main";
  std::string& line = trace[planted - 1];
  const size_t value = line.find('=', line.find(" r")) + 8;  // the value's last digit
  line[value] = line[value] == '0' ? '1' : '0';
  std::string second;
  for (const std::string& l : trace) second += l + "\n";
  const std::string second_path = file("board-second.trace", second);

  const Outcome skipped = tracediff(first, second_path);
  EXPECT_EQ(skipped.status, 0) << skipped.out << skipped.err;
  for (const char* option : {"--inside-board-monitor", "--no-board-handler"}) {
    const Outcome inside = tracediff(first, second_path, {option});
    EXPECT_EQ(inside.status, 1) << inside.out << inside.err;
    const std::string at = std::to_string(planted - sync + 1 - entry_code);
    EXPECT_NE(inside.out.find("diverge at instruction " + at + " from main"),
              std::string::npos)
        << inside.out;
    EXPECT_NE(inside.out.find("kolu_board_entry+0x"), std::string::npos) << inside.out;
    EXPECT_NE(inside.out.find("board-second.trace:" + std::to_string(planted) + ")"), std::string::npos) << inside.out;
    EXPECT_NE(inside.out.find("0 handler runs"), std::string::npos) << inside.out;
  }
  std::filesystem::remove(first);
  std::filesystem::remove(second_path);
}

TEST(TraceDiff, LeavesOutNamedHandlersAndSkippedRanges) {
  struct Case {
    const char* lines;  // after main's instruction 4
    std::vector<std::string> options;
    int status;
  };
  const Case cases[] = {
      {"80300000 00000000\n80300004 42000018\n", {"--handler", "0x80300000+0x100"}, 0},
      {"80300000 00000000\n80300004 42000018\n", {"--handler", "0x80300000"}, 0},  // entered at its first word
      {"80300000 00000000\n80300004 42000018\n", {}, 1},
      {"80300000 00000000\n80300004 00000000\n", {"--skip", "0x80300000-0x80300008"}, 0},
      {"80300000 00000000\n80300004 00000000\n", {"--skip", "0x80300000-0x80300004"}, 1},
  };
  for (const Case& c : cases) {
    std::string second = text(program());
    const size_t after = second.find(hex8(image().main + 12));
    second.insert(after, c.lines);
    const Outcome o = compare(text(program()), second, c.options);
    EXPECT_EQ(o.status, c.status) << c.lines << o.out << o.err;
    const std::string says = c.status == 1 ? "diverge at instruction 4" : "agree up to instruction 12 from main";
    EXPECT_NE(o.out.find(says), std::string::npos) << o.out;
  }
}

TEST(TraceDiff, StartsEachTraceAtTheSyncPoint) {
  const std::string first = text(program()), second = text(program(0x40));
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{}, 0, "agree up to instruction 12 from main"},
      {{"--sync", "0x" + hex8(image().main + 8)}, 0, "agree up to instruction 10 from 0x" + hex8(image().main + 8)},
      {{"--no-sync"}, 1, "diverge at instruction 1 from the first line"},
      {{"--sync", "__start"}, 3, "never reaches the sync point __start"},
      // A function by its C++ name.
      {{"--sync", "probe::out"}, 3, "neither trace reaches the sync point probe::out (0x"},
      {{"--until", "0x" + hex8(image().main + 16)}, 0,
       "agree up to instruction 5 from main (0x" + hex8(image().main) + " = instruction 1): both reach the stop point"},
  };
  for (const Case& c : cases) {
    const Outcome o = compare(first, second, c.options);
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << o.out;
  }
  const Insns p = program();
  const Outcome none = compare(first, text(Insns(p.begin(), p.begin() + 3)));
  EXPECT_EQ(none.status, 3);
  EXPECT_NE(none.out.find("second.trace never reaches the sync point main (0x"), std::string::npos) << none.out;
}

TEST(TraceDiff, ComparesWhatBothTracesShow) {
  Insns other_regs = program(), other_pc = program();
  other_regs[3 + 3].regs = " r3=00000001";
  other_pc[3 + 3].pc += 4;
  std::string other_word = text(program(), Format::words);
  const std::string word4 = hex8(image().word(image().main + 12));
  other_word.replace(other_word.find(word4, other_word.find(hex8(image().main + 12))), 8, "00000000");
  struct Case {
    std::string second;
    std::vector<std::string> options;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {text(other_regs, Format::pcs), {}, 0, "agree up to instruction 12"},
      {text(other_regs, Format::words), {}, 0, "agree up to instruction 12"},
      {text(other_regs), {}, 1, "registers written differ (first/second): r2 00000004/-, r3 -/00000001"},
      {text(other_regs), {"--compare", "word"}, 0, "agree up to instruction 12"},
      {other_word, {}, 1, "diverge at instruction 4 from main (0x" + hex8(image().main) +
                              " = instruction 1): the instruction word differs"},
      {other_word, {"--compare", "pc"}, 0, "agree up to instruction 12"},
      {text(other_pc, Format::pcs), {}, 1, "diverge at instruction 4 from main"},
  };
  for (const Case& c : cases) {
    const Outcome o = compare(text(program()), c.second, c.options);
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.says << "\n" << o.out;
  }
  // A pc-only line is shown with the image's word for that pc.
  const uint32_t pc = image().main + 16;
  const auto r = rows(compare(text(program()), text(other_pc, Format::pcs)).out);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back().rfind("second", 0), 0u) << r.back();
  for (const std::string& part : {" " + hex8(pc) + " ", " " + mipsmon::disassemble(image().word(pc), pc) + " ",
                                  std::string(" main+0x10 ")})
    EXPECT_NE(r.back().find(part), std::string::npos) << part << "\n" << r.back();
}

TEST(TraceDiff, ATraceThatEndsFirstAgreesUnlessBothMustEndTogether) {
  Insns shorter = program();
  shorter.resize(3 + 9);
  const Outcome o = compare(text(program()), text(shorter));
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("agree up to instruction 9 from main (0x" + hex8(image().main) +
                       " = instruction 1): the second trace ends there, the other goes on"),
            std::string::npos)
      << o.out;
  const Outcome strict = compare(text(program()), text(shorter), {"--same-length"});
  EXPECT_EQ(strict.status, 1) << strict.out;
  EXPECT_NE(strict.out.find("diverge at instruction 10 from main"), std::string::npos) << strict.out;
}

TEST(TraceDiff, RejectsWhatIsNotATraceInOneLine) {
  const std::string good = file("good.trace", text(program()));
  const std::string dir = mipstest::temp_path("dir.trace");
  std::filesystem::create_directories(dir);
  struct Case {
    std::vector<std::string> argv;  // after tracediff
    std::string says;
  };
  const Case cases[] = {
      {{kImage, dir, good}, dir + ": is a directory"},
      {{kImage, good, dir + "/missing"}, dir + "/missing: No such file or directory"},
      {{kImage, good, file("binary.trace", std::string("\x7f" "ELF\1\1\1\0\0\n", 10))},
       "binary.trace:1: binary data, not a trace line"},
      {{kImage, good, file("long.trace", std::string(5000, 'a'))}, ":1: a line longer than 4096 bytes"},
      {{kImage, good, file("pc.trace", "80100000\n8010zz00\n")}, "pc.trace:2: expected a pc in hex, got '8010zz00'"},
      {{kImage, good, file("reg.trace", "80100000 00000000 r32=1\n")}, ":1: expected <register>=<value>"},
      {{kImage, good, file("value.trace", "80100000 00000000 r3=123456789\n")}, "expected a register value in hex"},
      {{kImage, good, file("mixed.trace", "80100000\n80100004 00000000\n")},
       "mixed.trace:2: more than a pc, but the first line has only a pc"},
      {{good, good, good}, good + ": not "},
      {{kImage, "-", "-"}, "only one trace can be standard input"},
      {{"--context", "5000", kImage, good, good}, "--context"},
      {{"--sync", "no_such_symbol", kImage, good, good}, "'no_such_symbol': the image has no such symbol"},
      {{"--handler", "0x80100000-0x80000000", kImage, good, good}, "END above ADDR"},
      {{"--sync", "kolu_board_entry", kImage, good, good}, "lies in the handler kolu_board_entry"},
      // Points that would never be seen: in a handler of one's own inside
      // the monitor, in a skipped range, in the vectors' entry code.
      {{"--inside-board-monitor", "--handler", "kolu_board_entry", "--sync", "kolu_board_entry", kImage, good, good},
       "--sync kolu_board_entry lies in the handler kolu_board_entry"},
      {{"--skip", "main", "--sync", "main", kImage, good, good}, "--sync main lies in the skipped range main"},
      {{"--no-sync", "--until", "main", "--skip", "main", kImage, good, good},
       "--until main lies in the skipped range main"},
      {{"--inside-board-monitor", "--sync", "__kolu_vectors", kImage, good, good},
       "--sync __kolu_vectors lies in the skipped range __kolu_vectors"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {TRACEDIFF};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    const Outcome o = mipstest::run_process(argv);
    EXPECT_EQ(o.status, 2) << c.says << "\n" << o.out << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("tracediff: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.says << "\n" << o.err;
  }
}

TEST(TraceDiff, ReadsStandardInput) {
  // run_process gives /dev/null as standard input.
  const Outcome o = tracediff("-", file("good.trace", text(program())));
  EXPECT_EQ(o.status, 3) << o.out << o.err;
  EXPECT_NE(o.out.find("standard input never reaches the sync point main"), std::string::npos) << o.out;
}

// A trace FIFO that nothing writes is refused after a bounded wait for its
// writer, not waited on forever.
TEST(TraceDiff, FifoWithoutWriterIsRefused) {
  const std::string fifo = mipstest::temp_path("no-writer.fifo");
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Outcome o = tracediff(file("good.trace", text(program())), fifo);
  ::unlink(fifo.c_str());
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "tracediff: " + fifo + ": a FIFO that nothing writes\n");
}

// Writes `lines` copies of main's loop after one pass of __start into a
// FIFO, as a machine would while tracediff reads it.
void write_fifo(const std::string& path, uint64_t lines) {
  // Non-blocking until the reader comes, so that a test that fails never hangs here.
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 1000; ++tries) {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (fd < 0) return;
  ::fcntl(fd, F_SETFL, 0);
  // In pieces: the peak memory of this process counts in that of the
  // programs it starts (they start as its copy).
  const Insns run = program();
  const std::string first = text(run), loop = text(Insns(run.begin() + 3, run.end()));
  auto put = [fd](const std::string& piece) {
    const char* p = piece.data();
    for (size_t left = piece.size(); left > 0;) {
      const ssize_t n = ::write(fd, p, left);
      if (n <= 0) return false;  // the reader went away
      p += n;
      left -= static_cast<size_t>(n);
    }
    return true;
  };
  bool open = put(first);
  for (uint64_t n = kTraced; open && n < lines; n += kTraced) open = put(loop);
  ::close(fd);
}

TEST(TraceDiff, StreamsLongTracesFromFifosInBoundedMemory) {
  std::signal(SIGPIPE, SIG_IGN);
  // About 70 MB a trace; tracediff needs some 8 MiB (24 under AddressSanitizer).
  constexpr uint64_t kLines = 2'400'000;
  constexpr uint64_t kBoundKib = 48 * 1024;
  const std::string a = mipstest::temp_path("a.fifo"), b = mipstest::temp_path("b.fifo");
  for (const auto& p : {a, b}) {
    ::unlink(p.c_str());
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  }
  std::thread wa(write_fifo, a, kLines), wb(write_fifo, b, kLines);
  const Outcome o = tracediff(a, b);
  wa.join();
  wb.join();
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("agree up to instruction 2400000 from main"), std::string::npos) << o.out;
  EXPECT_LT(o.max_rss_kib, kBoundKib) << "tracediff holds the traces";
  // A line without end costs the bound, not its length.
  const std::string huge = mipstest::temp_path("huge.trace");
  {
    std::ofstream out(huge, std::ios::binary);
    const std::string mib(1 << 20, '8');
    for (int i = 0; i < 64; ++i) out << mib;
  }
  const Outcome endless = tracediff(file("good.trace", text(program())), huge);
  EXPECT_EQ(endless.status, 2);
  EXPECT_LT(endless.max_rss_kib, kBoundKib);
  for (const auto& p : {a, b, huge}) ::unlink(p.c_str());
}

}  // namespace

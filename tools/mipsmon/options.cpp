/*
 * Parses mipsmon's command line with CLI11 into Settings and opens its output files. Numbers,
 * addresses and the injection are first taken as text (Texts), checked by validators during
 * parsing and converted afterwards, so each conversion sees only text already accepted.
 * parse_command_line then refuses write-trace options without --write-trace and splits --inject.
 * OutputFile owns one FILE* and reports its errors at close; open_outputs refuses a path that is
 * also the image, the reference, another output or standard output before opening it.
 */
#include "tools/mipsmon/options.h"

#include <CLI/CLI.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/common/input_file.h"
#include "tools/mipsmon/machine/cpu_models.h"
#include "tools/mipsmon/machine/machine.h"
#include "tools/mipsmon/status.h"

namespace mipsmon {
namespace {

// A whole number in decimal, without sign or spaces, that fits 64 bits.
std::string check_count(const std::string& text) {
  if (text.empty()) return "expected a whole number, got nothing";
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return "expected a whole number (digits only), got '" + text + "'";
    // Before v * 10 + d, v must be at most (UINT64_MAX - d) / 10. For "18446744073709551616" the
    // last step has v = 1844674407370955161 and d = 6, and the bound is 1844674407370955160, so it
    // is too large; with d = 5 the bound equals v and the result is UINT64_MAX.
    if (v > (UINT64_MAX - static_cast<uint64_t>(c - '0')) / 10) return "'" + text + "' is too large";
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return "";
}

// Only called on text that check_count accepted, so std::stoull neither throws nor saturates here.
uint64_t to_count(const std::string& text) { return std::stoull(text); }

// A 32-bit address: hexadecimal with 0x, or decimal.
std::optional<uint32_t> to_address(const std::string& text) {
  // "0x" alone is not hex (size 2), so it goes on as decimal digits and fails at the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // At most 8 hex or 10 decimal digits keeps v within 64 bits, so the single range test after the
  // loop is enough.
  if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return std::nullopt;
  uint64_t v = 0;
  for (const char c : digits) {
    const int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
  }
  // Ten decimal digits can still exceed 32 bits: "4294967296" passes the length test and is
  // refused here.
  if (v > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(v);
}

std::string check_address(const std::string& text) {
  return to_address(text) ? "" : "expected a 32-bit address (0x and hexadecimal digits, or decimal), got '" + text + "'";
}

// N:B, the instruction from 1 and the bit from 0 to 63.
std::string check_injection(const std::string& text) {
  const size_t colon = text.find(':');
  // Without a colon both parts would be meaningless; b is set empty and the next test refuses the
  // text.
  const std::string n = text.substr(0, colon), b = colon == std::string::npos ? "" : text.substr(colon + 1);
  if (colon == std::string::npos || !check_count(n).empty() || !check_count(b).empty())
    return "expected N:B (instruction N from 1, bit B from 0 to 63), got '" + text + "'";
  if (to_count(n) == 0) return "the instructions count from 1, got '" + text + "'";
  // More than two digits is refused even when the value is small: "1:007" fails although 7 is in
  // range.
  if (b.size() > 2 || to_count(b) > 63) return "the bit is from 0 to 63, got '" + text + "'";
  return "";
}

const char* const kDescription =
    "Runs a bare-metal kolu image (ELF32 MIPS, either byte order) on an emulated MIPS32 CPU.\n"
    "Exit status: 0 success, 1 failure signalled by the image, 2 unusable image, input or usage,\n"
    "3 CPU exception or trap, 4 access outside the memory map or against its protection\n"
    "(a write to code or constants, a null pointer), 5 instruction limit, 6 emulator error,\n"
    "7 success signalled but the console or the result signature differs from the reference,\n"
    "8 an output file could not be written, 9 not run: the image lacks what the checks need\n"
    "(symbol table, kolu_build_info whose image= is what the code is, kolu_signature,\n"
    "kolu_signature_expected; --no-check runs it unchecked).";

// The raw text of the options converted after parsing; empty means the option was not given.
struct Texts {
  std::string max_insns, expect_progress, inject, write_trace_first, write_trace_from, write_trace_format;
};

void add_options(CLI::App& app, Settings& s, Texts& t) {
  app.add_option("IMAGE", s.image, "ELF image to run")->required();
  std::string cpu_help = "CPU model (those without an FPU take the board path):";
  // The help lists every model name, the first being the default without a board.
  for (const auto& m : cpu_models()) cpu_help += std::string(" ") + m.name;
  app.add_option("--cpu", s.cpu, cpu_help + " (default " + cpu_models().front().name + ", with --board mips1)")
      ->type_name("NAME");
  app.add_option("--board", s.board,
                 "run on the board a profile describes: a shipped one by name (malta, contest-soc, contest-sram, "
                 "fpga-16550, uartlite, byteport, byteport-be) or a profile FILE; its RAM, console and end, no "
                 "exception ever; the CPU is the MIPS I model (mips1) unless --cpu names another")
      ->type_name("NAME|FILE");
  app.add_flag("--no-ebase", s.fixed_vectors,
               "on the board path, be a core that ignores EBase: exceptions go to 0x80000180");
  app.add_flag("--no-exceptions", s.no_exceptions,
               "end the run with an error at the first exception the CPU would take (an image for cores without "
               "exceptions, kolu-int.elf); the run must end by its exit-port store and UHI exit; needs a CPU model "
               "without an FPU");
  app.add_flag("--stats", s.stats, "print the run's figures and a result line on stderr at the end");
  app.add_option("--stats-json", s.json, "write the same figures as JSON to this file")->type_name("FILE");
  app.add_option("--png", s.png, "write the frame as the display shows it to this PNG file")->type_name("FILE");
  app.add_option("--trace", s.trace, "write one line per executed instruction to this file (slow)")->type_name("FILE");
  app.add_flag("--trace-asm", s.trace_assembly, "add each traced instruction as assembly text, after a '#'");
  app.add_option("--write-trace", s.write_trace,
                 "write the golden trace of the run's register writes to this file, for a testbench that compares "
                 "its core's commit port (docs/lockstep.md)")
      ->type_name("FILE");
  app.add_option("--write-trace-format", t.write_trace_format,
                 "contest: one line '1 PC REG VALUE' per register write (default); commits: one line per retired "
                 "instruction with its word, write and store")
      ->type_name("contest|commits")
      ->check([](const std::string& v) {
        // Any other value is a parse error, exit status 2 through parse_command_line.
        return v == "contest" || v == "commits" ? "" : "expected contest or commits, got '" + v + "'";
      });
  app.add_option("--write-trace-first", t.write_trace_first, "write at most this many lines of the write trace")
      ->type_name("N")
      ->check(check_count);
  app.add_option("--write-trace-from", t.write_trace_from,
                 "start the write trace at the first instruction retired at this address")
      ->type_name("ADDR")
      ->check(check_address);
  app.add_flag("--profile", s.profile, "print the image's functions that executed the most instructions");
  app.add_option("--max-insns", t.max_insns,
                 "stop with status 5 after this many instructions (0: no limit; default " +
                     std::to_string(kDefaultMaxInsns) + ", on the board path " + std::to_string(kDefaultMaxInsnsBoard) +
                     ", with --no-exceptions " + std::to_string(kDefaultMaxInsnsNoExceptions) + ")")
      ->type_name("N")
      ->check(check_count);
  app.add_option("--expect-progress", t.expect_progress,
                 "progress bytes the run will write, for the progress bar (default: 7396 for kolu, else unknown)")
      ->type_name("N")
      ->check(check_count);
  app.add_option("--inject", t.inject,
                 "after the N-th executed instruction, flip bit B of the value it wrote to its destination register")
      ->type_name("N:B")
      ->check(check_injection);
  // The flag is kept so that --reference can name it in excludes.
  auto* no_check = app.add_flag("--no-check", s.no_check, "do not compare the console with the reference transcript");
  // Asking for a check and for none at once is a mistake to name, not a
  // choice to make silently.
  app.add_option("--reference", s.reference,
                 "compare the console with this transcript (any image) instead of the built-in one (kolu only)")
      ->type_name("FILE")
      ->excludes(no_check);
  app.add_flag("-q,--quiet", s.quiet, "no progress bar and no verdict when the run is right");
}

}  // namespace

std::variant<Settings, int> parse_command_line(int argc, char** argv) {
  CLI::App app{kDescription, "mipsmon"};
  app.set_version_flag("--version", "mipsmon " KOLU_VERSION);
  Settings s;
  Texts t;
  add_options(app, s, t);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help and --version as a ParseError with exit code 0; app.exit prints what
    // they ask and returns that code.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version
    std::fprintf(stderr, "mipsmon: %s (--help lists the options)\n", e.what());
    // Every other parse error, including a failed validator, is a usage error with status 2.
    return kBadImage;
  }
  if (!t.max_insns.empty()) s.max_insns = to_count(t.max_insns);
  if (!t.expect_progress.empty()) s.expect_progress = to_count(t.expect_progress);
  // Only "commits" changes the format: empty and "contest" keep the default.
  if (t.write_trace_format == "commits") s.write_trace_format = WriteTraceFormat::commits;
  if (!t.write_trace_first.empty()) s.write_trace_window.first = to_count(t.write_trace_first);
  if (!t.write_trace_from.empty()) s.write_trace_window.from = to_address(t.write_trace_from);
  // The test is on the texts, so even an explicit "--write-trace-format contest" without
  // --write-trace is refused.
  if (s.write_trace.empty() && (!t.write_trace_first.empty() || !t.write_trace_from.empty() || !t.write_trace_format.empty())) {
    std::fprintf(stderr, "mipsmon: --write-trace-format, --write-trace-first and --write-trace-from need --write-trace FILE\n");
    return kBadImage;
  }
  if (!t.inject.empty()) {
    const size_t colon = t.inject.find(':');
    // check_injection has proved a colon and both numbers, and the bit is at most 63, so the split
    // and the cast cannot fail.
    s.inject = Injection{to_count(t.inject.substr(0, colon)), static_cast<uint32_t>(to_count(t.inject.substr(colon + 1)))};
  }
  return s;
}

// A file still open here is closed without a word; close() is the way to learn of a failed write.
OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

std::optional<std::string> OutputFile::open(const std::string& path) {
  // The path is kept even when opening fails, so path() can name it in messages.
  path_ = path;
  // A FIFO nobody reads cannot hold the run forever: its reader (tracediff,
  // started beside mipsmon) gets kFifoPeerWait to open it (open_output).
  std::string error;
  const int fd = open_output(path, error);
  if (fd < 0) return error;
  if ((file_ = fdopen(fd, "wb")) == nullptr) {
    // errno is read before ::close, which may change it.
    const int err = errno;
    ::close(fd);
    return std::string(std::strerror(err));
  }
  return std::nullopt;
}

std::optional<std::string> OutputFile::close() {
  if (file_ == nullptr) return std::nullopt;
  // An error already flagged on the stream wins over fclose's result; errno is read first because
  // fclose may overwrite it.
  const bool failed = std::ferror(file_) != 0;
  const int err = errno;
  const int rc = std::fclose(file_);
  // Cleared whatever fclose returned, so the destructor never closes the stream twice.
  file_ = nullptr;
  if (failed) return std::string(std::strerror(err));
  if (rc != 0) return std::string(std::strerror(errno));
  return std::nullopt;
}

namespace {

// Whether two paths name one file: the same file on disk, or (for files
// not made yet) the same place.
bool same_file(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // equivalent fails when either path does not exist yet; the same error code is then reused by
  // the canonical comparison below.
  if (fs::equivalent(a, b, ec) && !ec) return true;
  const fs::path ca = fs::weakly_canonical(a, ec);
  // A path that cannot be made canonical counts as a different file.
  if (ec) return false;
  const fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

// Whether `path` is where standard output goes (a file, a pipe or a
// terminal; not a sink such as /dev/null): the console goes there.
bool is_standard_output(const std::string& path) {
  struct stat a {}, b {};
  if (::stat(path.c_str(), &a) != 0 || ::fstat(STDOUT_FILENO, &b) != 0) return false;
  // Same device and inode as standard output; a character device counts only when standard output
  // is a terminal, so "--trace /dev/null >/dev/null" is allowed.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && (!S_ISCHR(a.st_mode) || isatty(STDOUT_FILENO));
}

}  // namespace

std::optional<std::string> open_outputs(const Settings& s, Outputs& out) {
  struct Wanted {
    const std::string& path;
    OutputFile& file;
    const char* what;
  };
  // Outputs are checked and opened in this order; a later one that names an earlier one's file is
  // refused, e.g. "--trace t --png t" refuses the frame as another output.
  const Wanted wanted[] = {{s.trace, out.trace, "the trace"}, {s.png, out.png, "the frame"},
                           {s.json, out.json, "the figures"}, {s.write_trace, out.write_trace, "the write trace"}};
  // Inputs are taken first, so no output may overwrite the image or the reference.
  std::vector<std::string> taken = {s.image};
  if (!s.reference.empty()) taken.push_back(s.reference);
  for (const Wanted& w : wanted) {
    if (w.path.empty()) continue;
    for (const std::string& t : taken)
      if (same_file(w.path, t))
        return "mipsmon: " + w.path + ": cannot write " + w.what + " there: the file is also " +
               (t == s.image ? "the image" : t == s.reference ? "the reference" : "another output");
    // Checked after the collisions, so a path that is both reports the collision.
    if (is_standard_output(w.path))
      return "mipsmon: " + w.path + ": cannot write " + w.what + " there: it is standard output, the console's";
    // A failure returns at once; outputs opened before stay open in `out`, and their OutputFile
    // destructors close them.
    if (const auto err = w.file.open(w.path))
      return "mipsmon: " + w.path + ": cannot write " + w.what + ": " + *err;
    taken.push_back(w.path);
  }
  return std::nullopt;
}

}  // namespace mipsmon

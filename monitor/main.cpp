// mipsmon: runs a bare-metal kolu image on an emulated MIPS32 CPU.
#include <CLI/CLI.hpp>
#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "elf_image.h"
#include "platform/host/frame_png.h"
#include "machine.h"
#include "transcript.h"
#include "platform/mips/machine_contract.h"

namespace {

using Clock = std::chrono::steady_clock;

// Drawing calls of the built-in run: one FILL per 3 x 3 block of the
// 256 x 256 image.
constexpr uint64_t kKoluProgressBytes = 86 * 86;
// print_profile lists at most this many functions.
constexpr size_t kProfileTop = 20;

// What the image build wrote into kolu_build_info: "key=value" lines.
struct BuildInfo {
  // A field stays empty when its key is absent.
  std::string version, compiler, flags;
};

std::optional<BuildInfo> build_info(const mipsmon::ElfImage& image) {
  const mipsmon::Symbol* s = image.find_symbol(KOLU_SYM_BUILD_INFO);
  // nullopt for a missing, function-typed or empty symbol, or when its initial bytes cannot be
  // read.
  if (s == nullptr || s->function || s->size == 0) return std::nullopt;
  const auto bytes = image.initial_bytes(s->value, s->size);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  // Without a NUL, find returns npos and the whole text is kept.
  text = text.substr(0, text.find('\0'));
  BuildInfo info;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // Splits at the first '=', so values may contain '='; lines without one and unknown keys are
    // ignored, and a repeated key keeps its last value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "version") info.version = value;
    if (key == "compiler") info.compiler = value;
    if (key == "flags") info.flags = value;
  }
  return info;
}

// The progress bar on a terminal's stderr: blocks drawn (of the expected
// count when known), rate and elapsed time.  Redrawn at most ten times a
// second, so that its cost stays a clock read per progress byte.
class ProgressBar {
 public:
  // next_ starts at start_, so the first update draws at once.
  explicit ProgressBar(uint64_t expected) : expected_(expected), start_(Clock::now()), next_(start_) {}

  void update(uint64_t bytes) {
    const auto now = Clock::now();
    // Throttle: calls within 100 ms of the last draw return after the clock read.
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(100);
    const double secs = std::chrono::duration<double>(now - start_).count();
    const double rate = secs > 0 ? static_cast<double>(bytes) / secs : 0;
    if (expected_ != 0) {
      constexpr int width = 30;
      // Bytes beyond the expected count still print but cap the bar. Example: expected 7396, bytes
      // 3698 gives 15 of 30 marks and 50%.
      const uint64_t shown = std::min(bytes, expected_);
      const int filled = static_cast<int>(width * shown / expected_);
      std::fprintf(stderr, "\r[%s%s] %llu/%llu blocks %3d%% %.0f/s %.1f s\033[K", std::string(filled, '#').c_str(),
                   std::string(width - filled, '.').c_str(), static_cast<unsigned long long>(bytes),
                   static_cast<unsigned long long>(expected_), static_cast<int>(100 * shown / expected_), rate, secs);
    } else {
      // With no expected count, only the count, rate and elapsed time show.
      std::fprintf(stderr, "\r%llu blocks %.0f/s %.1f s\033[K", static_cast<unsigned long long>(bytes), rate, secs);
    }
    shown_ = true;
  }

  // Takes the bar off the line before other text goes there.
  void erase() {
    if (!shown_) return;
    // Carriage return to column 0, then ESC[K clears to the end of the line.
    std::fputs("\r\033[K", stderr);
    shown_ = false;
    // Resetting next_ makes the next update redraw at once instead of waiting out the throttle.
    next_ = Clock::now();
  }

 private:
  uint64_t expected_;
  Clock::time_point start_, next_;
  bool shown_ = false;
};

std::string demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                   std::free);
  // Names that are not mangled C++ (non-zero status) come back unchanged; the demangled buffer is
  // released with free.
  return status == 0 && out ? std::string(out.get()) : name;
}

// Instructions per function: each block counts for the function its first
// instruction lies in (a function ends where the next one starts if the
// symbol table gives no size).
void print_profile(const mipsmon::ElfImage& image, const mipsmon::RunResult& r) {
  std::vector<const mipsmon::Symbol*> funcs;
  for (const auto& s : image.symbols)
    if (s.function) funcs.push_back(&s);
  // Sorted by start address so upper_bound can find the last function starting at or below a
  // block.
  std::sort(funcs.begin(), funcs.end(), [](auto* a, auto* b) { return a->value < b->value; });
  std::map<std::string, uint64_t> per_function;
  uint64_t total = 0;
  for (const auto& [addr, insns] : r.blocks) {
    total += insns;
    // it is the first function starting above addr; the one before it is the only candidate.
    auto it = std::upper_bound(funcs.begin(), funcs.end(), addr, [](uint32_t a, auto* s) { return a < s->value; });
    std::string name = "(outside any function)";
    if (it != funcs.begin()) {
      const mipsmon::Symbol* f = *(it - 1);
      // With a size, inside means addr is at least value and below value + size; unsigned
      // subtraction rejects lower addresses. Without one, the function runs to the next start, or
      // on if last. Example: value 0x80001000, size 0x40: 0x80001030 is inside, 0x80001040 is not.
      const bool inside = f->size != 0 ? addr - f->value < f->size : (it == funcs.end() || addr < (*it)->value);
      if (inside) name = f->name;
    }
    per_function[name] += insns;
  }
  std::vector<std::pair<std::string, uint64_t>> rows(per_function.begin(), per_function.end());
  // Rows ordered by instruction count, largest first.
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::fprintf(stderr, "mipsmon: profile: %llu instructions in %zu functions; the top %zu:\n",
               static_cast<unsigned long long>(total), rows.size(), std::min(rows.size(), kProfileTop));
  std::fprintf(stderr, "%16s %7s  %s\n", "instructions", "share", "function");
  for (size_t i = 0; i < rows.size() && i < kProfileTop; ++i)
    std::fprintf(stderr, "%16llu %6.2f%%  %s\n", static_cast<unsigned long long>(rows[i].second),
                 total != 0 ? 100.0 * static_cast<double>(rows[i].second) / static_cast<double>(total) : 0.0,
                 demangle(rows[i].first).c_str());
}

// Words for the --stats output and the JSON exit_reason.
const char* status_text(int status) {
  switch (status) {
    case mipsmon::kSuccess: return "success";
    case mipsmon::kFailure: return "failure signalled by the image";
    case mipsmon::kCpuException: return "CPU exception or trap";
    case mipsmon::kBadAccess: return "bad memory access";
    case mipsmon::kLimit: return "instruction limit reached";
    case mipsmon::kMismatch: return "console differs from the reference";
    default: return "emulator error";
  }
}

struct Figures {
  // check holds the verdict text: "not checked", "validated" or the mismatch text.
  std::string image, cpu, check;
  // Values known only in main after the run, next to Stats.
  uint64_t max_insns = 0;  // 0: no limit
  int status = 0;
  double wall = 0;
  std::optional<BuildInfo> build;
};

std::optional<std::pair<uint64_t, uint32_t>> timed_interval(const mipsmon::Stats& s) {
  // Spans the first and last Count reads; fewer than two give nullopt.
  if (s.counter_reads.size() < 2) return std::nullopt;
  const auto& first = s.counter_reads.front();
  const auto& last = s.counter_reads.back();
  // The Count difference is taken in uint32_t so a Count that wrapped once still gives the
  // interval. Example: reads (1000, 0xfffffff0) and (5000, 0x10) give 4000 instructions and Count
  // 0x20.
  return std::make_pair(last.insns - first.insns, static_cast<uint32_t>(last.count - first.count));
}

// One line that says what was run, on what, and what it measured.
std::string result_line(const mipsmon::Stats& s, const Figures& f) {
  // Example shape: "kolu V : Count C / N instructions / compiler flags / CPU name / validated".
  std::string line = "kolu " + (f.build ? f.build->version : std::string("(no build info)"));
  if (const auto t = timed_interval(s)) {
    line += " : Count " + std::to_string(t->second) + " / " + std::to_string(t->first) + " instructions";
  } else {
    line += " : no timed interval";
  }
  if (f.build) line += " / " + f.build->compiler + " " + f.build->flags;
  line += " / CPU " + f.cpu + " / " + f.check;
  return line;
}

void print_stats(const mipsmon::Stats& s, const Figures& f) {
  std::fprintf(stderr, "mipsmon: instructions executed: %llu\n", static_cast<unsigned long long>(s.insns));
  if (const auto t = timed_interval(s)) {
    std::fprintf(stderr, "mipsmon: timed interval: %llu instructions, Count %lu (%zu counter reads)\n",
                 static_cast<unsigned long long>(t->first), static_cast<unsigned long>(t->second),
                 s.counter_reads.size());
  } else {
    std::fprintf(stderr, "mipsmon: timed interval: none (%zu counter reads)\n", s.counter_reads.size());
  }
  std::fprintf(stderr, "mipsmon: progress bytes: %llu\n", static_cast<unsigned long long>(s.progress_bytes));
  std::fprintf(stderr, "mipsmon: console bytes: %llu, error stream bytes: %llu\n",
               static_cast<unsigned long long>(s.console_bytes), static_cast<unsigned long long>(s.error_bytes));
  std::fprintf(stderr, "mipsmon: wall time: %.3f s, %.1f million emulated instructions per second\n", f.wall,
               f.wall > 0 ? static_cast<double>(s.insns) / f.wall / 1e6 : 0.0);
  if (f.max_insns != 0) {
    std::fprintf(stderr, "mipsmon: instruction limit: %llu\n", static_cast<unsigned long long>(f.max_insns));
  } else {
    std::fprintf(stderr, "mipsmon: instruction limit: none\n");
  }
  std::fprintf(stderr, "mipsmon: exit status: %d (%s)\n", f.status, status_text(f.status));
  std::fprintf(stderr, "mipsmon: result: %s\n", result_line(s, f).c_str());
}

nlohmann::json stats_json(const mipsmon::Stats& s, const Figures& f) {
  nlohmann::json j;
  j["image"] = f.image;
  j["cpu"] = f.cpu;
  j["instructions"] = s.insns;
  if (const auto t = timed_interval(s)) {
    // Absent intervals, limits and build info become JSON null instead of zero or empty strings.
    j["timed_interval"] = {{"instructions", t->first}, {"count", t->second}, {"counter_reads", s.counter_reads.size()}};
  } else {
    j["timed_interval"] = nullptr;
  }
  j["progress_bytes"] = s.progress_bytes;
  j["console_bytes"] = s.console_bytes;
  j["error_stream_bytes"] = s.error_bytes;
  j["wall_seconds"] = f.wall;
  j["instructions_per_second"] = f.wall > 0 ? static_cast<double>(s.insns) / f.wall : 0.0;
  // A limit of 0 means none, so it becomes null.
  j["instruction_limit"] = f.max_insns != 0 ? nlohmann::json(f.max_insns) : nlohmann::json(nullptr);
  j["exit_status"] = f.status;
  j["exit_reason"] = status_text(f.status);
  j["check"] = f.check;
  if (f.build) {
    j["build"] = {{"version", f.build->version}, {"compiler", f.build->compiler}, {"flags", f.build->flags}};
  } else {
    j["build"] = nullptr;
  }
  j["result"] = result_line(s, f);
  return j;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Reaching end of file sets only eofbit and failbit; only badbit, a real read error, gives
  // nullopt.
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so console output, the progress bar and messages appear in the order written.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);

  CLI::App app{"Runs a bare-metal kolu image (ELF32 little-endian MIPS) on an emulated MIPS32 CPU.\n"
               "Exit status: 0 success, 1 failure signalled by the image, 2 unusable image or usage,\n"
               "3 CPU exception or trap, 4 access outside the memory map or against its protection\n"
               "(a write to code or constants), 5 instruction limit, 6 emulator error,\n"
               "7 success signalled but the console differs from the reference transcript.",
               "mipsmon"};
  app.set_version_flag("--version", "mipsmon " KOLU_VERSION);
  std::string image_path, cpu_name = mipsmon::cpu_models().front().name, png_path, trace_path, json_path,
                          reference_path;
  bool stats = false, quiet = false, no_check = false, profile = false;
  uint64_t max_insns = mipsmon::kDefaultMaxInsns;
  std::optional<uint64_t> expect_progress;
  app.add_option("IMAGE", image_path, "ELF image to run")->required();
  std::string cpu_help = "CPU model:";
  for (const auto& m : mipsmon::cpu_models()) cpu_help += std::string(" ") + m.name;
  app.add_option("--cpu", cpu_name, cpu_help)->type_name("NAME")->capture_default_str();
  app.add_flag("--stats", stats, "print the run's figures and a result line on stderr at the end");
  app.add_option("--stats-json", json_path, "write the same figures as JSON to this file")->type_name("FILE");
  app.add_option("--png", png_path, "write the frame as the display shows it to this PNG file")->type_name("FILE");
  app.add_option("--trace", trace_path, "write one line per executed instruction to this file (slow)")->type_name("FILE");
  app.add_flag("--profile", profile, "print the image's functions that executed the most instructions");
  app.add_option("--max-insns", max_insns, "stop with status 5 after this many instructions (0: no limit)")
      ->type_name("N")
      ->capture_default_str();
  app.add_option("--expect-progress", expect_progress,
                 "progress bytes the run will write, for the progress bar (default: 7396 for kolu, else unknown)")->type_name("N");
  app.add_flag("--no-check", no_check, "do not compare the console with the reference transcript");
  app.add_option("--reference", reference_path,
                 "compare the console with this transcript (any image) instead of the built-in one (kolu only)")->type_name("FILE");
  app.add_flag("-q,--quiet", quiet, "no progress bar and no verdict when the console is right");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // app.exit prints help, version or the parse error; --help and --version give 0, any other
    // error 2.
    const int rc = app.exit(e);
    return rc == 0 ? 0 : mipsmon::kBadImage;
  }

  const mipsmon::CpuChoice cpu = mipsmon::choose_cpu(cpu_name);
  if (!cpu.model) {
    // The reason already names the models to choose instead.
    std::fprintf(stderr, "mipsmon: %s\n", cpu.reason.c_str());
    return mipsmon::kBadImage;
  }
  std::optional<std::string> reference;
  // An unreadable reference ends with status 2 before anything runs.
  if (!reference_path.empty()) {
    reference = read_file(reference_path);
    if (!reference) {
      std::fprintf(stderr, "mipsmon: %s: cannot read the reference transcript\n", reference_path.c_str());
      return mipsmon::kBadImage;
    }
  }
  const auto file = read_file(image_path);
  if (!file) {
    std::fprintf(stderr, "mipsmon: %s: cannot read the file\n", image_path.c_str());
    return mipsmon::kBadImage;
  }
  // The trace file is closed by the unique_ptr on every return path.
  std::unique_ptr<std::FILE, decltype(&std::fclose)> trace(nullptr, std::fclose);
  if (!trace_path.empty()) {
    trace.reset(std::fopen(trace_path.c_str(), "w"));
    if (!trace) {
      std::fprintf(stderr, "mipsmon: %s: cannot write the trace: %s\n", trace_path.c_str(), std::strerror(errno));
      return mipsmon::kBadImage;
    }
  }

  mipsmon::ElfImage image;
  try {
    image = mipsmon::parse_elf({reinterpret_cast<const uint8_t*>(file->data()), file->size()});
  } catch (const mipsmon::ElfError& e) {
    std::fprintf(stderr, "mipsmon: %s: %s\n", image_path.c_str(), e.what());
    return mipsmon::kBadImage;
  }
  // The benchmark carries its build info; probe images and other programs
  // are checked only against a transcript given on the command line.
  const std::optional<BuildInfo> build = build_info(image);
  // Precedence: --no-check, then --reference, then the built-in transcript for images with build
  // info; other images are not checked.
  const std::optional<std::string_view> check_against =
      no_check ? std::nullopt
      : reference ? std::optional<std::string_view>(*reference)
      : build     ? std::optional<std::string_view>(mipsmon::builtin_reference())
                  : std::nullopt;

  std::optional<ProgressBar> bar;
  // Only on a terminal stderr, without --quiet, and not when the trace also writes to stderr.
  if (!quiet && isatty(STDERR_FILENO) && !(trace && trace_path == "/dev/stderr"))
    bar.emplace(expect_progress.value_or(build ? kKoluProgressBytes : 0));

  mipsmon::Options options;
  options.max_insns = max_insns;
  options.cpu = *cpu.model;
  options.frame = !png_path.empty();
  options.profile = profile;
  options.trace = trace.get();
  if (bar) {
    // The lambdas hold bar by reference; the machine that calls them is destroyed at the end of
    // the try block, before bar.
    options.on_progress = [&bar](uint64_t bytes) { bar->update(bytes); };
    // Console output first clears the bar so it starts on a clean line; the bar redraws at the
    // next progress byte.
    options.on_console = [&bar] { bar->erase(); };
  }

  mipsmon::RunResult result;
  std::optional<frame::Canvas> canvas;
  const auto start = Clock::now();
  try {
    // Built inside the try so an ElfError from the memory map exits 2 and any other exception
    // exits 6.
    mipsmon::Machine machine(image, options);
    if (trace && !machine.traces_fpu())
      std::fprintf(stderr, "mipsmon: the trace leaves out the FPU registers: their place in the emulator is unknown\n");
    result = machine.run();
    if (options.frame) {
      // The display size is the frame-buffer layer's; without it, the
      // largest coordinate drawn decides.
      int width = 0, height = 0;
      const auto* w = image.find_symbol(KOLU_SYM_DISPLAY_WIDTH);
      const auto* h = image.find_symbol(KOLU_SYM_DISPLAY_HEIGHT);
      if (w != nullptr && h != nullptr) {
        width = static_cast<int>(machine.read_word(w->value).value_or(0));
        height = static_cast<int>(machine.read_word(h->value).value_or(0));
        // An unreadable word gives 0; a side over 4096 discards both, so paint falls back to the
        // largest drawn coordinate.
        if (width > 4096 || height > 4096) width = height = 0;
      }
      canvas = frame::paint(result.draws, width, height);
    }
  } catch (const mipsmon::ElfError& e) {
    std::fprintf(stderr, "mipsmon: %s: %s\n", image_path.c_str(), e.what());
    return mipsmon::kBadImage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mipsmon: %s\n", e.what());
    return mipsmon::kEmulatorError;
  }
  // Wall time covers machine construction, the run and painting.
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (bar) bar->erase();
  // Added before printing, so the limit message carries the hint.
  if (result.status == mipsmon::kLimit) result.message += " (--max-insns N sets another limit, 0 none)";
  if (!result.message.empty()) std::fprintf(stderr, "mipsmon: %s\n", result.message.c_str());

  int status = result.status;
  std::string check = "not checked";
  // Only a signalled success is compared; every other status keeps its own meaning.
  if (check_against && result.status == mipsmon::kSuccess) {
    const mipsmon::Verdict v = mipsmon::compare_console(result.console, *check_against);
    if (v.ok) {
      check = "validated";
      if (!quiet) std::fprintf(stderr, "mipsmon: console validated against the reference transcript\n");
    } else {
      check = "console differs from the reference";
      // A mismatch turns success into status 7.
      status = mipsmon::kMismatch;
      std::fprintf(stderr, "mipsmon: the console differs from the reference transcript at line %zu, column %zu: %s\n",
                   v.line, v.column, v.detail.c_str());
    }
  }

  if (canvas) {
    if (const auto err = frame::write_png(png_path, *canvas)) {
      std::fprintf(stderr, "mipsmon: %s: %s\n", png_path.c_str(), err->c_str());
      // A PNG write failure turns success into 2 but leaves any other status.
      if (status == mipsmon::kSuccess) status = mipsmon::kBadImage;
    }
  }
  if (profile) print_profile(image, result);
  // Built after the checks, so the figures carry the final status, mismatch or write failure
  // included.
  const Figures figures{image_path, cpu.model->name, check, max_insns, status, wall, build};
  if (stats) print_stats(result.stats, figures);
  if (!json_path.empty()) {
    std::ofstream out(json_path);
    out << stats_json(result.stats, figures).dump(2) << '\n';
    // Checked after writing, so a failed write of the JSON is caught; it turns success into 2 but
    // leaves any other status.
    if (!out) {
      std::fprintf(stderr, "mipsmon: %s: cannot write the figures\n", json_path.c_str());
      if (status == mipsmon::kSuccess) status = mipsmon::kBadImage;
    }
  }
  return status;
}

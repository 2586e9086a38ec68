// mipsmon: runs a bare-metal kolu image on an emulated MIPS32 CPU.  The run
// reads as parse, load, run, judge, report; the exit status is decided once,
// by the verdict.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <variant>

#include "tools/mipsmon/board_choice.h"
#include "tools/mipsmon/machine/cpu_models.h"
#include "tools/common/elf_image.h"
#include "tools/mipsmon/instruments/frame_capture.h"
#include "tools/common/input_file.h"
#include "tools/mipsmon/machine/machine.h"
#include "tools/mipsmon/machine_choice.h"
#include "tools/mipsmon/machine/memory_map.h"
#include "tools/mipsmon/options.h"
#include "contract/machine_contract.h"
#include "tools/mipsmon/progress_bar.h"
#include "tools/mipsmon/report.h"
#include "tools/mipsmon/machine/streams.h"
#include "tools/common/transcript.h"
#include "tools/mipsmon/verdict.h"

namespace mipsmon {
namespace {

// Drawing calls of the built-in run: one FILL per 3 x 3 block of the
// 256 x 256 image.
constexpr uint64_t kKoluProgressBytes = 86 * 86;
constexpr size_t kProfileTop = 20;
// A transcript is a few kilobytes.
constexpr size_t kMaxReferenceFile = 16u << 20;

// What the run needs from the files named on the command line.
struct Inputs {
  ElfImage image;
  std::optional<BuildInfo> build;  // present: the benchmark
  std::string reference;           // from --reference
  bool unchecked = false;          // refused: the checks cannot run
};

std::optional<Inputs> load(const Settings& s, const MachineOptions& machine) {
  Inputs in;
  if (!s.reference.empty()) {
    FileContents ref = read_bounded(s.reference, kMaxReferenceFile);
    if (!ref.bytes) {
      std::fprintf(stderr, "mipsmon: %s: cannot read the reference transcript: %s\n", s.reference.c_str(),
                   ref.error.c_str());
      return std::nullopt;
    }
    in.reference = std::move(*ref.bytes);
  }
  FileContents file = read_bounded(s.image, kMaxImageFile);
  if (!file.bytes) {
    std::fprintf(stderr, "mipsmon: %s: cannot read the file: %s\n", s.image.c_str(), file.error.c_str());
    return std::nullopt;
  }
  try {
    in.image = parse_elf(*file.bytes);
  } catch (const ElfError& e) {
    std::fprintf(stderr, "mipsmon: %s: %s\n", s.image.c_str(), e.what());
    return std::nullopt;
  }
  // An image the machine cannot hold is refused before any check.
  if (const auto why = why_image_unfit(in.image, machine)) {
    std::fprintf(stderr, "mipsmon: %s: %s\n", s.image.c_str(), why->c_str());
    return std::nullopt;
  }
  in.build = build_info(in.image);
  // Without --no-check a run is checked: against --reference, or against
  // the built-in reference, which needs the image's benchmark symbols.
  if (!s.no_check && s.reference.empty()) {
    if (const auto why = why_unchecked(in.image, reference_signature())) {
      std::fprintf(stderr, "mipsmon: %s: %s: the run cannot be checked (--no-check runs it unchecked)\n",
                   s.image.c_str(), why->c_str());
      in.unchecked = true;
      return in;
    }
  }
  if (!s.png.empty() && !has_draw_calls(in.image)) {
    std::fprintf(stderr, "mipsmon: %s: no " KOLU_SYM_FILL " and " KOLU_SYM_PSET
                 " in the symbol table: cannot observe the drawing calls\n", s.image.c_str());
    return std::nullopt;
  }
  return in;
}

struct Run {
  RunResult result;
  std::optional<Verdict> console;
  std::vector<std::string> output_errors;
  double wall = 0;
};

// The console check: against --reference (any image), else the built-in
// transcript for the benchmark (an image with build info), else none.
void choose_check(const Settings& s, const Inputs& in, Streams& streams) {
  if (s.no_check) return;
  if (!s.reference.empty()) return streams.expect(in.reference);
  if (in.build) streams.expect(builtin_reference());
}

Run run(const Settings& s, const CpuModel& cpu, const std::optional<BoardProfile>& board, uint64_t max_insns,
        const Inputs& in, Outputs& out, Streams& streams) {
  std::optional<ProgressBar> bar;
  if (!s.quiet && isatty(STDERR_FILENO) && s.trace != "/dev/stderr")
    bar.emplace(s.expect_progress.value_or(in.build ? kKoluProgressBytes : 0));
  MachineOptions mo;
  mo.cpu = cpu;
  mo.max_insns = max_insns;
  mo.fixed_vectors = s.fixed_vectors;
  mo.no_exceptions = s.no_exceptions;
  mo.trace = out.trace.get();
  mo.trace_name = s.trace;
  mo.trace_assembly = s.trace_assembly;
  mo.frame = out.png.is_open();
  mo.profile = s.profile;
  mo.inject = s.inject;
  mo.board = board;
  std::optional<WriteTrace> writes;
  if (out.write_trace.is_open()) {
    writes.emplace(out.write_trace.get(), s.write_trace, s.write_trace_format, s.write_trace_window);
    mo.commits = &*writes;
  }
  if (bar) {
    mo.on_progress = [&bar](uint64_t bytes) { bar->update(bytes); };
    streams.before_output = [&bar] { bar->erase(); };
  }
  Run r;
  const auto start = std::chrono::steady_clock::now();
  Machine machine(in.image, mo, streams);
  if (out.trace.is_open() && !machine.trace_shows_fpu())
    std::fprintf(stderr, "mipsmon: the trace leaves out the FPU registers: their place in the emulator is unknown\n");
  r.result = machine.run();
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (bar) bar->erase();
  r.console = streams.finish();
  if (streams.write_error()) r.output_errors.push_back(*streams.write_error());
  if (const auto err = machine.finish_trace()) r.output_errors.push_back(*err);
  if (writes && !writes->failure().empty()) r.output_errors.push_back(writes->failure());
  if (const frame::Canvas* canvas = machine.canvas()) {
    // One line, whichever of the two went wrong (or both).
    const auto why = machine.canvas_incomplete();
    const auto err = frame::write_png(out.png.get(), *canvas);
    if (why || err)
      r.output_errors.push_back(s.png + ": " + (why ? *why : "") + (why && err ? "; and " : "") +
                                (err ? "cannot write the frame: " + *err : ""));
  }
  if (s.profile) machine.print_profile(stderr, kProfileTop);
  return r;
}

void close_output(OutputFile& file, const char* what, Run& r) {
  const auto err = file.close();
  if (!err) return;
  // A file whose fault was said before is not said again.
  const std::string head = file.path() + ": ";
  if (std::none_of(r.output_errors.begin(), r.output_errors.end(),
                   [&](const std::string& e) { return e.rfind(head, 0) == 0; }))
    r.output_errors.push_back(head + "cannot write " + what + ": " + *err);
}

int mipsmon_main(int argc, char** argv) {
  const auto parsed = parse_command_line(argc, argv);
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Settings& s = std::get<Settings>(parsed);
  const MachineChoice choice = choose_machine({s.cpu, s.board, s.no_exceptions, s.fixed_vectors, s.max_insns});
  if (!choice.options) {
    std::fprintf(stderr, "mipsmon: %s\n", choice.reason.c_str());
    return kBadImage;
  }
  const MachineOptions& machine = *choice.options;
  const std::optional<BoardProfile>& board = machine.board;
  const uint64_t max_insns = machine.max_insns;
  const std::optional<Inputs> in = load(s, machine);
  if (!in) return kBadImage;
  if (in->unchecked) return kUnchecked;
  Outputs out;
  if (const auto err = open_outputs(s, out)) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return kBadImage;
  }
  Streams streams(stdout, stderr);
  choose_check(s, *in, streams);
  Run r;
  try {
    r = run(s, machine.cpu, board, max_insns, *in, out, streams);
  } catch (const ElfError& e) {
    std::fprintf(stderr, "mipsmon: %s: %s\n", s.image.c_str(), e.what());
    return kBadImage;
  }
  close_output(out.trace, "the trace", r);
  close_output(out.write_trace, "the write trace", r);
  close_output(out.png, "the frame", r);
  RunSummary f;
  f.image = s.image;
  f.cpu = machine.cpu.name;
  f.board_path = !machine.cpu.fpu && !board;
  if (board) f.board = board->name;
  f.max_insns = max_insns;
  f.wall = r.wall;
  f.build = in->build;
  if (in->build && !s.no_check && !why_unchecked(in->image, reference_signature()))
    f.signature_expected = reference_signature();
  f.console = !r.console           ? "not checked"
              : r.console->ok      ? "matches the reference"
                                   : "differs at line " + std::to_string(r.console->line) + ", column " +
                                         std::to_string(r.console->column);
  f.inject = s.inject;
  f.injection = r.result.injection;
  Judgement j = judge({&r.result, r.console, f.signature_expected, r.output_errors});
  f.status = j.status;
  f.check = j.check;
  if (out.json.is_open()) {
    // The figures go out last, with the verdict; if they cannot, that
    // failure changes the status too.
    std::fputs(stats_json(r.result.stats, f).c_str(), out.json.get());
    close_output(out.json, "the figures", r);
    j = judge({&r.result, r.console, f.signature_expected, r.output_errors});
    f.status = j.status;
  }
  streams.start_message_line();
  for (const std::string& line : j.lines) std::fprintf(stderr, "mipsmon: %s\n", line.c_str());
  if (!s.quiet)
    for (const std::string& line : j.notes) std::fprintf(stderr, "mipsmon: %s\n", line.c_str());
  if (s.stats) print_stats(stderr, r.result.stats, f);
  return j.status;
}

}  // namespace
}  // namespace mipsmon

int main(int argc, char** argv) {
  // A closed pipe on standard output is a write error to report, not a
  // signal that kills the run without a word.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    return mipsmon::mipsmon_main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mipsmon: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "mipsmon: an unexpected error\n");
  }
  return mipsmon::kEmulatorError;
}

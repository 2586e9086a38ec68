/*
 * Builds a run's report from its Stats and RunSummary: a --stats listing, a JSON object, and the
 * one result line that both carry, since print_stats and stats_json each call result_line. It also
 * reads the image's build information from its constant data and classifies its code as "fpu",
 * "mips1" or "int", which decides how the CPU is described. why_unchecked decides before the run
 * whether the console and signature check can happen, returning the first reason it cannot.
 * timed_interval feeds the result line and both reports.
 */
#include "tools/mipsmon/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "tools/common/image_name.h"
#include "tools/common/mips1_rules.h"
#include "tools/mipsmon/machine/machine_core.h"
#include "contract/machine_contract.h"
#include "contract/mips_isa.h"
#include "tools/mipsmon/status.h"

namespace mipsmon {

// Example: reads after 1000 and 9000 instructions giving Count 50 and 450 yield 8000 instructions
// and Count 400; the Count difference is taken in unsigned 32-bit arithmetic, so it wraps rather
// than going negative.
std::optional<Interval> timed_interval(const Stats& s) {
  if (s.counter_reads < 2) return std::nullopt;
  return Interval{s.last_read.insns - s.first_read.insns, s.last_read.count - s.first_read.count};
}
namespace {

// "int" and "mips1" images do their doubles in software whatever the path; any other image on the
// board path had its FPU emulated; the board name, when given, is appended either way.
std::string cpu_text(const RunSummary& f) {
  const std::string board = f.board.empty() ? "" : " on board " + f.board;
  if (f.build && (f.build->image == "int" || f.build->image == "mips1")) return f.cpu + " (software doubles)" + board;
  return f.cpu + (f.board_path ? " (FPU emulated)" : "") + board;
}

// width is in bits, so width / 4 is the digit count: 32 gives "0x%08llx"; the buffer holds "0x",
// 16 digits and the NUL.
std::string hex64(uint64_t v, int width) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%0*llx", width / 4, static_cast<unsigned long long>(v));
  return buf;
}

// What --inject did, in one line.
std::string injection_text(const RunSummary& f) {
  // Three outcomes: instruction n was never reached, it was reached but writes no reachable
  // register, or a bit was flipped, with before and after padded to the destination's width.
  const InjectionReport& r = *f.injection;
  const std::string n = std::to_string(f.inject->n);
  if (!r.reached) return "none: the run ended before instruction " + n;
  const std::string at = "instruction " + n + " at pc " + hex(r.pc) + " (word " + hex(r.word) + ")";
  if (!r.flipped) return "none: " + at + " writes no register the machine can reach";
  const int w = r.dest.width();
  return "bit " + std::to_string(r.bit) + " of " + r.dest.name() + ", " + hex64(r.before, w) + " -> " +
         hex64(r.after, w) + ", after " + at;
}

nlohmann::json injection_json(const RunSummary& f) {
  const InjectionReport& r = *f.injection;
  // bit_asked is the requested bit; the flipped bit is added below only when a flip happened.
  nlohmann::json j = {{"instruction", f.inject->n}, {"bit_asked", f.inject->bit}, {"reached", r.reached},
                      {"flipped", r.flipped}};
  // Location and destination keys appear only when the instruction was reached, the flip's values
  // only when a bit was flipped.
  if (r.reached) {
    j["pc"] = hex(r.pc);
    j["word"] = hex(r.word);
    j["destination"] = r.dest.name();
    j["kind"] = r.dest.kind == Destination::gpr     ? "integer"
                : r.dest.kind == Destination::hilo  ? "hi-lo"
                : r.dest.kind == Destination::fpr32 ? "fpu-32"
                : r.dest.kind == Destination::fpr64 ? "fpu-64"
                : r.dest.kind == Destination::fcc   ? "fpu-condition"
                                                    : "none";
    j["width"] = r.dest.width();
  }
  if (r.flipped) {
    j["bit"] = r.bit;
    j["before"] = hex64(r.before, r.dest.width());
    j["after"] = hex64(r.after, r.dest.width());
  }
  return j;
}

}  // namespace

// Checks run in a fixed order and the first failure is the reason: symbol table, build info,
// claimed versus actual image kind, the signature word, then the expected signature.
std::optional<std::string> why_unchecked(const ElfImage& image, uint32_t reference) {
  if (image.symbols.empty()) return "the image has no symbol table (stripped?)";
  const auto build = build_info(image);
  if (!build) return "no " KOLU_SYM_BUILD_INFO " in the image's constants";
  // The claimed kind is cut to 40 characters so a long value cannot flood the message.
  if (!build->image_claimed.empty() && build->image_claimed != build->image)
    return KOLU_SYM_BUILD_INFO " says image=" + build->image_claimed.substr(0, 40) + ", but the image's code holds " +
           (build->image == "fpu" ? "FPU instructions" : "no FPU instruction") + " (an image=" + build->image + " image)";
  if (!image.data_word(KOLU_SYM_SIGNATURE)) {
    const Symbol* s = image.find_symbol(KOLU_SYM_SIGNATURE);
    if (s == nullptr) return "no symbol " KOLU_SYM_SIGNATURE;
    return KOLU_SYM_SIGNATURE " at " + hex(s->value) + " (" + std::to_string(s->size) + " bytes" +
           (s->function ? ", a function" : "") + ") is not a 32-bit word of writable data";
  }
  const Symbol* e = image.find_symbol(KOLU_SYM_SIGNATURE_EXPECTED);
  // The expected signature must be a 4-byte initialised data symbol, not a function; its bytes are
  // read in the image's byte order before comparing.
  const auto bytes =
      e == nullptr || e->function || e->size != 4 || !e->initialised_data ? std::nullopt : image.initial_bytes(e->value, 4);
  if (!bytes) return "no 32-bit " KOLU_SYM_SIGNATURE_EXPECTED " in the image's constants";
  const uint32_t built_in = load_word(bytes->data(), image.order);
  if (built_in != reference)
    return KOLU_SYM_SIGNATURE_EXPECTED " " + hex(built_in) + " differs from mipsmon's reference " + hex(reference);
  return std::nullopt;
}

// What the code says the image is: "fpu" with any FPU instruction, else
// "mips1" when every instruction is MIPS I (the board images), else "int".
std::string image_kind(const ElfImage& image) {
  // Any COP1 word returns "fpu" at once, even after a range already found not to be MIPS I; once
  // mips1 is false the inner loop stops and later ranges skip decoding.
  bool mips1 = true;
  for (const CodeRange& c : image.code) {
    if (std::any_of(c.words.begin(), c.words.end(), [](uint32_t w) { return kolu::isa::is_cop1(w); })) return "fpu";
    for (size_t i = 0; i < c.words.size() && mips1; ++i)
      mips1 = mips1::decode(c.words[i], c.vaddr + static_cast<uint32_t>(4 * i), true).allowed;
  }
  return mips1 ? "mips1" : "int";
}

// Build information is text of a few hundred bytes.
constexpr uint32_t kMaxBuildInfo = 64u << 10;

std::optional<BuildInfo> build_info(const ElfImage& image) {
  const Symbol* s = image.find_symbol(KOLU_SYM_BUILD_INFO);
  // Function symbols, empty symbols and those over 64 KiB are rejected before any bytes are read.
  if (s == nullptr || s->function || s->size == 0 || s->size > kMaxBuildInfo) return std::nullopt;
  // A string the build wrote: in the constants, its NUL within the symbol.
  const auto bytes = image.constant_bytes(s->value, s->size);
  if (!bytes) return std::nullopt;
  const std::string all(bytes->begin(), bytes->end());
  const size_t nul = all.find('\0');
  // The string must end within the symbol; without a NUL the bytes are not taken as build
  // information.
  if (nul == std::string::npos) return std::nullopt;
  const std::string text = all.substr(0, nul);
  BuildInfo info;
  std::istringstream in(text);
  // Lines split at the first '='; lines without one and unknown keys are ignored, and a repeated
  // key keeps its last value.
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "version") info.version = value;
    if (key == "compiler") info.compiler = value;
    if (key == "flags") info.flags = value;
    if (key == "image") info.image_claimed = value;
  }
  // Without them the result line would name no build.
  if (info.version.empty()) return std::nullopt;
  // The kind always comes from the code; image_claimed stays as written, for why_unchecked to
  // compare.
  info.image = image_kind(image);
  return info;
}

// One line that says what was run, on what, and what it measured.
std::string result_line(const Stats& s, const RunSummary& f) {
  // Shape: "NAME : Count 400 / 8000 instructions / COMPILER FLAGS / CPU ... / validated", with the
  // compiler part only when build info exists.
  std::string line = f.build ? image_name(f.build->version, f.build->image) : std::string("kolu (no build info)");
  if (const auto t = timed_interval(s)) {
    line += " : Count " + std::to_string(t->count) + " / " + std::to_string(t->insns) + " instructions";
  } else {
    line += " : no timed interval";
  }
  if (f.build) line += " / " + f.build->compiler + " " + f.build->flags;
  line += " / CPU " + cpu_text(f) + " / " + f.check;
  return line;
}

void print_stats(std::FILE* out, const Stats& s, const RunSummary& f) {
  std::fprintf(out, "mipsmon: instructions executed: %llu\n", static_cast<unsigned long long>(s.insns));
  if (const auto t = timed_interval(s)) {
    std::fprintf(out, "mipsmon: timed interval: %llu instructions, Count %lu (%llu counter reads)\n",
                 static_cast<unsigned long long>(t->insns), static_cast<unsigned long>(t->count),
                 static_cast<unsigned long long>(s.counter_reads));
  } else {
    std::fprintf(out, "mipsmon: timed interval: none (%llu counter reads)\n",
                 static_cast<unsigned long long>(s.counter_reads));
  }
  std::fprintf(out, "mipsmon: progress bytes: %llu\n", static_cast<unsigned long long>(s.progress_bytes));
  std::fprintf(out, "mipsmon: console bytes: %llu, error stream bytes: %llu\n",
               static_cast<unsigned long long>(s.console_bytes), static_cast<unsigned long long>(s.error_bytes));
  // Exceptions and the emulated-FPU count are shown only for the board path, the count only when
  // known.
  if (f.board_path) {
    std::fprintf(out, "mipsmon: board path: %llu exceptions through the image's vectors",
                 static_cast<unsigned long long>(s.exceptions));
    if (s.fpu_emulated) std::fprintf(out, ", %llu FPU instructions emulated", static_cast<unsigned long long>(*s.fpu_emulated));
    std::fputc('\n', out);
  }
  // RAM is reported only when both the image size and the stack mark were read; used is their sum.
  if (s.image_bytes && s.stack_high_water)
    std::fprintf(out, "mipsmon: RAM used: %lu bytes (image, arena included, %lu; stack high-water mark %lu)\n",
                 static_cast<unsigned long>(*s.image_bytes + *s.stack_high_water),
                 static_cast<unsigned long>(*s.image_bytes), static_cast<unsigned long>(*s.stack_high_water));
  // The signature line appears when either value is known, printing "none" for the missing one.
  if (s.signature || f.signature_expected)
    std::fprintf(out, "mipsmon: result signature: %s, expected %s\n", s.signature ? hex(*s.signature).c_str() : "none",
                 f.signature_expected ? hex(*f.signature_expected).c_str() : "none");
  if (f.injection) std::fprintf(out, "mipsmon: injected fault: %s\n", injection_text(f).c_str());
  // The rate is in millions per second, 0 when no wall time was measured, so there is no division
  // by zero.
  std::fprintf(out, "mipsmon: wall time: %.3f s, %.1f million emulated instructions per second\n", f.wall,
               f.wall > 0 ? static_cast<double>(s.insns) / f.wall / 1e6 : 0.0);
  // A limit of 0 means none.
  if (f.max_insns != 0) {
    std::fprintf(out, "mipsmon: instruction limit: %llu\n", static_cast<unsigned long long>(f.max_insns));
  } else {
    std::fprintf(out, "mipsmon: instruction limit: none\n");
  }
  std::fprintf(out, "mipsmon: exit status: %d (%s)\n", f.status, status_text(f.status));
  std::fprintf(out, "mipsmon: result: %s\n", result_line(s, f).c_str());
}

std::string stats_json(const Stats& s, const RunSummary& f) {
  // Values that may be unknown are written as JSON null rather than omitted, except ram,
  // exceptions and injection, whose keys appear only when they apply.
  nlohmann::json j;
  j["image"] = f.image;
  j["cpu"] = f.cpu;
  j["board"] = f.board.empty() ? nlohmann::json(nullptr) : nlohmann::json(f.board);
  j["fpu_emulated"] = f.board_path;
  j["instructions"] = s.insns;
  if (const auto t = timed_interval(s)) {
    j["timed_interval"] = {{"instructions", t->insns}, {"count", t->count}, {"counter_reads", s.counter_reads}};
  } else {
    j["timed_interval"] = nullptr;
  }
  j["progress_bytes"] = s.progress_bytes;
  j["console_bytes"] = s.console_bytes;
  j["error_stream_bytes"] = s.error_bytes;
  if (f.board_path) {
    j["exceptions"] = s.exceptions;
    j["fpu_instructions_emulated"] = s.fpu_emulated ? nlohmann::json(*s.fpu_emulated) : nlohmann::json(nullptr);
  }
  if (s.image_bytes && s.stack_high_water)
    j["ram"] = {{"image_bytes", *s.image_bytes}, {"stack_high_water", *s.stack_high_water},
                {"used", *s.image_bytes + *s.stack_high_water}};
  j["signature"] = s.signature ? nlohmann::json(hex(*s.signature)) : nlohmann::json(nullptr);
  j["signature_expected"] = f.signature_expected ? nlohmann::json(hex(*f.signature_expected)) : nlohmann::json(nullptr);
  j["console"] = f.console;
  if (f.injection) j["injection"] = injection_json(f);
  j["wall_seconds"] = f.wall;
  j["instructions_per_second"] = f.wall > 0 ? static_cast<double>(s.insns) / f.wall : 0.0;
  j["instruction_limit"] = f.max_insns != 0 ? nlohmann::json(f.max_insns) : nlohmann::json(nullptr);
  j["exit_status"] = f.status;
  j["exit_reason"] = status_text(f.status);
  j["check"] = f.check;
  if (f.build) {
    j["build"] = {{"version", f.build->version}, {"compiler", f.build->compiler}, {"flags", f.build->flags},
                  {"image", f.build->image}};
  } else {
    j["build"] = nullptr;
  }
  j["result"] = result_line(s, f);
  // Two-space indent; invalid UTF-8 is replaced instead of throwing; a trailing newline ends the
  // file.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace mipsmon

// tracediff: where two instruction traces of one image part, e.g. a CPU
// under test against mipsmon --trace.  See docs/porting.md, "Lock-step
// comparison with mipsmon".
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/elf_image.h"
#include "tools/tracediff/image_index.h"
#include "tools/common/input_file.h"
#include "tools/tracediff/trace_compare.h"
#include "tools/tracediff/trace_reader.h"

namespace mipsmon {
namespace {

// The ceiling for --context; Comparison keeps context + 1 lines per trace, so this also bounds
// that memory.
constexpr size_t kMaxContext = 1000;  // instructions shown before a divergence
// Where exceptions go: EBase's 4 KiB block from the image's vectors, or
// kseg0's first 4 KiB for a core that ignores EBase.
constexpr uint32_t kVectorBlockBytes = 0x1000;
constexpr uint32_t kFixedVectors = 0x80000000;

const char* const kDescription =
    "Compares two instruction traces of IMAGE and reports where they part.  A trace is mipsmon's --trace\n"
    "format (<pc> <word> <reg>=<value>...) or one pc a line (<pc> or <pc> <word>), told apart per file;\n"
    "'-' reads standard input.  Both are read from the first instruction at the sync point on, without\n"
    "the image's board monitor (from entering an exception vector, kolu_board_entry or\n"
    "kolu_board_exception up to its eret); --inside-board-monitor compares those too.\n"
    "Exit status: 0 the traces agree (up to the end of the shorter, unless --same-length), 1 they\n"
    "diverge, 2 unusable command line, image or trace, 3 a trace never reaches the sync point.";

struct Options {
  // sync defaults to "main", so without --sync or --no-sync both traces start at their first
  // instruction at main; an empty until means no stop point.
  std::string image, first, second, sync = "main", until, fields = "all";
  std::vector<std::string> handlers, skips;
  // no_board is set by --inside-board-monitor and makes resolve skip the vectors' entry code
  // instead of treating the board monitor as a handler.
  bool no_sync = false, no_board = false;
  CompareSettings compare;
};

// A whole number without a sign: CLI11 alone would take -1 as 2^64 - 1.
std::string whole_number(const std::string& t) {
  // Nineteen digits always fit in 64 bits, so the conversion that follows cannot overflow; an
  // empty return tells CLI11 the value is accepted.
  if (t.empty() || t.size() > 19 || t.find_first_not_of("0123456789") != std::string::npos)
    return "expected a whole number, got '" + t + "'";
  return "";
}

void add_options(CLI::App& app, Options& o) {
  app.add_option("IMAGE", o.image, "the ELF image both traces ran")->required();
  app.add_option("FIRST", o.first, "the first trace")->required();
  app.add_option("SECOND", o.second, "the second trace")->required();
  app.add_option("--sync", o.sync, "start each trace at its first instruction here: a symbol or 0xADDR")
      ->type_name("WHERE")
      ->capture_default_str();
  app.add_flag("--no-sync", o.no_sync, "compare from the first line of each trace");
  app.add_option("--until", o.until, "stop, agreeing, at the first instruction here that both traces reach (same forms)")
      ->type_name("WHERE");
  app.add_option("--handler", o.handlers,
                 "also a handler: entering SYMBOL, 0xADDR, 0xADDR-0xEND or 0xADDR+0xSIZE leaves out "
                 "everything up to the eret (repeatable)")
      ->type_name("WHERE");
  app.add_flag("--inside-board-monitor,--no-board-handler", o.no_board,
               "compare inside the board monitor too: its handler's instructions, from kolu_board_entry to the "
               "eret, are compared like the rest, the vectors' entry code left out (trace both sides on the board "
               "path, e.g. mipsmon --cpu 24Kc)");
  app.add_option("--skip", o.skips, "leave out every instruction in this range (same forms; repeatable)")
      ->type_name("WHERE");
  app.add_option("--context", o.compare.context, "agreeing instructions shown before a divergence")
      ->type_name("N")
      ->check(CLI::Range(size_t{0}, kMaxContext))
      ->capture_default_str();
  app.add_option("--count", o.compare.count, "compare at most N instructions from the sync point (0: all)")
      ->type_name("N")
      ->check(whole_number)
      ->capture_default_str();
  app.add_flag("--same-length", o.compare.same_length, "a trace that ends before the other diverges there");
  app.add_option("--compare", o.fields, "what must agree: pc, word (and pc) or all (also the registers written)")
      ->type_name("WHAT")
      ->check(CLI::IsMember({"pc", "word", "all"}))
      ->capture_default_str();
}

// The board monitor's ways in, those the image has.
std::vector<AddressRange> board_handlers(const ImageIndex& index) {
  std::vector<AddressRange> ranges;
  // The whole 4 KiB block from __kolu_vectors is a handler, whatever the symbol's size, so
  // entering any vector there leaves out everything up to its eret.
  if (const Symbol* v = index.symbol("__kolu_vectors"))
    ranges.push_back({v->value, v->value + kVectorBlockBytes, "__kolu_vectors"});
  // Added whether or not the image puts code there, for a core that ignores EBase.
  ranges.push_back({kFixedVectors, kFixedVectors + kVectorBlockBytes, "fixed vectors"});
  std::string unused;
  for (const char* name : {"kolu_board_entry", "kolu_board_exception"})
    if (index.symbol(name) != nullptr) ranges.push_back(*index.resolve(name, unused));
  return ranges;
}

// The vectors' entry code, at EBase (__kolu_vectors) and its copies at the
// fixed vectors: where a core enters the monitor is its own (with EBase or
// without), so inside the monitor these are left out one by one, and the
// monitor is compared from kolu_board_entry on.
std::vector<AddressRange> vector_entries(const ImageIndex& index) {
  std::vector<AddressRange> ranges;
  if (const Symbol* v = index.symbol("__kolu_vectors"))
    ranges.push_back({v->value, v->value + std::max<uint32_t>(v->size, 4), "__kolu_vectors"});
  ranges.push_back({kFixedVectors, kFixedVectors + kVectorBlockBytes, "fixed vectors"});
  return ranges;
}

// The settings the options give, or the reason they cannot be used.
std::optional<std::string> resolve(Options& o, const ImageIndex& index) {
  std::string error;
  auto add = [&](const std::vector<std::string>& specs, std::vector<AddressRange>& to) {
    for (const std::string& spec : specs) {
      const auto range = index.resolve(spec, error);
      if (!range) return false;
      to.push_back(*range);
    }
    return true;
  };
  // The two defaults exclude each other: normally the whole monitor is left out as handlers, and
  // with --inside-board-monitor only the entry code is skipped. The user's ranges are appended to
  // whichever applies.
  if (!o.no_board) o.compare.handlers = board_handlers(index);
  if (o.no_board) o.compare.skips = vector_entries(index);
  // The first unusable spec stops resolution, its reason left in error by ImageIndex::resolve.
  if (!add(o.handlers, o.compare.handlers) || !add(o.skips, o.compare.skips)) return error;
  // A point in a handler or a skipped range would never be seen.
  auto point = [&](const char* option, const std::string& spec, std::optional<AddressRange>& to) {
    to = index.resolve(spec, error);
    if (!to) {
      error = std::string(option) + " " + error;
      return false;
    }
    for (const auto* ranges : {&o.compare.handlers, &o.compare.skips})
      for (const AddressRange& r : *ranges)
        if (r.contains(to->begin)) {
          const char* what = ranges == &o.compare.handlers ? " lies in the handler " : " lies in the skipped range ";
          error = std::string(option) + " " + spec + what + r.name;
          return false;
        }
    return true;
  };
  if (!o.no_sync && !point("--sync", o.sync, o.compare.sync)) return error;
  if (!o.until.empty() && !point("--until", o.until, o.compare.until)) return error;
  // CLI::IsMember has already limited fields to pc, word or all, so any other text cannot reach
  // here.
  o.compare.fields = o.fields == "pc" ? TraceFields::pc : o.fields == "word" ? TraceFields::word : TraceFields::all;
  return std::nullopt;
}

// Every failure of the command line, image, option resolution or trace ends with exit status 2.
int fail(const std::string& message) {
  std::fprintf(stderr, "tracediff: %s\n", message.c_str());
  return kTraceBadInput;
}

int run(Options& o) {
  // Two readers on one standard input would take its lines from each other.
  if (o.first == "-" && o.second == "-") return fail("only one trace can be standard input");
  const FileContents file = read_bounded(o.image, kMaxImageFile);
  if (!file.bytes) return fail(o.image + ": " + file.error);
  const ElfImage image = parse_elf(*file.bytes);
  // index keeps a reference to image, which lives until run returns.
  const ImageIndex index(image);
  if (const auto error = resolve(o, index)) return fail(*error);
  // Each constructor opens its trace and reads up to kLookahead lines ahead to tell its kind; a
  // TraceError thrown here is caught in main.
  TraceReader first(o.first), second(o.second);
  const int status = compare_traces(first, second, index, o.compare, stdout);
  // A report that could not be fully written turns any verdict into exit status 2.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return fail("cannot write the report");
  return status;
}

}  // namespace
}  // namespace mipsmon

int main(int argc, char** argv) {
  using namespace mipsmon;
  CLI::App app{kDescription, "tracediff"};
  Options options;
  add_options(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 signals --help by a ParseError with exit code 0, and app.exit prints the help for it.
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    std::fprintf(stderr, "tracediff: %s (--help lists the options)\n", e.what());
    return kTraceBadInput;
  }
  try {
    return run(options);
  } catch (const ElfError& e) {
    return fail(options.image + ": " + e.what());
  } catch (const TraceError& e) {
    return fail(e.what());
  }
}

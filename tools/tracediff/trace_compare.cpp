/*
 * Compares two instruction traces in lock step. Each TraceReader is wrapped in a FilteredTrace
 * that drops handler runs and skipped ranges and seeks the sync point. Comparison then pulls one
 * line from each per step into two rings of context + 1 slots and checks each pair on pc, then
 * word, then registers, as far as the settings and both traces' kinds allow. A difference, the end
 * of a trace, the stop point or the count limit ends the run. Report then writes a verdict line,
 * the context rows and each trace's counts, and a TraceDiffStatus is returned.
 */
#include "tools/tracediff/trace_compare.h"

#include <algorithm>
#include <cinttypes>

#include "tools/common/disasm.h"

namespace mipsmon {
namespace {

// A handler run ends at the first instruction with this word, whether the word comes from the
// trace or from the image.
constexpr uint32_t kEret = 0x42000018;

bool inside(const std::vector<AddressRange>& ranges, uint32_t pc) {
  return std::any_of(ranges.begin(), ranges.end(), [pc](const AddressRange& r) { return r.contains(pc); });
}

std::string hex8(uint32_t v) {
  char text[12];
  std::snprintf(text, sizeof text, "%08" PRIx32, v);
  return text;
}

// A named point and its address: "main (0x80100120)", with `note` inside
// the parentheses after the address.
std::string where(const AddressRange& point, const std::string& note = "") {
  return point.name + " (0x" + hex8(point.begin) + note + ")";
}

// The instruction's word: the trace's own, else the image's.
std::optional<uint32_t> word_of(const TraceLine& line, const ImageIndex& index) {
  // A pc-only line falls back to the image, which gives nothing for a pc outside its code or not
  // word-aligned.
  return line.word ? line.word : index.word_at(line.pc);
}

// A trace as compared: handlers and skipped ranges left out.
class FilteredTrace {
 public:
  FilteredTrace(TraceReader& reader, const ImageIndex& index, const CompareSettings& s)
      : reader_(reader), index_(index), s_(s) {}

  bool next(TraceLine& line);
  // Reads up to the first instruction at the sync point (any first line
  // without one); false if none comes.
  bool seek(TraceLine& line);

  TraceReader& reader() const { return reader_; }
  // Printed by Report::counts; sync_line stays 0 until seek finds the sync point, which counts
  // shows as "not synced".
  uint64_t handler_insns = 0, handler_entries = 0, skipped = 0, sync_line = 0;

 private:
  TraceReader& reader_;
  const ImageIndex& index_;
  const CompareSettings& s_;
  // Kept between calls, so one handler run can span any number of lines until its eret.
  bool in_handler_ = false;
};

bool FilteredTrace::next(TraceLine& line) {
  while (reader_.next(line)) {
    // Only entering from outside counts as a new run; a pc in a handler range while already in a
    // run, such as a nested exception, stays in the same run.
    if (!in_handler_ && inside(s_.handlers, line.pc)) {
      in_handler_ = true;
      ++handler_entries;
    }
    if (in_handler_) {
      ++handler_insns;
      // After the eret comes the instruction where the interrupted code resumes.
      if (word_of(line, index_) == kEret) in_handler_ = false;
      continue;
    }
    // Skips are tested only outside handler runs, so a skipped pc inside a run is counted as a
    // handler instruction.
    if (inside(s_.skips, line.pc)) {
      ++skipped;
      continue;
    }
    return true;
  }
  return false;
}

bool FilteredTrace::seek(TraceLine& line) {
  while (next(line)) {
    // Lines in handlers and skipped ranges never reach here; with no sync set, the first kept line
    // is taken.
    if (!s_.sync || line.pc == s_.sync->begin) {
      sync_line = line.number;
      return true;
    }
  }
  return false;
}

// The registers two lines disagree on: "r8 00000001/00000002, r9 -/00000000".
std::string register_difference(const std::vector<RegValue>& a, const std::vector<RegValue>& b) {
  std::string text;
  auto add = [&text](uint8_t reg, const std::string& x, const std::string& y) {
    text += (text.empty() ? "" : ", ") + register_name(reg) + " " + x + "/" + y;
  };
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // Both lists are sorted by register number, so this is a merge, and a register written by one
    // side only shows "-" for the other. Example: a = {r8=1}, b = {r8=2, r9=0} gives "r8
    // 00000001/00000002, r9 -/00000000".
    if (j == b.size() || (i < a.size() && a[i].reg < b[j].reg)) {
      add(a[i].reg, hex8(a[i].value), "-");
      ++i;
    } else if (i == a.size() || b[j].reg < a[i].reg) {
      add(b[j].reg, "-", hex8(b[j].value));
      ++j;
    } else {
      if (a[i].value != b[j].value) add(a[i].reg, hex8(a[i].value), hex8(b[j].value));
      ++i;
      ++j;
    }
  }
  return text;
}

std::optional<std::string> difference(const TraceLine& a, const TraceLine& b, bool words, bool regs) {
  // Tested in this order, so only one reason is given, the pc's first; words and regs say whether
  // both traces carry those columns.
  if (a.pc != b.pc) return "the pc differs";
  if (words && a.word != b.word) return "the instruction word differs";
  if (regs && a.regs != b.regs)
    return "the registers written differ (first/second): " + register_difference(a.regs, b.regs);
  return std::nullopt;
}

// The report: a verdict line, rows of instructions, the counts of each trace.
class Report {
 public:
  Report(std::FILE* out, const ImageIndex& index, const CompareSettings& s) : out_(out), index_(index) {
    // A name that is already an address is not repeated with where().
    if (!s.sync) from_ = "the first line (instruction 1)";
    else if (s.sync->name.rfind("0x", 0) == 0) from_ = s.sync->name + " (instruction 1)";
    else from_ = where(*s.sync, " = instruction 1");
  }

  void line(const std::string& text) const { std::fprintf(out_, "tracediff: %s\n", text.c_str()); }

  void verdict(const std::string& text, uint64_t n, const std::string& what) const {
    line(text + " " + std::to_string(n) + " from " + from_ + (what.empty() ? "" : ": " + what));
  }

  // One instruction: its number, the line as read, what it is, where it is
  // (and the line's place in `file` when given).
  void row(const char* label, uint64_t n, const TraceLine& line, const TraceReader* file) const {
    const auto word = word_of(line, index_);
    const std::string text = word ? disassemble(*word, line.pc) : "?";
    const std::string place = file != nullptr ? "  (" + file->name() + ":" + std::to_string(line.number) + ")" : "";
    // Padding keeps the columns aligned; a longer line or disassembly widens its column rather
    // than being cut.
    std::fprintf(out_, "%-6s %10" PRIu64 "  %-34s  %-28s  %s%s\n", label, n, line.text.c_str(), text.c_str(),
                 index_.locate(line.pc).c_str(), place.c_str());
  }

  void counts(const char* label, const FilteredTrace& t) const {
    std::fprintf(out_,
                 "%s %s: %" PRIu64 " lines read, %s, %" PRIu64 " handler runs of %" PRIu64
                 " instructions left out, %" PRIu64 " instructions skipped\n",
                 label, t.reader().name().c_str(), t.reader().lines_read(),
                 t.sync_line != 0 ? ("synced at line " + std::to_string(t.sync_line)).c_str() : "not synced",
                 t.handler_entries, t.handler_insns, t.skipped);
  }

 private:
  std::FILE* out_;
  const ImageIndex& index_;
  std::string from_;
};

// Both traces from the sync point on, in a ring of context + 1 slots: the
// instruction being compared and the agreeing ones before it.
class Comparison {
 public:
  Comparison(TraceReader& first, TraceReader& second, const ImageIndex& index, const CompareSettings& s,
             std::FILE* out)
      : s_(s), a_(first, index, s), b_(second, index, s), report_(out, index, s), slots_(s.context + 1),
        ra_(slots_), rb_(slots_) {
    // Words are compared only when both traces carry them, and registers only when both list them;
    // --compare can narrow this but cannot widen it.
    words_ = s.fields != TraceFields::pc && first.kind() != TraceKind::pc_only && second.kind() != TraceKind::pc_only;
    regs_ = s.fields == TraceFields::all && first.kind() == TraceKind::registers &&
            second.kind() == TraceKind::registers;
    // Context rows come from the trace that shows more.
    context_from_second_ = second.kind() > first.kind();
  }

  int run();

 private:
  // Instruction n, from 1, lives in slot (n - 1) mod slots_. With context 5 there are 6 slots, and
  // instruction 7 takes slot 0 from instruction 1, so the ring holds n and the five before it.
  TraceLine& slot(std::vector<TraceLine>& ring, uint64_t n) { return ring[(n - 1) % slots_]; }
  void context(uint64_t n);
  int diverge(uint64_t n, const std::string& what, bool a_has, bool b_has);
  int agree(uint64_t compared, const std::string& how);
  int no_sync(bool a_synced, bool b_synced);

  const CompareSettings& s_;
  FilteredTrace a_, b_;
  Report report_;
  size_t slots_;
  std::vector<TraceLine> ra_, rb_;
  bool words_ = false, regs_ = false, context_from_second_ = false;
};

void Comparison::context(uint64_t n) {
  // Example: with context 5, n = 3 shows 1 and 2, and n = 10 shows 5 to 9, all still in the ring.
  const uint64_t from = n > s_.context ? n - s_.context : 1;
  for (uint64_t k = from; k < n; ++k)
    report_.row("", k, context_from_second_ ? slot(rb_, k) : slot(ra_, k), nullptr);
}

int Comparison::diverge(uint64_t n, const std::string& what, bool a_has, bool b_has) {
  report_.verdict("the traces diverge at instruction", n, what);
  context(n);
  // A side whose trace has ended at n gets no row.
  if (a_has) report_.row("first", n, slot(ra_, n), &a_.reader());
  if (b_has) report_.row("second", n, slot(rb_, n), &b_.reader());
  report_.counts("first ", a_);
  report_.counts("second", b_);
  return kTracesDiverge;
}

int Comparison::agree(uint64_t compared, const std::string& how) {
  report_.verdict("the traces agree up to instruction", compared, how);
  report_.counts("first ", a_);
  report_.counts("second", b_);
  return kTracesAgree;
}

int Comparison::no_sync(bool a_synced, bool b_synced) {
  const std::string which = !a_synced && !b_synced ? "neither trace reaches"
                            : !a_synced            ? a_.reader().name() + " never reaches"
                                                   : b_.reader().name() + " never reaches";
  report_.line(which + " the sync point " + where(*s_.sync));
  report_.counts("first ", a_);
  report_.counts("second", b_);
  return kTraceNoSync;
}

int Comparison::run() {
  // seek fills slot 1 of each ring, which is why the loop reads no new line at n = 1.
  const bool a_synced = a_.seek(slot(ra_, 1)), b_synced = b_.seek(slot(rb_, 1));
  if (!a_synced || !b_synced) return no_sync(a_synced, b_synced);
  for (uint64_t n = 1;; ++n) {
    const bool a_has = n == 1 || a_.next(slot(ra_, n));
    const bool b_has = n == 1 || b_.next(slot(rb_, n));
    // Both ending at step n means n - 1 instructions agreed.
    if (!a_has && !b_has) return agree(n - 1, "both traces end there");
    if (!a_has || !b_has) {
      const std::string how = std::string(a_has ? "the second" : "the first") + " trace ends there, the other goes on";
      // With same_length an uneven end is a divergence at n; otherwise the agreement up to n - 1
      // stands.
      return s_.same_length ? diverge(n, how, a_has, b_has) : agree(n - 1, how);
    }
    if (const auto what = difference(slot(ra_, n), slot(rb_, n), words_, regs_)) return diverge(n, *what, true, true);
    // Tested only after the pair agrees, so the pcs are equal and the first trace's pc suffices;
    // the stop instruction counts as compared.
    if (s_.until && slot(ra_, n).pc == s_.until->begin)
      return agree(n, "both reach the stop point " + where(*s_.until));
    // A count of 0 never matches, n starting at 1.
    if (s_.count != 0 && n == s_.count) return agree(n, "the limit of instructions to compare");
  }
}

}  // namespace

int compare_traces(TraceReader& first, TraceReader& second, const ImageIndex& index, const CompareSettings& settings,
                   std::FILE* out) {
  Comparison comparison(first, second, index, settings, out);
  return comparison.run();
}

}  // namespace mipsmon

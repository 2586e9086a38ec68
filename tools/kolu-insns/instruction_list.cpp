/*
 * Reads `objdump -d` text line by line into an InstructionList and renders it as a Markdown page.
 * Each mnemonic is counted by kind, by part of the image (benchmark, start-up, board monitor) and
 * by the function that holds it. read_disassembly files each instruction line under the last
 * function header seen, or "?" before the first one. kind_of, part_of, machine_op and the `$fcc`
 * pattern fill the counts, and markdown prints the per-path summary followed by one table per
 * Kind. multiply_adds serves the `--no-multiply-add` check.
 */
#include "tools/kolu-insns/instruction_list.h"

#include <algorithm>
#include <regex>
#include <sstream>
#include <vector>

#include "tools/common/elf_image.h"

namespace kit {
namespace {

// Longer lines are not objdump's (its longest name a few hundred bytes).
constexpr size_t kMaxLine = 4096;
// A note lists the functions that hold an instruction up to this many.
constexpr size_t kMaxPlaces = 4;

// Coprocessor 1 by name; the formatted ones (add.d, c.lt.s, cvt.d.w, ...)
// are told by their suffix.
const std::set<std::string> kFpuNames = {"lwc1", "ldc1", "swc1",  "sdc1",  "lwxc1", "ldxc1", "luxc1", "swxc1",
                                         "sdxc1", "suxc1", "mfc1", "mtc1", "mfhc1", "mthc1", "cfc1",  "ctc1",
                                         "bc1f", "bc1t", "bc1fl", "bc1tl", "movf", "movt", "prefx"};
// Integer instructions that release 2 added (mfhc1 and mthc1 are release 2
// too, but count as FPU: a core without an FPU never needs them).
const std::set<std::string> kRelease2Names = {"ext",  "ins", "seb",   "seh",     "wsbh",   "rotr",   "rotrv",
                                              "rdhwr", "di", "ei",    "synci",   "ehb",    "jalr.hb", "jr.hb",
                                              "rdpgpr", "wrpgpr"};
const std::set<std::string> kSystemNames = {"mfc0", "mtc0", "eret", "deret", "cache", "sync", "sdbbp", "break",
                                            "syscall", "teq", "tne", "tge", "tgeu", "tlt", "tltu", "teqi", "tnei",
                                            "tgei", "tgeiu", "tlti", "tltiu", "wait", "tlbp", "tlbr", "tlbwi", "tlbwr"};

// The symbols of the board monitor (board.S, board.cpp, the software FPU
// and the instruction decoder it uses).
const char* const kMonitorPrefixes[] = {"__kolu_vectors", "kolu_board_", "_ZN4kolu5board", "_ZN4kolu3fpu",
                                        "_ZN4kolu3isa"};

// The operations a machine on the monitor path performs itself: teq
// $zero,$zero (console), teq $zero,$zero,1 (error stream), break 0xffff0 and
// 0xfffff (end of run), as objdump writes them.
bool machine_op(const std::string& mnemonic, const std::string& operands) {
  // The match is exact against objdump's spelling, so any other trap code or operand form counts
  // as an ordinary instruction.
  if (mnemonic == "teq") return operands == "zero,zero" || operands == "zero,zero,0x1";
  // objdump splits break's 20-bit code into two 10-bit fields: 0x3ff<<10 | 0x3f0 = 0xffff0, and
  // 0x3ff<<10 | 0x3ff = 0xfffff.
  if (mnemonic == "break") return operands == "0x3ff,0x3f0" || operands == "0x3ff,0x3ff";
  return false;
}

// rfind from position 0 can only match at the start, so this is a prefix test that never scans the
// rest of the string.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// "kolu::trace(kolu::ray)" -> "kolu::trace": the parameter list at the end.
std::string without_parameters(std::string name) {
  if (name.empty() || name.back() != ')') return name;
  int depth = 0;
  // Scans back from the closing parenthesis, counting depth so that nested parentheses inside the
  // parameters are skipped. For "f(g(int))" the two ')' raise the depth to 2, and the '(' before
  // "int" lowers it to 1. The '(' after "f" brings it to 0, so the result is "f".
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == ')') ++depth;
    if (name[i] == '(' && --depth == 0) return name.substr(0, i);
  }
  // Unbalanced parentheses leave the name as it was.
  return name;
}

// The function a symbol names, without its parameters; a name that is not
// mangled stays whole, parentheses and all.
std::string function_of(const std::string& symbol) {
  std::string name = mipsmon::demangle(symbol);
  // An unchanged result from demangle is the only test for a symbol that is not mangled.
  return name == symbol ? name : without_parameters(name);
}

bool printable(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Tab is the one control byte accepted; bytes from 0x80 up pass, so UTF-8 text is printable
    // here.
    return u == '\t' || (u >= 0x20 && u != 0x7f);
  });
}

// Indexed by Kind, so the order must follow the enum: kFpu, kRelease2, kSystem, kInteger.
const char* const kKindTitle[] = {"Floating point (coprocessor 1)", "Release 2", "System: coprocessor 0, caches, traps",
                                  "MIPS32 release 1 integer"};

std::string note(const Mnemonic& m) {
  std::string text;
  if (m.high_cc != 0) text = std::to_string(m.high_cc) + " on `$fcc1`-`$fcc7`";
  // This assignment replaces the condition-code text, so a mnemonic with both counts shows only
  // the machine operations.
  if (m.machine_ops != 0)
    text = "machine operations (console, error stream, end of run): " + std::to_string(m.machine_ops);
  // Functions are named only when there are between 1 and kMaxPlaces of them. The map keeps them
  // in alphabetical order.
  if (!m.in.empty() && m.in.size() <= kMaxPlaces) {
    text += text.empty() ? "in " : "; in ";
    bool first = true;
    for (const auto& [f, n] : m.in) {
      text += (first ? "`" : ", `") + f + "`";
      first = false;
    }
  }
  return text;
}

// A zero count prints as an empty cell.
std::string cell(uint64_t n) { return n == 0 ? "" : std::to_string(n); }

void table(std::ostringstream& out, const InstructionList& list, Kind kind) {
  std::vector<std::pair<std::string, const Mnemonic*>> rows;
  uint64_t total = 0;
  for (const auto& [name, m] : list.mnemonics) {
    if (m.kind != kind) continue;
    rows.emplace_back(name, &m);
    total += m.total();
  }
  // stable_sort keeps the map's alphabetical order among equal totals, so each build writes the
  // same page for the same image.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second->total() > b.second->total(); });
  // The heading and the count are printed even for a kind with no mnemonic; the table itself is
  // printed only if there are rows.
  out << "\n## " << kKindTitle[kind] << "\n\n" << rows.size() << " mnemonics, " << total << " instructions.\n\n";
  if (rows.empty()) return;
  out << "| Instruction | Image | Benchmark | Start-up | Board monitor | Notes |\n|---|---:|---:|---:|---:|---|\n";
  for (const auto& [name, m] : rows)
    out << "| `" << name << "` | " << m->total() << " | " << cell(m->count[kBenchmark]) << " | "
        << cell(m->count[kStartup]) << " | " << cell(m->count[kMonitor]) << " | " << note(*m) << " |\n";
}

// With outside_monitor set, a mnemonic that only the board monitor uses is not counted.
size_t kinds(const InstructionList& list, Kind kind, bool outside_monitor) {
  size_t n = 0;
  for (const auto& [name, m] : list.mnemonics)
    if (m.kind == kind && (!outside_monitor || m.count[kBenchmark] + m.count[kStartup] != 0)) ++n;
  return n;
}

}  // namespace

bool is_multiply_add(const std::string& mnemonic) {
  // regex_match must cover the whole name. "nmadd.d" matches; the integer "madd" has no format
  // suffix and does not. The static regex is compiled once.
  static const std::regex names("n?m(add|sub)\\.(s|d|ps)");
  return std::regex_match(mnemonic, names);
}

std::string multiply_adds(const InstructionList& list) {
  std::string text;
  for (const auto& [name, m] : list.mnemonics) {
    if (!is_multiply_add(name)) continue;
    std::string where;
    // Unlike note, every function is listed here, without the kMaxPlaces limit.
    for (const auto& [function, n] : m.in) where += (where.empty() ? "" : ", ") + function;
    text += (text.empty() ? "" : ", ") + name + " " + std::to_string(m.total()) + " (in " + where + ")";
  }
  return text;
}

Kind kind_of(const std::string& mnemonic) {
  if (kFpuNames.count(mnemonic) != 0) return kFpu;
  if (kRelease2Names.count(mnemonic) != 0) return kRelease2;
  if (kSystemNames.count(mnemonic) != 0) return kSystem;
  // The name sets are checked first, so only names they miss fall to the suffix test. "c.lt.s"
  // gives "s" and "cvt.d.w" gives "w", both kFpu.
  const size_t dot = mnemonic.rfind('.');
  if (dot != std::string::npos) {
    const std::string fmt = mnemonic.substr(dot + 1);
    if (fmt == "s" || fmt == "d" || fmt == "w" || fmt == "l" || fmt == "ps") return kFpu;
  }
  return kInteger;
}

Part part_of(const std::string& symbol) {
  // Only the exact name counts as start-up; a symbol that starts with "__start" goes to the
  // benchmark.
  if (symbol == "__start") return kStartup;
  for (const char* p : kMonitorPrefixes)
    if (starts_with(symbol, p)) return kMonitor;
  return kBenchmark;
}

std::optional<InstructionList> read_disassembly(std::istream& in, std::string& error) {
  // "80100000:\t40086000 \tmfc0\tt0,c0_status"; "80100000 <__start>:";
  // "kolu.elf:     file format elf32-tradlittlemips" (or -tradbigmips).
  static const std::regex insn(R"(^ *[0-9a-f]+:\t[0-9a-f]{8} \t([a-z0-9.]+)(\t(.*))?$)");
  static const std::regex function(R"(^[0-9a-f]{8} <(.+)>:$)");
  static const std::regex file(R"(^(.+):\s+file format (.+)$)");
  // `\b` keeps the match to a whole register name; `$fcc0` is not counted.
  static const std::regex high_cc(R"(\$fcc[1-7]\b)");
  InstructionList list;
  std::string symbol = "?", place = "?";
  std::string line;
  uint64_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Length and bytes are checked before any regex runs on the line. The error names the line by
    // its 1-based number.
    if (line.size() > kMaxLine || !printable(line)) {
      error = "line " + std::to_string(number) + " is not objdump's text (" +
              (line.size() > kMaxLine ? "longer than " + std::to_string(kMaxLine) + " bytes" : "binary data") + ")";
      return std::nullopt;
    }
    std::smatch m;
    if (std::regex_match(line, m, function)) {
      symbol = m[1];
      place = function_of(symbol);
      list.functions.insert(symbol);
    } else if (list.image.empty() && std::regex_match(line, m, file)) {
      list.image = m[1];
      list.big_endian = m[2].str().find("big") != std::string::npos;
    } else if (std::regex_match(line, m, insn)) {
      // try_emplace inserts a default Mnemonic only for a new name, so kind_of runs once per
      // mnemonic.
      const auto [at, first] = list.mnemonics.try_emplace(m[1]);
      Mnemonic& mn = at->second;
      if (first) mn.kind = kind_of(at->first);
      // The part comes from the raw symbol and the place from the demangled name, so two overloads
      // of one function share a place.
      mn.count[part_of(symbol)] += 1;
      mn.in[place] += 1;
      // m[3] is empty for an instruction with no operands, such as "nop".
      if (std::regex_search(m[3].str(), high_cc)) mn.high_cc += 1;
      if (machine_op(m[1], m[3])) mn.machine_ops += 1;
      ++list.instructions;
    }
  }
  // getline stops at the end of input by setting eof and fail, not bad; bad() signals a real read
  // error.
  if (in.bad()) {
    error = "cannot read the disassembly";
    return std::nullopt;
  }
  if (list.instructions == 0) {
    error = "no instruction in the input: not the output of objdump -d";
    return std::nullopt;
  }
  return list;
}

std::string markdown(const InstructionList& list) {
  std::ostringstream out;
  const std::string image = list.image.empty() ? "the image" : list.image;
  // FPU mnemonics are counted across the whole image. Release 2 mnemonics are counted only where
  // the benchmark or start-up uses them, because that is the count the release 1 row reports.
  const size_t fpu = kinds(list, kFpu, false), release2 = kinds(list, kRelease2, true);
  out << "# The instructions of " << image << "\n\n"
      << "<!-- Generated by kolu-insns (tools/kolu-insns/instruction_list.cpp) from objdump -d of the built image;\n"
      << "     `make instructions` rewrites this file, and the test kit.instruction_list_is_current\n"
      << "     fails while it differs from the build. -->\n\n"
      << "Every instruction of `" << image << "` by the name `" << (list.big_endian ? "mips" : "mipsel")
      << "-linux-gnu-objdump -d` gives it: "
      << list.instructions << " instructions in " << list.functions.size() << " functions, "
      << list.mnemonics.size() << " mnemonics. objdump prints some under an alias: `nop` (`sll`), `move` "
      << "(`addu`/`or`), `li` (`addiu`/`ori`), `b`, `beqz`, `bnez` (`beq`/`bne`), `bal` (`bgezal`), `negu` "
      << "(`subu`). The columns count them in the benchmark's code (kolu, libm, libgcc), in the start-up "
      << "(`__start`) and in the image's board monitor (exception vectors, handler, software FPU: MIPS32 "
      << "release 1 code compiled with `-msoft-float`, which only the board path runs).\n\n"
      << "## What a core must implement\n\n"
      << "| Path ([porting.md](porting.md#1-two-ways-to-host-the-image)) | The core executes | Carried out for it |\n"
      << "|---|---|---|\n"
      << "| monitor path (the machine performs the traps, as mipsmon does) | the benchmark and start-up "
      << "columns of every table, the " << fpu << " floating-point mnemonics included | by the machine: the "
      << "console and error traps, the end-of-run breaks, `rdhwr $29` without UserLocal |\n"
      << "| board path, core with an FPU | every instruction below | by the board monitor: `rdhwr $29` without "
      << "UserLocal; `mfhc1`/`mthc1` if the FPU lacks them |\n"
      << "| board path, core without an FPU | every instruction except the " << fpu
      << " floating-point mnemonics | by the board monitor: every floating-point instruction (coprocessor "
      << "unusable, or reserved instruction) |\n"
      << "| board path, release 1 core | every instruction except the " << release2
      << " release 2 mnemonics of the benchmark and start-up (and the floating-point ones without an FPU) "
      << "| by the board monitor: `ext`, `ins`, `seb`, `seh`, `wsbh`, `rotr`, `rotrv`, `rdhwr $29`; `ehb` "
      << "is a `nop` there |\n";
  // The tables come in enum order, the same order as kKindTitle.
  for (const Kind k : {kFpu, kRelease2, kSystem, kInteger}) table(out, list, k);
  return out.str();
}

}  // namespace kit

// The instructions an image uses, by mnemonic, from its disassembly (GNU
// objdump -d): what a CPU must implement to run it, on each way of hosting
// it, as a Markdown page (docs/instructions.md is kolu.elf's).
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace kit {

// Where an instruction lies: the benchmark's code (kolu, libm, libgcc), the
// start-up (__start), or the image's board monitor (vectors, handler,
// software FPU), which only a board path ever runs.
enum Part { kBenchmark, kStartup, kMonitor, kParts };

// What kind of instruction a mnemonic names.
enum Kind {
  kFpu,       // coprocessor 1: emulated by the board monitor on a core without an FPU
  kRelease2,  // not in MIPS32 release 1 (integer; emulated on a release 1 core)
  kSystem,    // coprocessor 0, caches, traps, breaks, debug
  kInteger,   // everything else: MIPS32 release 1 integer
};

struct Mnemonic {
  Kind kind = kInteger;
  uint64_t count[kParts] = {};
  uint64_t high_cc = 0;                // operands name a condition code $fcc1..$fcc7
  uint64_t machine_ops = 0;            // console and error traps, end-of-run breaks
  std::map<std::string, uint64_t> in;  // function (demangled, without parameters) -> count
  uint64_t total() const { return count[kBenchmark] + count[kStartup] + count[kMonitor]; }
};

struct InstructionList {
  std::string image;  // the file name objdump printed
  bool big_endian = false;  // objdump named a big-endian file format ("elf32-tradbigmips")
  std::map<std::string, Mnemonic> mnemonics;
  uint64_t instructions = 0;
  std::set<std::string> functions;
};

Kind kind_of(const std::string& mnemonic);

// A floating-point multiply-add (madd, msub, nmadd, nmsub in .s, .d or
// .ps): release 2 rounds the product and then the sum, but some cores fuse
// them into one rounding, and a colour would differ; no image of kolu's
// own code may hold one (the compilers run with -mno-madd4).
bool is_multiply_add(const std::string& mnemonic);

// The image's multiply-adds, "madd.d 3 (in f, g), msub.d 1 (in h)"; empty
// if none.
std::string multiply_adds(const InstructionList& list);
Part part_of(const std::string& symbol);

// Reads objdump -d output.  Returns nullopt and sets `error` on input that
// is not a disassembly (no instruction line, a line too long, binary data).
std::optional<InstructionList> read_disassembly(std::istream& in, std::string& error);

// The Markdown page.
std::string markdown(const InstructionList& list);

}  // namespace kit

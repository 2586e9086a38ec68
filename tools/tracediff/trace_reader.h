// Reading an instruction trace as a stream: mipsmon's --trace format
// ("<pc> <word>[ <reg>=<value>]...") or a bare list of pcs ("<pc>" or
// "<pc> <word>" a line), one line at a time, whatever the file's length.
// The memory held is bounded: one buffer, a line of at most kMaxLineBytes
// and the look-ahead that tells the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/input_file.h"

namespace mipsmon {

// Why a trace cannot be read: one line, "FILE:LINE: reason" or "FILE: reason".
class TraceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A register the instruction changed.  `reg`: 1..31 the general registers,
// 32 hi, 33 lo, 34..65 f0..f31.
struct RegValue {
  uint8_t reg = 0;
  uint32_t value = 0;
  bool operator==(const RegValue&) const = default;
};

std::string register_name(uint8_t reg);

// 1 to 8 hex digits, with or without "0x".
std::optional<uint32_t> parse_hex(std::string_view s);

struct TraceLine {
  uint64_t number = 0;  // line in the file, from 1
  uint32_t pc = 0;
  std::optional<uint32_t> word;
  std::vector<RegValue> regs;  // by register number
  std::string text;            // as read, without the line end
};

// What a file shows, told by its first kLookahead lines: only pcs, pcs and
// words, or also the registers (some line lists one).
enum class TraceKind { pc_only, words, registers };

class TraceReader {
 public:
  static constexpr size_t kMaxLineBytes = 4096;  // 66 registers take < 900
  static constexpr size_t kLookahead = 1000;     // lines read to tell the kind

  // `path`: a file, a FIFO (whose writer gets kFifoPeerWait to come), or
  // "-" for standard input.  Throws TraceError.
  explicit TraceReader(const std::string& path);
  TraceReader(const TraceReader&) = delete;
  TraceReader& operator=(const TraceReader&) = delete;

  const std::string& name() const { return name_; }
  TraceKind kind() const { return kind_; }
  // The next instruction into `line`; false at the end.  Throws TraceError
  // for a line that is not a trace line (blank lines are skipped).
  bool next(TraceLine& line);
  uint64_t lines_read() const { return line_number_; }

 private:
  bool read_line(std::string& text);
  bool fill();
  bool parse_next(TraceLine& line);
  [[noreturn]] void fail(const std::string& reason) const;
  [[noreturn]] void fail_at(uint64_t number, const std::string& reason) const;

  std::string name_;
  Input file_;  // closed with the reader (also when the constructor throws)
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false;
  uint64_t line_number_ = 0;
  size_t columns_ = 0;  // 1 for a pc-only file, else 2 or more
  TraceKind kind_ = TraceKind::pc_only;
  std::deque<TraceLine> ahead_;
};

}  // namespace mipsmon

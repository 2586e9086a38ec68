/*
 * Reads a trace file in 64 KiB chunks, splits it into lines and parses each into a TraceLine: a
 * hex pc, an optional hex word, then register=value pairs. The constructor opens the file and
 * parses up to kLookahead lines ahead to decide the trace's kind. next hands out those buffered
 * lines before parsing more. Every line must have as many leading columns as the first, and a
 * malformed line throws TraceError naming the file and line.
 */
#include "tools/tracediff/trace_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace mipsmon {
namespace {

constexpr size_t kBufferBytes = 1 << 16;
// Register numbers after the 31 general registers: hi, lo, then f0..f31 at 34..65.
constexpr int kHi = 32, kLo = 33, kFirstFpr = 34;

bool is_space(char c) { return c == ' ' || c == '\t'; }

// A token for a message: at most 24 characters of it.
std::string quoted(std::string_view token) {
  if (token.size() > 24) return "'" + std::string(token.substr(0, 24)) + "...'";
  return "'" + std::string(token) + "'";
}

// "1".."31" without leading zeros, below `limit`.
std::optional<int> parse_index(std::string_view s, int limit) {
  // Refusing "00" or "05" gives each register one spelling.
  if (s.empty() || s.size() > 2 || (s.size() == 2 && s[0] == '0')) return std::nullopt;
  int v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v < limit ? std::optional<int>(v) : std::nullopt;
}

std::optional<uint8_t> parse_register(std::string_view name) {
  if (name == "hi") return kHi;
  if (name == "lo") return kLo;
  if (name.size() < 2) return std::nullopt;
  const auto index = parse_index(name.substr(1), 32);
  if (!index) return std::nullopt;
  // r0 is refused, so a line cannot list a write to it.
  if (name[0] == 'r' && *index != 0) return static_cast<uint8_t>(*index);
  if (name[0] == 'f') return static_cast<uint8_t>(kFirstFpr + *index);
  return std::nullopt;
}

// Parses one line's fields into `line` (its number and text set by the
// caller); the reason if it is not a trace line.
std::optional<std::string> parse_trace_line(TraceLine& line) {
  const std::string_view text = line.text;
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || static_cast<unsigned char>(c) >= 0x7f)
      return "binary data, not a trace line";
  // The caller passes the same TraceLine again and again, so the previous line's word and
  // registers must go.
  line.word.reset();
  line.regs.clear();
  size_t at = 0;
  for (int field = 0;; ++field) {
    while (at < text.size() && is_space(text[at])) ++at;
    // A line with just a pc ends here with no word.
    if (at == text.size() || text[at] == '#') return std::nullopt;  // '#': a comment to the end of the line
    size_t stop = at;
    while (stop < text.size() && !is_space(text[stop])) ++stop;
    const std::string_view token = text.substr(at, stop - at);
    at = stop;
    if (field < 2) {
      const auto value = parse_hex(token);
      if (!value && field == 0) return "expected a pc in hex, got " + quoted(token);
      if (!value) return "expected an instruction word in hex, got " + quoted(token);
      if (field == 0) line.pc = *value;
      else line.word = *value;
      continue;
    }
    const size_t eq = token.find('=');
    // Example: "r8=0000002a" gives register 8 and value 0x2a; "=5" fails on its empty name, and
    // "r8=1=2" fails in parse_hex on the second '='.
    const auto reg = eq == std::string_view::npos ? std::nullopt : parse_register(token.substr(0, eq));
    if (!reg) return "expected <register>=<value> (r1-r31, hi, lo, f0-f31), got " + quoted(token);
    const auto value = parse_hex(token.substr(eq + 1));
    if (!value) return "expected a register value in hex, got " + quoted(token);
    line.regs.push_back({*reg, *value});
  }
}

}  // namespace

std::optional<uint32_t> parse_hex(std::string_view s) {
  // The prefix is stripped only when something follows it, so "0x" alone stays and fails on 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  // Leading zeros count toward the 8 digits, so "000000001" is refused.
  if (s.empty() || s.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (const char c : s) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return v;
}

std::string register_name(uint8_t reg) {
  if (reg == kHi) return "hi";
  if (reg == kLo) return "lo";
  if (reg >= kFirstFpr) return "f" + std::to_string(reg - kFirstFpr);
  return "r" + std::to_string(reg);
}

TraceReader::TraceReader(const std::string& path) : name_(path == "-" ? "standard input" : path) {
  if (path == "-") {
    file_.use_standard_input();
  } else if (const auto err = file_.open(path)) {
    fail(*err);
  }
  buffer_.resize(kBufferBytes);
  TraceLine line;
  // kind_ is decided by this look-ahead alone; a register list first seen after kLookahead lines
  // does not change it.
  while (ahead_.size() < kLookahead && parse_next(line)) {
    if (!line.regs.empty()) kind_ = TraceKind::registers;
    ahead_.push_back(line);
  }
  // columns_ comes from the first parsed line, so a file with no trace lines stays pc_only.
  if (columns_ >= 2 && kind_ != TraceKind::registers) kind_ = TraceKind::words;
}

void TraceReader::fail(const std::string& reason) const { throw TraceError(name_ + ": " + reason); }

void TraceReader::fail_at(uint64_t number, const std::string& reason) const {
  throw TraceError(name_ + ":" + std::to_string(number) + ": " + reason);
}

bool TraceReader::fill() {
  if (eof_) return false;
  std::string error;
  const auto n = file_.read(buffer_.data(), buffer_.size(), error);
  if (!n) fail(error);
  begin_ = 0;
  end_ = *n;
  // A read of 0 bytes marks the end, and fill does not read again after it.
  eof_ = *n == 0;
  return *n > 0;
}

// The next line without its end ("\n" or "\r\n"); false at the end of the
// file.  A last line without "\n" counts.
bool TraceReader::read_line(std::string& text) {
  text.clear();
  for (;;) {
    if (begin_ == end_ && !fill()) {
      if (text.empty()) return false;
      break;
    }
    const char* start = buffer_.data() + begin_;
    const auto* nl = static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const size_t n = nl != nullptr ? static_cast<size_t>(nl - start) : end_ - begin_;
    // The limit counts a line's bytes across chunk boundaries, bounding memory even for a file
    // with no newline.
    if (text.size() + n > kMaxLineBytes)
      fail_at(line_number_ + 1, "a line longer than " + std::to_string(kMaxLineBytes) + " bytes, not a trace line");
    text.append(start, n);
    begin_ += n;
    if (nl != nullptr) {
      ++begin_;
      break;
    }
  }
  ++line_number_;
  // One trailing '\r' is dropped, so "\r\n" line ends read like "\n".
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return true;
}

bool TraceReader::parse_next(TraceLine& line) {
  for (;;) {
    if (!read_line(line.text)) return false;
    // Blank lines are skipped but still counted, so the numbers in messages match the file.
    if (std::all_of(line.text.begin(), line.text.end(), is_space)) continue;
    line.number = line_number_;
    if (const auto error = parse_trace_line(line)) fail_at(line.number, *error);
    const size_t columns = line.word ? 2 : 1;
    if (columns_ == 0) columns_ = columns;
    // A one-column file must stay one-column; lines of a wider file may still differ in how many
    // registers they list.
    if (columns == 1 && columns_ > 1)
      fail_at(line.number, "only a pc, but the first line has an instruction word");
    if (columns > 1 && columns_ == 1)
      fail_at(line.number, "more than a pc, but the first line has only a pc");
    // Sorted so that == on two register lists and register_difference's merge both work by
    // register number.
    std::sort(line.regs.begin(), line.regs.end(), [](const RegValue& a, const RegValue& b) { return a.reg < b.reg; });
    return true;
  }
}

bool TraceReader::next(TraceLine& line) {
  // The look-ahead lines come first, in order, before any new line is parsed.
  if (ahead_.empty()) return parse_next(line);
  line = std::move(ahead_.front());
  ahead_.pop_front();
  return true;
}

}  // namespace mipsmon

/*
 * Splits the console and the reference into lines and compares them pair by pair, reporting the
 * first differing line and column with both lines escaped and cut at 72 characters. A reference
 * timing line matches any console timing line.
 */
#include "transcript.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace mipsmon {
namespace {

// "a\nb\n" gives three lines, the last one empty, so two texts that differ only in a final newline
// differ in their line count.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));  // empty when the text ends with '\n'
  return lines;
}

// A line as it can be shown in one line of a message.
std::string shown(std::string_view line) {
  std::string out = "\"";
  for (const char c : line.substr(0, 72)) {
    if (std::isprint(static_cast<unsigned char>(c))) {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      out += buf;
    }
  }
  return out + (line.size() > 72 ? "\"..." : "\"");
}

}  // namespace

size_t timing_line_mismatch(std::string_view line) {
  constexpr std::string_view head = " Total time took ";
  size_t i = 0;
  for (; i < head.size(); ++i)
    if (i >= line.size() || line[i] != head[i]) return i;
  auto number = [&]() {
    if (i < line.size() && line[i] == '-') ++i;
    const size_t digits = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    return i > digits;
  };
  // H ':' M ':' S '(' S ')' '.'
  for (const char sep : std::string_view("::()")) {
    if (!number()) return i;
    if (i >= line.size() || line[i] != sep) return i;
    ++i;
  }
  if (i >= line.size() || line[i] != '.') return i;
  // Anything after the final '.' means the line is not a timing line, and the offset returned is
  // that first extra character.
  return ++i == line.size() ? std::string_view::npos : i;
}

Verdict compare_console(std::string_view console, std::string_view reference) {
  const auto got = lines_of(console), want = lines_of(reference);
  for (size_t n = 0; n < std::max(got.size(), want.size()); ++n) {
    Verdict v{false, n + 1, 1, ""};
    if (n >= got.size()) {
      v.detail = "the console ends here; expected " + shown(want[n]);
      return v;
    }
    if (n >= want.size()) {
      v.detail = "the console goes on after the end of the reference: " + shown(got[n]);
      return v;
    }
    // Only a reference timing line gets the loose match: the console line must have the same
    // shape, and the offset where it fails becomes the column.
    if (timing_line_mismatch(want[n]) == std::string_view::npos) {
      const size_t at = timing_line_mismatch(got[n]);
      if (at == std::string_view::npos) continue;
      v.column = at + 1;
      v.detail = "expected a timing line like " + shown(want[n]) + ", got " + shown(got[n]);
      return v;
    }
    if (got[n] == want[n]) continue;
    const auto diff = std::mismatch(got[n].begin(), got[n].end(), want[n].begin(), want[n].end());
    // The column is one past the common prefix. When one line is a prefix of the other, it is one
    // past the shorter line's length.
    v.column = static_cast<size_t>(diff.first - got[n].begin()) + 1;
    v.detail = "expected " + shown(want[n]) + ", got " + shown(got[n]);
    return v;
  }
  return {};
}

}  // namespace mipsmon

namespace mipsmon {

extern const unsigned char kReferenceTranscript[];
extern const size_t kReferenceTranscript_size;

std::string_view builtin_reference() {
  return {reinterpret_cast<const char*>(kReferenceTranscript), kReferenceTranscript_size};
}

}  // namespace mipsmon

#include "tools/common/transcript.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace mipsmon {
namespace {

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
  if (++i == line.size()) return std::string_view::npos;
  // The image's note for a counter that did not move (kTimingStill).
  for (size_t k = 0; k < kTimingStill.size(); ++k, ++i)
    if (i >= line.size() || line[i] != kTimingStill[k]) return i;
  return i == line.size() ? std::string_view::npos : i;
}

bool timing_counter_still(std::string_view line) {
  return timing_line_mismatch(line) == std::string_view::npos && line.ends_with(kTimingStill);
}

ConsoleCheck::ConsoleCheck(std::string_view reference) : want_(lines_of(reference)) {}

size_t ConsoleCheck::keep() const {
  // Enough to find the first difference and to show the line as a message
  // shows it (72 characters and a mark that it goes on).
  const size_t shown_size = 73;
  return std::max(n_ < want_.size() ? want_[n_].size() + 1 : 0, shown_size);
}

void ConsoleCheck::feed(char c) {
  if (!verdict_.ok) return;
  if (c == '\n') {
    judge_line();
    ++n_;
    line_.clear();
    cut_ = false;
  } else if (line_.size() < keep()) {
    line_ += c;
  } else {
    cut_ = true;
  }
}

void ConsoleCheck::judge_line() {
  if (!verdict_.ok) return;
  Verdict v{false, n_ + 1, 1, ""};
  const std::string got = shown(line_);  // a cut line is longer than 72: shown with "..."
  if (n_ >= want_.size()) {
    v.detail = "the console goes on after the end of the reference: " + got;
  } else if (timing_line_mismatch(want_[n_]) == std::string_view::npos) {
    size_t at = timing_line_mismatch(line_);
    if (at == std::string_view::npos) {
      if (!cut_) return;
      at = line_.size();  // a timing line, then more
    }
    v.column = at + 1;
    v.detail = "expected a timing line like " + shown(want_[n_]) + ", got " + got;
  } else {
    const std::string_view want = want_[n_];
    if (!cut_ && line_ == want) return;
    const auto diff = std::mismatch(line_.begin(), line_.end(), want.begin(), want.end());
    v.column = static_cast<size_t>(diff.first - line_.begin()) + 1;
    v.detail = "expected " + shown(want) + ", got " + got;
  }
  verdict_ = v;
}

Verdict ConsoleCheck::finish() {
  // The last line, unterminated (empty when the console ended with '\n').
  judge_line();
  if (verdict_.ok && n_ + 1 < want_.size())
    verdict_ = {false, n_ + 2, 1, "the console ends here; expected " + shown(want_[n_ + 1]), true};
  return verdict_;
}

Verdict compare_console(std::string_view console, std::string_view reference) {
  ConsoleCheck check(reference);
  for (const char c : console) check.feed(c);
  return check.finish();
}

extern const unsigned char kReferenceTranscript[];
extern const size_t kReferenceTranscript_size;

std::string_view builtin_reference() {
  return {reinterpret_cast<const char*>(kReferenceTranscript), kReferenceTranscript_size};
}

uint32_t reference_signature() { return KOLU_REFERENCE_SIGNATURE; }

}  // namespace mipsmon

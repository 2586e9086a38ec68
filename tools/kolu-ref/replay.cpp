// kolu-ref-replay: feeds a commit trace to the lock-step reference, as a
// testbench would, line by line: a simulator's log turned into mipsmon's
// commits format (one line per retired instruction), or a write trace in
// the contest format (one line per register write).  The first difference
// is named with the trace's line.
//
// Exit status: 0 the trace matched to its end and the run ended there with
// success (or, with --partial, matched as far as it goes); 1 a difference,
// or a run that ended with failure; 2 bad usage, an unreadable or malformed
// trace, or an image or machine the reference refuses; 3 the trace ended
// before the run did.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tools/kolu-ref/kolu_ref.h"

namespace {

constexpr int kMatched = 0, kDiffers = 1, kBadInput = 2, kCutShort = 3;
// A trace line is under 80 characters; a longer one is not a trace.
constexpr size_t kMaxLine = 256;

struct Reference {
  kolu_ref* ref;
  ~Reference() { kolu_ref_close(ref); }
};

// The line's fields: whole hexadecimal numbers of at most 8 digits, or a
// lone '!' first (an exception); false for anything else.  Hand-made: a
// trace has millions of lines.
bool split(const std::string& line, std::vector<uint32_t>& fields, bool& exception) {
  fields.clear();
  exception = false;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    if (line[i] == '!' && fields.empty() && !exception) {
      exception = true;
      ++i;
      continue;
    }
    uint32_t v = 0;
    size_t digits = 0;
    for (; i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r'; ++i, ++digits) {
      const char c = line[i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0 || digits == 8) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    fields.push_back(v);
  }
  return true;
}

// One line's call; -1 for a malformed line.
int feed(kolu_ref* ref, const std::string& line, std::vector<uint32_t>& v) {
  bool exception = false;
  if (!split(line, v, exception)) return -1;
  if (exception) return v.size() == 2 ? kolu_ref_exception(ref, v[0], v[1]) : -1;
  if (v.size() == 4 && v[0] == 1) return v[2] > 31 ? -1 : kolu_ref_write(ref, v[1], static_cast<int32_t>(v[2]), v[3]);
  if (v.size() != 7 || v[2] > 31) return -1;
  if (v[4] == 0) return kolu_ref_commit(ref, v[0], v[1], static_cast<int32_t>(v[2]), v[3]);
  return kolu_ref_commit_store(ref, v[0], v[1], static_cast<int32_t>(v[2]), v[3], v[5], static_cast<int32_t>(v[4]), v[6]);
}

// A line as it may be shown: printable, and not too long.
std::string shown(const std::string& line) {
  std::string s;
  for (const char c : line.substr(0, 60)) s += c >= ' ' && c <= '~' ? c : '?';
  return line.size() > 60 ? s + "..." : s;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Feeds a commit trace to kolu's lock-step reference and names the first difference.\n"
               "Exit status: 0 matched to the run's end, 1 a difference or a failed run, 2 bad input,\n"
               "3 the trace ended before the run did.",
               "kolu-ref-replay"};
  std::string image, trace, machine;
  bool partial = false;
  int history = 8;
  app.add_option("IMAGE", image, "the ELF image the trace ran")->required();
  app.add_option("TRACE", trace, "the trace: mipsmon's commits or contest format ('-': standard input)")->required();
  app.add_option("--machine", machine, "the machine in mipsmon's words, e.g. \"--board contest-soc\"");
  app.add_flag("--partial", partial, "the trace is the run's first part: match it, do not expect the end");
  app.add_option("--history", history, "instructions shown before a difference")->check(CLI::Range(0, 1000));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "kolu-ref-replay: %s (--help lists the options)\n", e.what());
    return kBadInput;
  }
  std::ifstream file;
  if (trace != "-") {
    std::error_code ec;
    if (std::filesystem::is_directory(trace, ec)) {
      std::fprintf(stderr, "kolu-ref-replay: %s: is a directory, not a trace\n", trace.c_str());
      return kBadInput;
    }
    file.open(trace);
    if (!file) {
      std::fprintf(stderr, "kolu-ref-replay: %s: cannot read the trace: %s\n", trace.c_str(), std::strerror(errno));
      return kBadInput;
    }
  }
  std::istream& in = trace == "-" ? std::cin : file;
  Reference r{kolu_ref_open(image.c_str(), machine.c_str())};
  if (r.ref == nullptr) {
    std::fprintf(stderr, "%s\n", kolu_ref_message(nullptr));
    return kBadInput;
  }
  kolu_ref_set_history(r.ref, history);
  uint64_t number = 0;
  std::vector<uint32_t> fields;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.size() > kMaxLine) {
      std::fprintf(stderr, "kolu-ref-replay: %s:%" PRIu64 ": a line of over %zu characters: not a trace\n",
                   trace.c_str(), number, kMaxLine);
      return kBadInput;
    }
    if (line.empty() || line[0] == '#') continue;
    const int rc = feed(r.ref, line, fields);
    if (rc < 0) {
      std::fprintf(stderr, "kolu-ref-replay: %s:%" PRIu64 ": not a commit line: '%s'\n", trace.c_str(), number,
                   shown(line).c_str());
      return kBadInput;
    }
    if (rc != KOLU_REF_OK) {
      std::fprintf(stderr, "%s:%" PRIu64 ": %s\n", trace.c_str(), number, kolu_ref_message(r.ref));
      return rc == KOLU_REF_MISMATCH ? kDiffers : kBadInput;
    }
  }
  if (in.bad()) {
    std::fprintf(stderr, "kolu-ref-replay: %s: cannot read the trace\n", trace.c_str());
    return kBadInput;
  }
  if (partial) {
    std::printf("kolu-ref-replay: %" PRIu64 " instructions matched\n", kolu_ref_checked(r.ref));
    return kMatched;
  }
  const int rc = kolu_ref_finish(r.ref);
  if (rc == KOLU_REF_MISMATCH) {
    std::fprintf(stderr, "%s: at its end: %s\n", trace.c_str(), kolu_ref_message(r.ref));
    return kCutShort;
  }
  if (rc != KOLU_REF_OK) {
    std::fprintf(stderr, "%s\n", kolu_ref_message(r.ref));
    return kBadInput;
  }
  std::printf("kolu-ref-replay: %" PRIu64 " instructions matched; the run ended with status %d\n",
              kolu_ref_checked(r.ref), kolu_ref_status(r.ref));
  return kolu_ref_status(r.ref) == 0 ? kMatched : kDiffers;
}

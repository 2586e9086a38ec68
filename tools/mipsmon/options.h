// mipsmon's command line: what the user asked for, checked strictly, and the
// output files, each opened before the run (so that a bad path costs no run)
// and never one of the inputs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "tools/mipsmon/instruments/fault_injector.h"
#include "tools/mipsmon/instruments/write_trace.h"

namespace mipsmon {

struct Settings {
  std::string image, cpu, png, trace, json, reference;
  std::string write_trace;  // --write-trace FILE
  WriteTraceFormat write_trace_format = WriteTraceFormat::contest;
  WriteTraceWindow write_trace_window;
  std::string board;  // --board: a shipped profile's name or a profile file
  bool stats = false, quiet = false, no_check = false, profile = false, fixed_vectors = false, trace_assembly = false;
  bool no_exceptions = false;  // any exception ends the run with an error
  std::optional<uint64_t> max_insns;  // 0: no limit; none: the path's default
  std::optional<uint64_t> expect_progress;
  std::optional<Injection> inject;
};

// The settings, or the exit status after --help, --version or an error
// (already printed, the errors as one "mipsmon:" line).
std::variant<Settings, int> parse_command_line(int argc, char** argv);

// An output file: opened before the run, every write checked, closed at
// the end.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The reason if the file cannot be created.
  std::optional<std::string> open(const std::string& path);
  bool is_open() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  const std::string& path() const { return path_; }
  // Flushes and closes; the reason if anything written was lost.
  std::optional<std::string> close();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

struct Outputs {
  OutputFile trace, png, json, write_trace;
};

// Opens the outputs the settings name; one line ("mipsmon: ...") on failure.
std::optional<std::string> open_outputs(const Settings& settings, Outputs& outputs);

}  // namespace mipsmon

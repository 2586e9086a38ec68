// The image's two output streams as the machine passes them on: console
// bytes to standard output and error-stream bytes to standard error, a
// line (or a few KiB) of the error stream at a time.  Standard output is buffered by the C library
// (by line on a terminal) and flushed before anything reaches standard
// error, so that a shared terminal or file keeps the order.  The console
// can be checked against a reference while it passes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/common/transcript.h"

namespace mipsmon {

class Streams {
 public:
  Streams(std::FILE* console, std::FILE* errors) : console_(console), errors_(errors) {}

  // Checks the console against `reference` (which must outlive the run).
  void expect(std::string_view reference) { check_.emplace(reference); }

  void console_byte(uint8_t c);
  void error_byte(uint8_t c);

  // Called before any byte goes out (e.g. to take a progress bar off the line).
  std::function<void()> before_output;

  uint64_t console_bytes() const { return console_bytes_; }
  uint64_t error_bytes() const { return error_bytes_; }

  // The end of the run: flushes the console; the check's verdict, if any.
  std::optional<Verdict> finish();
  // Why the console could not be written, if it could not.
  const std::optional<std::string>& write_error() const { return write_error_; }

  // Before a line of mipsmon's own on standard error: ends an image line
  // left open on the same terminal or on standard error itself.
  void start_message_line();

 private:
  std::FILE* console_;
  std::FILE* errors_;
  std::optional<ConsoleCheck> check_;
  uint64_t console_bytes_ = 0, error_bytes_ = 0;
  bool console_open_line_ = false, error_open_line_ = false;
  std::optional<std::string> write_error_;
  std::string error_buffer_;  // error-stream bytes not yet written

  void flush_errors();
};

}  // namespace mipsmon

#include "tools/mipsmon/machine/streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mipsmon {

namespace {
// Error-stream bytes kept before they go out in one write: a flood then
// costs a write per this many bytes, not per byte.
constexpr size_t kErrorBuffer = 4096;
}  // namespace

void Streams::flush_errors() {
  if (error_buffer_.empty()) return;
  std::fflush(console_);  // what the console printed first comes first
  std::fwrite(error_buffer_.data(), 1, error_buffer_.size(), errors_);
  std::fflush(errors_);
  error_buffer_.clear();
}

void Streams::console_byte(uint8_t c) {
  if (before_output) before_output();
  if (!error_buffer_.empty()) flush_errors();
  ++console_bytes_;
  console_open_line_ = c != '\n';
  if (check_) check_->feed(static_cast<char>(c));
  if (std::fputc(c, console_) == EOF && !write_error_)
    write_error_ = std::string("cannot write the console: ") + std::strerror(errno);
}

void Streams::error_byte(uint8_t c) {
  if (before_output) before_output();
  ++error_bytes_;
  error_open_line_ = c != '\n';
  error_buffer_ += static_cast<char>(c);
  if (c == '\n' || error_buffer_.size() >= kErrorBuffer) flush_errors();
}

std::optional<Verdict> Streams::finish() {
  flush_errors();
  if (std::fflush(console_) != 0 && !write_error_)
    write_error_ = std::string("cannot write the console: ") + std::strerror(errno);
  if (!check_) return std::nullopt;
  return check_->finish();
}

void Streams::start_message_line() {
  flush_errors();
  std::fflush(console_);
  const bool shared_terminal = console_open_line_ && isatty(fileno(console_)) && isatty(fileno(errors_));
  if (error_open_line_ || shared_terminal) std::fputc('\n', errors_);
  console_open_line_ = error_open_line_ = false;
}

}  // namespace mipsmon

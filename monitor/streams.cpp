/*
 * Routes the image's console and error bytes to two stdio streams, counting each and noting
 * whether its last line is open; console bytes also feed an optional transcript check, whose
 * verdict finish returns.
 */
#include "streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mipsmon {

void Streams::console_byte(uint8_t c) {
  if (before_output) before_output();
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
  // Flushes the console first so that its earlier bytes come out ahead of this error byte.
  std::fflush(console_);
  std::fputc(c, errors_);
}

std::optional<Verdict> Streams::finish() {
  if (std::fflush(console_) != 0 && !write_error_)
    write_error_ = std::string("cannot write the console: ") + std::strerror(errno);
  if (!check_) return std::nullopt;
  return check_->finish();
}

void Streams::start_message_line() {
  std::fflush(console_);
  // On one shared terminal, an unfinished console line would otherwise run into the message.
  const bool shared_terminal = console_open_line_ && isatty(fileno(console_)) && isatty(fileno(errors_));
  if (error_open_line_ || shared_terminal) std::fputc('\n', errors_);
  console_open_line_ = error_open_line_ = false;
}

}  // namespace mipsmon

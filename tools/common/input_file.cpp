#include "tools/common/input_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace mipsmon {
namespace {

// Reads `in` to its end, within `limit` bytes.
FileContents read_all(Input& in, size_t limit) {
  FileContents result;
  std::string bytes;
  char buf[65536];
  for (;;) {
    const auto n = in.read(buf, sizeof buf, result.error);
    if (!n) return result;
    if (*n == 0) {
      result.bytes = std::move(bytes);
      return result;
    }
    if (bytes.size() + *n > limit) {
      result.error = "larger than " + std::to_string(limit) + " bytes";
      return result;
    }
    bytes.append(buf, *n);
  }
}

}  // namespace

Input::~Input() {
  if (owned_) ::close(fd_);
}

std::optional<std::string> Input::open(const std::string& path) {
  // Non-blocking, so that a FIFO without a writer cannot hang the open.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return std::string(std::strerror(errno));
  owned_ = true;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::string(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return std::string("is a directory");
  fifo_ = S_ISFIFO(st.st_mode);
  if (S_ISREG(st.st_mode)) file_size_ = static_cast<uint64_t>(st.st_size);
  // Anything but a FIFO is read as usual, blocking.
  if (!fifo_ && ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0)
    return std::string(std::strerror(errno));
  return std::nullopt;
}

void Input::use_standard_input() { fd_ = STDIN_FILENO; }

// The FIFO stays non-blocking: a read gives 0 while no writer has it open
// (before the first one, or after the last), EAGAIN while a writer has it
// open but nothing is there yet.
std::optional<size_t> Input::read(char* buf, size_t size, std::string& error) {
  for (;;) {
    const ssize_t n = ::read(fd_, buf, size);
    if (n > 0) {
      writer_seen_ = true;
      return static_cast<size_t>(n);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && fifo_) {
      writer_seen_ = true;
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, -1);  // data, or the last writer gone
      continue;
    }
    if (n < 0) {
      error = std::strerror(errno);
      return std::nullopt;
    }
    if (!fifo_ || writer_seen_) return 0;
    if (waited_ >= kFifoPeerWait) {
      error = "a FIFO that nothing writes";
      return std::nullopt;
    }
    std::this_thread::sleep_for(kFifoPoll);
    waited_ += kFifoPoll;
  }
}

FileContents read_bounded(const std::string& path, size_t limit) {
  Input in;
  if (const auto err = in.open(path)) return {std::nullopt, *err};
  if (in.file_size() && *in.file_size() > limit) return {std::nullopt, "larger than " + std::to_string(limit) + " bytes"};
  return read_all(in, limit);
}

FileContents read_standard_input(size_t limit) {
  Input in;
  in.use_standard_input();
  return read_all(in, limit);
}

int open_output(const std::string& path, std::string& error) {
  int fd = -1;
  for (auto waited = std::chrono::milliseconds(0);; waited += kFifoPoll) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != ENXIO || waited >= kFifoPeerWait) break;
    std::this_thread::sleep_for(kFifoPoll);
  }
  if (fd < 0) {
    error = errno == ENXIO ? "a FIFO that nothing reads" : std::strerror(errno);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace mipsmon

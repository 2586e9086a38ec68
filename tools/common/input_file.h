// Reading an input file (the image, a reference transcript) whole, with a
// bound on its size: a device that never ends or a huge file costs at most
// the bound, and a directory or unreadable file gives one clear reason.
// And the other end of a FIFO, in both directions: a FIFO is opened without
// blocking, and its writer (for an input) or reader (for an output) gets
// kFifoPeerWait to come, so that a FIFO nobody opens cannot hold a tool
// forever, nor pass for an empty file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mipsmon {

struct FileContents {
  std::optional<std::string> bytes;
  std::string error;  // why there are none: "is a directory", "larger than ..."
};

FileContents read_bounded(const std::string& path, size_t limit);
// The same for standard input, as the caller's shell left it (a pipe whose
// writer is gone is an empty input, not a FIFO to wait for).
FileContents read_standard_input(size_t limit);

// How long a FIFO waits for its other end (a tool started beside this one,
// as scripts/trace-compare.sh starts them), and how often it looks.
constexpr auto kFifoPeerWait = std::chrono::seconds(10);
constexpr auto kFifoPoll = std::chrono::milliseconds(10);

// An input read in pieces: a file, a pipe, or a FIFO that waits for its
// writer.  Owns the descriptor it opened.
class Input {
 public:
  Input() = default;
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens `path` for reading; the reason if it cannot ("is a directory").
  std::optional<std::string> open(const std::string& path);
  // Standard input, not owned.
  void use_standard_input();
  // A regular file's size; nullopt for anything else.
  std::optional<uint64_t> file_size() const { return file_size_; }
  // Up to `size` bytes: how many, 0 at the end; nullopt with `error` set.
  // A FIFO's end before any writer came is waited out up to kFifoPeerWait,
  // then "a FIFO that nothing writes".
  std::optional<size_t> read(char* buf, size_t size, std::string& error);

 private:
  int fd_ = -1;
  bool owned_ = false;
  bool fifo_ = false;          // opened here without blocking: wait for the writer
  bool writer_seen_ = false;   // data, or a writer without data, was seen
  std::chrono::milliseconds waited_{0};
  std::optional<uint64_t> file_size_;
};

// Creates (or truncates) `path` for writing, without blocking on a FIFO:
// its reader gets kFifoPeerWait to open it.  The descriptor, blocking from
// then on, or -1 with `error` set ("a FIFO that nothing reads").
int open_output(const std::string& path, std::string& error);

}  // namespace mipsmon

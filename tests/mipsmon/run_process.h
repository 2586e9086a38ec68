// The machine tests' harness: runs a program to its end and keeps what it
// printed, and the helpers every machine test uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mipstest {

struct Outcome {
  int status = -1;  // exit status; -1 if the program did not exit normally
  std::string out;
  std::string err;
  uint64_t max_rss_kib = 0;  // the program's peak resident memory
};

Outcome run_process(const std::vector<std::string>& argv);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// A path for a scratch file of this test process.
std::string temp_path(const std::string& name);

// A probe image of platform/mips/probes, by its short name ("console").
std::string probe(const std::string& name);

// mipsmon with these arguments; a probe image without --reference runs
// with --no-check (it has no built-in reference).
Outcome mipsmon(std::vector<std::string> args);

}  // namespace mipstest

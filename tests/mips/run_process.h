// Runs a program to its end and keeps what it printed.
#pragma once

#include <string>
#include <vector>

namespace mipstest {

struct Outcome {
  int status = -1;  // exit status; -1 if the program did not exit normally
  std::string out;
  std::string err;
};

Outcome run_process(const std::vector<std::string>& argv);

std::string read_file(const std::string& path);

}  // namespace mipstest

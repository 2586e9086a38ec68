/*
 * Runs a program as a child process and collects its exit status, printed output and peak memory,
 * alongside file helpers shared by the machine tests. run_process spawns argv with standard output
 * and error redirected to fresh temporary files and standard input from /dev/null. It then waits
 * for the child, reads both files back and deletes them. mipsmon puts the MIPSMON path in front of
 * the arguments before calling run_process, adding --no-check when a probe image is given with
 * neither --reference nor --no-check.
 */
#include "run_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace mipstest {

// A file that cannot be opened yields an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string temp_path(const std::string& name) {
  // The pid keeps concurrent test processes apart, e.g. "mipsmon-test-4242-a.fifo".
  return (std::filesystem::temp_directory_path() / ("mipsmon-test-" + std::to_string(::getpid()) + "-" + name)).string();
}

std::string probe(const std::string& name) { return std::string(PROBE_DIR) + "/probe_" + name + ".elf"; }

Outcome mipsmon(std::vector<std::string> args) {
  // A probe has no reference to be checked against: unless the test gives
  // one, it runs unchecked, as its user would run it.
  const auto is_probe = [](const std::string& a) { return a.rfind(PROBE_DIR "/", 0) == 0; };
  const auto checked = [](const std::string& a) { return a == "--reference" || a == "--no-check"; };
  if (std::any_of(args.begin(), args.end(), is_probe) && std::none_of(args.begin(), args.end(), checked))
    args.insert(args.begin(), "--no-check");
  // Inserted after --no-check, so MIPSMON ends up as argv[0] with --no-check right behind it.
  args.insert(args.begin(), MIPSMON);
  return run_process(args);
}

Outcome run_process(const std::vector<std::string>& argv) {
  // The outputs go to files rather than pipes: nothing can block on them.
  const std::string dir = std::filesystem::temp_directory_path().string();
  std::string out_path = dir + "/mipstest-out-XXXXXX";
  std::string err_path = dir + "/mipstest-err-XXXXXX";
  // mkstemp rewrites the XXXXXX in place, so the strings then hold the real names used for reading
  // and unlinking.
  const int out_fd = mkstemp(out_path.data());
  const int err_fd = mkstemp(err_path.data());
  if (out_fd < 0 || err_fd < 0) throw std::runtime_error("cannot create temporary files");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  // A child that reads its input sees end of file at once rather than waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid;
  // posix_spawn does no PATH search, so argv[0] must be a path to the executable.
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_fd);
  close(err_fd);
  Outcome result;
  if (rc == 0) {
    int wstatus = 0;
    struct rusage usage {};
    wait4(pid, &wstatus, 0, &usage);
    // A child ended by a signal gets status -1.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    result.max_rss_kib = static_cast<uint64_t>(usage.ru_maxrss);
  }
  // Read and unlinked before the throw, so a failed spawn still removes its temporary files.
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return result;
}

}  // namespace mipstest

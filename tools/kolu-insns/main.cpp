// kolu-insns: the instructions an image uses, as a Markdown page, from
// its disassembly (mipsel-linux-gnu-objdump -d IMAGE).  The build runs it on
// kolu.elf and writes kolu.insns.md beside the image; docs/instructions.md is
// that file, committed.
//
//   kolu-insns DISASSEMBLY [-o FILE] [--no-multiply-add]
//
// --no-multiply-add: the image must hold no floating-point multiply-add
// (instruction_list.h says why).
//
// Status: 0 written, 1 --no-multiply-add and the image holds one (one line
// on stderr naming them), 2 unusable command line or input (one line on
// stderr).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "tools/common/input_file.h"
#include "tools/kolu-insns/instruction_list.h"

namespace {

// objdump -d of kolu.elf is about 1 MiB.
constexpr size_t kMaxInput = 64u << 20;

// One line: what is wrong, and how the command goes.
int usage(const char* why) {
  std::fprintf(stderr,
               "kolu-insns: %s (usage: kolu-insns DISASSEMBLY [-o FILE] [--no-multiply-add], DISASSEMBLY objdump -d "
               "output or -)\n",
               why);
  return 2;
}

// Writes `page` to `path`; a FIFO's reader gets a bounded wait to come.
int write_page(const std::string& path, const std::string& page) {
  std::string error;
  const int fd = mipsmon::open_output(path, error);
  std::FILE* out = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (out == nullptr) {
    if (fd >= 0) ::close(fd);
    std::fprintf(stderr, "kolu-insns: %s: cannot write the page: %s\n", path.c_str(),
                 fd < 0 ? error.c_str() : std::strerror(errno));
    return 2;
  }
  const bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "kolu-insns: %s: cannot write the page\n", path.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  bool no_multiply_add = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-multiply-add") == 0) {
      no_multiply_add = true;
    } else if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 == argc) return usage("-o needs a FILE to write");
      output = argv[++i];
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      usage("the instructions of an image, by mnemonic, as Markdown");
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage((std::string("unknown option ") + argv[i]).c_str());
    } else if (input.empty()) {
      input = argv[i];
    } else {
      return usage("more than one input");
    }
  }
  if (input.empty()) return usage("no input");
  const mipsmon::FileContents text =
      input == "-" ? mipsmon::read_standard_input(kMaxInput) : mipsmon::read_bounded(input, kMaxInput);
  if (!text.bytes) {
    std::fprintf(stderr, "kolu-insns: %s: %s\n", input.c_str(), text.error.c_str());
    return 2;
  }
  std::istringstream in(*text.bytes);
  std::string error;
  const auto list = kit::read_disassembly(in, error);
  if (!list) {
    std::fprintf(stderr, "kolu-insns: %s: %s\n", input.c_str(), error.c_str());
    return 2;
  }
  if (no_multiply_add) {
    const std::string found = kit::multiply_adds(*list);
    if (!found.empty()) {
      std::fprintf(stderr, "kolu-insns: %s: floating-point multiply-adds, which a core may fuse: %s\n",
                   list->image.c_str(), found.c_str());
      return 1;
    }
  }
  const std::string page = kit::markdown(*list);
  if (output.empty()) {
    std::fputs(page.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
  }
  return write_page(output, page);
}

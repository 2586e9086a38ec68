// kolu-mips1: whether an image runs on a MIPS I integer core without
// interlocks.  Classifies every instruction of its code and every pair that
// can run in sequence (tools/common/mips1_rules.h): anything outside the set,
// a register read in a load delay slot, HI or LO written within two
// instructions of mfhi or mflo.
//
//   kolu-mips1 [--no-count] IMAGE
//
// --no-count: the core has no Count, so mfc0 $x, $9 is outside the set too.
// Status: 0 every instruction and pair obeys the rules (one summary line),
// 1 a violation (one line each, then the summary), 2 unusable command line
// or image (one line on stderr).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/disasm.h"
#include "tools/common/elf_image.h"
#include "tools/common/hex_text.h"
#include "tools/common/input_file.h"
#include "tools/common/mips1_rules.h"

namespace {

using namespace mipsmon;

int usage(const std::string& why) {
  std::fprintf(stderr, "kolu-mips1: %s (usage: kolu-mips1 [--no-count] IMAGE)\n", why.c_str());
  return 2;
}

// "name+0x10", the function that holds pc, if the symbol table tells.
std::string where(const ElfImage& image, uint32_t pc) {
  for (const Symbol& s : image.symbols)
    if (s.function && pc >= s.value && pc - s.value < s.size)
      return " in " + demangle(s.name) + "+" + hex_unpadded(pc - s.value);
  return "";
}

std::string shown(const ElfImage& image, const CodeRange& code, uint32_t pc) {
  const uint32_t w = code.words[(pc - code.vaddr) / 4];
  return hex(pc) + " (" + disassemble(w, pc) + ")" + where(image, pc);
}

}  // namespace

int main(int argc, char** argv) {
  bool count_read = true;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-count") == 0) {
      count_read = false;
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::printf("kolu-mips1 [--no-count] IMAGE: every instruction and pair against a MIPS I core's rules\n");
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage(std::string("unknown option ") + argv[i]);
    } else if (path.empty()) {
      path = argv[i];
    } else {
      return usage("more than one image");
    }
  }
  if (path.empty()) return usage("no image");
  const FileContents file = read_bounded(path, kMaxImageFile);
  if (!file.bytes) return usage(path + ": " + file.error);
  ElfImage image;
  try {
    image = parse_elf(std::string_view(*file.bytes));
  } catch (const ElfError& e) {
    return usage(path + ": " + e.what());
  }
  size_t words = 0, loads = 0, moves = 0, violations = 0;
  for (const CodeRange& code : image.code) {
    words += code.words.size();
    for (size_t i = 0; i < code.words.size(); ++i) {
      const auto d = mips1::decode(code.words[i], code.vaddr + static_cast<uint32_t>(4 * i), count_read);
      loads += d.delayed_write >= 0 ? 1 : 0;
      moves += d.reads_hilo ? 1 : 0;
    }
    for (const mips1::Violation& v : mips1::check_code(code.vaddr, code.words, count_read)) {
      ++violations;
      if (v.first == v.second) {
        std::printf("%s: %s\n", shown(image, code, v.first).c_str(), v.what.c_str());
      } else {
        std::printf("%s then %s: %s\n", shown(image, code, v.first).c_str(), shown(image, code, v.second).c_str(),
                    v.what.c_str());
      }
    }
  }
  std::printf("kolu-mips1: %s: %zu instructions, %zu loads and %zu mfhi/mflo checked with what may follow: %s\n",
              path.c_str(), words, loads, moves,
              violations == 0 ? "all MIPS I, no hazard" : (std::to_string(violations) + " violations").c_str());
  return violations == 0 ? 0 : 1;
}

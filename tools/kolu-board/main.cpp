// kolu-board: board profiles (boards/*.json) checked, and turned into what
// an image build for the board includes.
//
//   kolu-board check PROFILE...         each profile checked, one line each
//   kolu-board images PROFILE           the images built for it: byte order and name
//   kolu-board generate PROFILE DIR     DIR/board_profile.h (KOLU_PROFILE_*
//                                       macros), DIR/board_memory.ld (the
//                                       linker script's addresses) and
//                                       DIR/board.cmake (name, byte orders)
//
// Status: 0 done, 2 a profile refused or a file not written (one line on
// stderr, naming the profile and the field; nothing is written then).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/board_profile.h"
#include "tools/common/input_file.h"

namespace {

using namespace mipsmon;

int usage(const std::string& why) {
  std::fprintf(stderr, "kolu-board: %s (usage: kolu-board check PROFILE... | images PROFILE | generate PROFILE DIR)\n",
               why.c_str());
  return 2;
}

// The profile, or nullopt after its one line on stderr.
std::optional<BoardProfile> load(const std::string& path) {
  const FileContents file = read_bounded(path, kMaxBoardProfile);
  if (!file.bytes) {
    std::fprintf(stderr, "kolu-board: %s: %s\n", path.c_str(), file.error.c_str());
    return std::nullopt;
  }
  try {
    return parse_board_profile(*file.bytes);
  } catch (const BoardProfileError& e) {
    std::fprintf(stderr, "kolu-board: %s: %s\n", path.c_str(), e.what());
    return std::nullopt;
  }
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "kolu-board: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// The image names for the profile, each with its byte order (EL, EB):
// kolu-mips1 for the malta profile, kolu-mips1-<board> for the others, -be
// after either for the big-endian build of a board with both orders.
std::vector<std::pair<std::string, std::string>> images(const BoardProfile& p) {
  const std::string base = p.name == "malta" ? "kolu-mips1" : "kolu-mips1-" + p.name;
  std::vector<std::pair<std::string, std::string>> out;
  if (p.little) out.emplace_back("EL", base);
  if (p.big) out.emplace_back("EB", p.little ? base + "-be" : base);
  return out;
}

std::string cmake_settings(const BoardProfile& p) {
  std::string orders = std::string(p.little ? "EL" : "") + (p.little && p.big ? ";" : "") + (p.big ? "EB" : "");
  // The image's first word as a word address from RAM's base, for the .hex.
  char word[16];
  std::snprintf(word, sizeof word, "%08x", ((p.link & 0x1fffffffu) - p.ram_base) / 4);
  std::string out = "# Written by kolu-board; do not edit.\nset(KOLU_BOARD_NAME " + p.name + ")\nset(KOLU_BOARD_ORDERS \"" +
                    orders + "\")\nset(KOLU_BOARD_COUNT " + (p.count ? "ON" : "OFF") +
                    ")\nset(KOLU_BOARD_HEX_WORD_ADDRESS " + word + ")\n";
  for (const auto& [order, name] : images(p)) out += "set(KOLU_BOARD_IMAGE_" + order + " " + name + ")\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage("no command");
  const std::string command = argv[1];
  if (command == "-h" || command == "--help") {
    std::printf("kolu-board check PROFILE... | images PROFILE | generate PROFILE DIR\n");
    return 0;
  }
  if (command == "check") {
    if (argc < 3) return usage("check needs a PROFILE");
    int status = 0;
    for (int i = 2; i < argc; ++i) {
      if (const auto p = load(argv[i])) {
        std::printf("kolu-board: %s: board %s, valid\n", argv[i], p->name.c_str());
      } else {
        status = 2;
      }
    }
    return status;
  }
  if (command == "images") {
    if (argc != 3) return usage("images needs a PROFILE");
    const auto p = load(argv[2]);
    if (!p) return 2;
    for (const auto& [order, name] : images(*p)) std::printf("%s %s\n", order == "EL" ? "little" : "big", name.c_str());
    return 0;
  }
  if (command == "generate") {
    if (argc != 4) return usage("generate needs a PROFILE and a DIR");
    const auto p = load(argv[2]);
    if (!p) return 2;
    const std::string dir = argv[3];
    const bool ok = write(dir + "/board_profile.h", board_header(*p)) &&
                    write(dir + "/board_memory.ld", board_linker_script(*p)) &&
                    write(dir + "/board.cmake", cmake_settings(*p));
    return ok ? 0 : 2;
  }
  return usage("unknown command " + command);
}

/*
 * Turns a --board argument into a parsed profile. A file-like argument is read with a size limit
 * of kMaxBoardProfile, and any other is looked up among the shipped boards. Either text goes to
 * parse_board_profile, and a BoardProfileError becomes the one-line reason.
 */
#include "tools/mipsmon/board_choice.h"

#include "tools/common/input_file.h"

namespace mipsmon {

BoardChoice choose_board(const std::string& arg) {
  // For example, "x/y" and "mine.json" are files, while "contest-soc" is a name.
  const bool file = arg.find('/') != std::string::npos ||
                    (arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".json") == 0);
  std::string text;
  if (file) {
    const FileContents contents = read_bounded(arg, kMaxBoardProfile);
    if (!contents.bytes) return {std::nullopt, arg + ": cannot read the board profile: " + contents.error};
    text = *contents.bytes;
  } else {
    std::string names;
    for (const ShippedBoard& b : shipped_boards()) {
      // The loop does not stop at a match, so the list of names is complete when no board matches.
      if (arg == b.name) text = b.profile;
      names += std::string(names.empty() ? "" : ", ") + b.name;
    }
    if (text.empty()) return {std::nullopt, "unknown board '" + arg + "'; shipped: " + names + ", or a profile file"};
  }
  try {
    return {parse_board_profile(text), ""};
  } catch (const BoardProfileError& e) {
    return {std::nullopt, (file ? arg : "board " + arg) + ": " + e.what()};
  }
}

}  // namespace mipsmon

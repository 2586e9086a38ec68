// --board NAME|FILE: one of the shipped board profiles (boards/*.json,
// built into mipsmon) by name, or a profile file of the user's own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/common/board_profile.h"

namespace mipsmon {

struct ShippedBoard {
  const char* name;
  const char* profile;  // the file's text
};
const std::vector<ShippedBoard>& shipped_boards();

// The profile, or the reason there is none as one line ("FILE: FIELD:
// what is wrong", or an unknown name with the names there are).  A
// name with a '/' or ending in .json is a file.
struct BoardChoice {
  std::optional<BoardProfile> profile;
  std::string reason;
};
BoardChoice choose_board(const std::string& name_or_file);

}  // namespace mipsmon

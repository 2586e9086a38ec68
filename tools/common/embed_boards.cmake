# Writes a C++ source that holds the shipped board profiles, by name (the
# file's name without .json), for mipsmon's --board NAME.
#   -DOUTPUT=source.cpp -DPROFILES="a.json;b.json"
set(entries "")
foreach(profile IN LISTS PROFILES)
  get_filename_component(name ${profile} NAME_WE)
  file(READ ${profile} text)
  string(APPEND entries "    {\"${name}\", R\"kolu_profile(${text})kolu_profile\"},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from boards/*.json; do not edit.
#include \"tools/mipsmon/board_choice.h\"
namespace mipsmon {
const std::vector<ShippedBoard>& shipped_boards() {
  static const std::vector<ShippedBoard> boards = {
${entries}  };
  return boards;
}
}  // namespace mipsmon
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)

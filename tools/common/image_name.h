// How the result lines of mipsmon and kolu-figures name the image.
#pragma once

#include <string>

namespace mipsmon {

// "kolu <version>", and " int" after it for the integer-only image
// (kolu_build_info's image=int), " mips1" for the board images
// (image=mips1): their figures are not kolu.elf's.
inline std::string image_name(const std::string& version, const std::string& image) {
  return "kolu " + version + (image == "int" || image == "mips1" ? " " + image : "");
}

}  // namespace mipsmon

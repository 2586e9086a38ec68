// Reading an input file (the image, a reference transcript) whole, with a
// bound on its size: a device that never ends or a huge file costs at most
// the bound, and a directory or unreadable file gives one clear reason.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace mipsmon {

struct FileContents {
  std::optional<std::string> bytes;
  std::string error;  // why there are none: "is a directory", "larger than ..."
};

FileContents read_bounded(const std::string& path, size_t limit);

}  // namespace mipsmon

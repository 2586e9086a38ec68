// kolu_frame: the native benchmark's frame as a PNG, the same file that
// `mipsmon --png` writes from the MIPS image.  The run itself is the
// unchanged benchmark: the linker wraps the drawing calls (FILL, PSET) and
// the end of the run, so the portable code carries no hook.
//   kolu_frame FILE.png    (the console goes to standard output as usual)
#include <cstdio>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/frame.h"
#include "frame_png.h"
#include "render/run.h"

namespace {

std::vector<frame::DrawCall> draws;
std::string png_path;

}  // namespace

// The real calls, and the wrappers the linker puts in their place.
extern "C" {
void __real__ZN4kolu4FILLEPKNS_10fill_blockE(const kolu::fill_block* b);
void __real__ZN4kolu4PSETEPKNS_10pset_blockE(const kolu::pset_block* b);
[[noreturn]] void __real__ZN4kolu4port7end_runEi(int status);

void __wrap__ZN4kolu4FILLEPKNS_10fill_blockE(const kolu::fill_block* b) {
  draws.push_back({b->x1, b->y1, b->x2, b->y2, b->color});
  __real__ZN4kolu4FILLEPKNS_10fill_blockE(b);
}

void __wrap__ZN4kolu4PSETEPKNS_10pset_blockE(const kolu::pset_block* b) {
  draws.push_back({b->x, b->y, b->x, b->y, b->color});
  __real__ZN4kolu4PSETEPKNS_10pset_blockE(b);
}

[[noreturn]] void __wrap__ZN4kolu4port7end_runEi(int status) {
  if (const auto err = frame::write_png(png_path, frame::paint(draws, kolu::d_width, kolu::d_height))) {
    std::fprintf(stderr, "kolu_frame: %s: %s\n", png_path.c_str(), err->c_str());
    if (status == 0) status = 2;
  }
  __real__ZN4kolu4port7end_runEi(status);
}
}

int main(int argc, char** argv, char** envp) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kolu_frame FILE.png\n");
    return 2;
  }
  png_path = argv[1];
  return kolu::main(argc, argv, envp);
}

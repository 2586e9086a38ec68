// kolu_frame: the native benchmark's frame as a PNG, the same file that
// `mipsmon --png` writes from the MIPS image.  The run itself is the
// unchanged benchmark: the linker wraps the drawing calls (FILL, PSET) and
// the process's exit by their plain C names, so the portable code carries no
// hook.
//   kolu_frame FILE.png    (the console goes to standard output as usual)
#include <cstdio>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/frame.h"
#include "platform/host/frame_png.h"
#include "render/run.h"

namespace {

std::vector<frame::DrawCall> draws;
std::string png_path;

}  // namespace

// The real calls, and the wrappers the linker puts in their place.
extern "C" {
void __real_FILL(const kolu::fill_block* b);
void __real_PSET(const kolu::pset_block* b);
[[noreturn]] void __real__exit(int status);

void __wrap_FILL(const kolu::fill_block* b) {
  draws.push_back({b->x1, b->y1, b->x2, b->y2, b->color});
  __real_FILL(b);
}

void __wrap_PSET(const kolu::pset_block* b) {
  draws.push_back({b->x, b->y, b->x, b->y, b->color});
  __real_PSET(b);
}

// The host machine layer ends every run through _exit.
[[noreturn]] void __wrap__exit(int status) {
  if (const auto err = frame::write_png(png_path, frame::paint(draws, kolu::d_width, kolu::d_height))) {
    std::fprintf(stderr, "kolu_frame: %s: %s\n", png_path.c_str(), err->c_str());
    if (status == 0) status = 2;
  }
  __real__exit(status);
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

// kolu_frame: the native benchmark's frame as a PNG, the same file that
// `mipsmon --png` writes from the MIPS image.  The run itself is the
// unchanged benchmark: the drawing calls are caught on their way to the
// device (draw_capture.h), so the portable code carries no hook.
//   kolu_frame FILE.png    (the console goes to standard output as usual)
#include <cstdio>
#include <string>
#include <vector>

#include "display/device.h"
#include "display/frame.h"
#include "platform/host/draw_capture.h"
#include "canvas/frame_png.h"
#include "render/run.h"

int main(int argc, char** argv, char** envp) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kolu_frame FILE.png\n");
    return 2;
  }
  const std::string png_path = argv[1];
  kolu::capture::at_end([png_path](const std::vector<kolu::capture::Call>& calls, int status) {
    std::vector<frame::DrawCall> draws;
    for (const auto& c : calls) draws.push_back({c.block.x1, c.block.y1, c.block.x2, c.block.y2, c.block.color});
    if (const auto err = frame::write_png(png_path, frame::paint(draws, kolu::d_width, kolu::d_height))) {
      std::fprintf(stderr, "kolu_frame: %s: %s\n", png_path.c_str(), err->c_str());
      if (status == 0) status = 2;
    }
    return status;
  });
  return kolu::main(argc, argv, envp);
}

// --png: the frame as the display would show it.  Hooks the drawing calls
// FILL and PSET (found by their plain names, machine_contract.h) and paints
// each on a canvas as it comes: the display's size when the image tells it
// (d_width, d_height, read at the first call), else as large as the
// coordinates drawn, never larger than frame::kMaxSide a side.  Painting
// stops after kMaxPixels pixels (the benchmark paints 65,536): an image
// that fills the largest canvas over and over cannot make it last for ever.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/common/elf_image.h"
#include "tools/mipsmon/machine/machine_core.h"
#include "canvas/frame_png.h"

namespace mipsmon {

constexpr uint64_t kMaxPixels = uint64_t{1} << 28;

// Whether the image's symbol table names the drawing calls.
bool has_draw_calls(const ElfImage& image);

class FrameCapture {
 public:
  // Throws ElfError if the image has no FILL and PSET.
  FrameCapture(Core& core, const ElfImage& image);
  const frame::Canvas& canvas() const { return canvas_; }
  // Why the canvas is not the whole frame, if it is not.
  std::optional<std::string> incomplete() const;

 private:
  static void on_fill(uc_engine*, uint64_t, uint32_t, void* data);
  static void on_pset(uc_engine*, uint64_t, uint32_t, void* data);
  void draw(bool fill);
  void size_canvas();

  Core& core_;
  std::optional<uint32_t> width_at_, height_at_;  // the display-size symbols
  bool sized_ = false, fixed_ = false;
  uint64_t calls_ = 0, painted_ = 0;
  std::optional<uint64_t> stopped_at_;  // the call painting stopped at
  frame::Canvas canvas_;
};

}  // namespace mipsmon

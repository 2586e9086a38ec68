// The frame as the display would show it: the drawing calls painted on a
// display-sized canvas of 16-bit pixel values, and its PNG file. Shared by
// mipsmon and the host's frame tool (kolu_frame), so both make the same file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace frame {

// One FILL (both corners included) or PSET (x1 = x2, y1 = y2), in display
// pixels, with its 16-bit pixel value.
struct DrawCall {
  int16_t x1, y1, x2, y2;
  uint16_t color;
};

// Display pixels, row by row, as 16-bit values (green bits 11-15, red 6-10,
// blue 1-5); never-drawn pixels are 0 (black).
struct Canvas {
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
};

// No canvas is wider or higher than this (a full canvas takes 32 MiB):
// whatever a call's coordinates, painting stays bounded.
constexpr int kMaxSide = 4096;

// A black canvas; each side is limited to 0..kMaxSide.
Canvas blank(int width, int height);
// Makes the canvas at least width x height (within kMaxSide), keeping what
// it shows.
void grow(Canvas& canvas, int width, int height);
// Paints one call; the parts outside the canvas are dropped.  Returns the
// pixels painted.
uint64_t paint_call(Canvas& canvas, const DrawCall& call);

// Paints the calls in order on a width x height canvas; a later call
// overwrites an earlier one. A non-positive size is taken from the largest
// coordinates drawn (within kMaxSide).
Canvas paint(const std::vector<DrawCall>& calls, int width, int height);

// A 5-bit level on the 8-bit scale: (v << 3) | (v >> 2), so 0 -> 0, 31 -> 255.
uint8_t level8(unsigned v5);

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};
Rgb rgb_of(uint16_t pixel);

// Writes the canvas as an 8-bit RGB PNG to an open file, or to a new file
// at `path`; the reason on failure (the file is flushed, not closed).
std::optional<std::string> write_png(std::FILE* file, const Canvas& canvas);
std::optional<std::string> write_png(const std::string& path, const Canvas& canvas);

// An RGB PNG as written above, read back (for comparisons).
struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
};
std::optional<Image> read_png(const std::string& path);

}  // namespace frame

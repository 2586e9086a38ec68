/*
 * Paints drawing calls onto a bounded canvas of 16-bit pixels, and moves canvases to and from
 * 8-bit RGB PNG files through libpng. paint starts from a blank canvas, grows it to fit the calls
 * when no size is given, then clips and fills each call in order. The path form of write_png opens
 * the file and hands it to the FILE* form, which runs encode. encode's libpng error handler
 * records the reason and errno in a caller-owned PngFailure before jumping back. read_png uses
 * libpng's simplified reader and asks for RGB.
 */
#include "canvas/frame_png.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace frame {

Canvas blank(int width, int height) {
  width = std::clamp(width, 0, kMaxSide);
  height = std::clamp(height, 0, kMaxSide);
  return {width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height, 0)};
}

void grow(Canvas& canvas, int width, int height) {
  // The current size is the lower bound, so grow never shrinks a canvas. With both sides unchanged
  // it returns without copying.
  width = std::clamp(width, canvas.width, kMaxSide);
  height = std::clamp(height, canvas.height, kMaxSide);
  if (width == canvas.width && height == canvas.height) return;
  Canvas bigger = blank(width, height);
  // Rows are copied one at a time because the stride changes. For a canvas going from 3 to 5 wide,
  // row 1 starts at index 3 in the old buffer and at index 5 in the new one.
  for (int y = 0; y < canvas.height; ++y)
    std::copy_n(canvas.pixels.begin() + static_cast<ptrdiff_t>(y) * canvas.width, canvas.width,
                bigger.pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  canvas = std::move(bigger);
}

uint64_t paint_call(Canvas& canvas, const DrawCall& c) {
  // Clips the call to the canvas. On a 4-wide canvas, x1 = -5 and x2 = 2 paint x 0..2, which is 3
  // pixels. A call wholly off the canvas, or with reversed corners, paints nothing and returns 0.
  const int x1 = std::max<int>(c.x1, 0), x2 = std::min<int>(c.x2, canvas.width - 1);
  const int y1 = std::max<int>(c.y1, 0), y2 = std::min<int>(c.y2, canvas.height - 1);
  if (x2 < x1 || y2 < y1) return 0;
  for (int y = y1; y <= y2; ++y)
    std::fill_n(canvas.pixels.begin() + static_cast<ptrdiff_t>(y) * canvas.width + x1, x2 - x1 + 1, c.color);
  return static_cast<uint64_t>(x2 - x1 + 1) * static_cast<uint64_t>(y2 - y1 + 1);
}

Canvas paint(const std::vector<DrawCall>& calls, int width, int height) {
  Canvas canvas = blank(width, height);
  if (width <= 0 || height <= 0) {
    // Each call's larger corner plus one becomes a minimum size, so a FILL over 0..9 makes the
    // canvas at least 10 wide.
    for (const DrawCall& c : calls) grow(canvas, std::max<int>(c.x1, c.x2) + 1, std::max<int>(c.y1, c.y2) + 1);
  }
  for (const DrawCall& c : calls) paint_call(canvas, c);
  return canvas;
}

// The top bits repeat into the low ones, so 16 becomes 128 | 4 = 132.
uint8_t level8(unsigned v5) { return static_cast<uint8_t>((v5 << 3) | (v5 >> 2)); }

Rgb rgb_of(uint16_t pixel) {
  // Red comes from bits 6-10, green from bits 11-15 and blue from bits 1-5; bit 0 is never read.
  return {level8((pixel >> 6) & 31), level8((pixel >> 11) & 31), level8((pixel >> 1) & 31)};
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's own handlers print to stderr; ours keep its reason, and the
// errno of a failed write, for the one line the caller prints.
struct PngFailure {
  std::string message;
  int error = 0;
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  // errno is taken here, before the cleanup that follows the jump can change it.
  failure->error = errno;
  failure->message = message;
  png_longjmp(png, 1);
}

// Warnings are dropped, so libpng prints nothing to stderr.
void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

std::optional<std::string> write_png(const std::string& path, const Canvas& canvas) {
  if (canvas.width <= 0 || canvas.height <= 0) return "nothing was drawn";
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return std::string("cannot write: ") + std::strerror(errno);
  if (auto err = write_png(file.get(), canvas)) return "cannot write: " + *err;
  // The pointer is released first so the deleter does not close the file a second time. A failed
  // close can still lose buffered data, so it is reported.
  if (std::fclose(file.release()) != 0) return std::string("cannot write: ") + std::strerror(errno);
  return std::nullopt;
}

namespace {

// Writes the canvas through libpng; false with `failure` filled in when
// libpng gave up. `failure` lives in the caller, so what the error handler
// wrote is still defined after the long jump.
bool encode(std::FILE* file, const Canvas& canvas, PngFailure& failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    failure.message = "out of memory";
    return false;
  }
  std::vector<png_byte> row(static_cast<size_t>(canvas.width) * 3);
  // The long jump from on_png_error lands here with a nonzero value, and the libpng structures are
  // freed before returning false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, canvas.width, canvas.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const Rgb c = rgb_of(canvas.pixels[static_cast<size_t>(y) * canvas.width + x]);
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

// A failed write reads as its system error alone ("No space left on
// device"), the same words the file's close gives, so a caller says it once.
std::optional<std::string> write_png(std::FILE* file, const Canvas& canvas) {
  if (canvas.width <= 0 || canvas.height <= 0) return "nothing was drawn";
  PngFailure failure;
  // errno starts at 0, so a nonzero recorded error can only come from a system call during
  // encoding. Otherwise libpng's own message is returned.
  errno = 0;
  if (!encode(file, canvas, failure)) {
    if (failure.error != 0) return std::string(std::strerror(failure.error));
    return "libpng: " + failure.message;
  }
  // ferror also catches a write error from before the flush that fflush itself would not report.
  if (std::fflush(file) != 0 || std::ferror(file)) return std::string(std::strerror(errno));
  return std::nullopt;
}

std::optional<Image> read_png(const std::string& path) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  // The format is set after the header is read, so finish_read converts any PNG to 3 bytes per
  // pixel.
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  Image out{static_cast<int>(img.width), static_cast<int>(img.height), {}};
  out.pixels.reserve(bytes.size() / 3);
  // The i + 2 bound keeps a partial trailing pixel from being read.
  for (size_t i = 0; i + 2 < bytes.size(); i += 3) out.pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
  return out;
}

}  // namespace frame

/*
 * Paints the frame from the drawing calls as they happen. The constructor hooks the first word of
 * FILL and of PSET; each entry reads the call's parameter block through $a0 and paints it on
 * canvas_. The canvas is sized once, at the first call, from the display-size words if both are
 * positive; otherwise it grows to fit each call's coordinates.
 */
#include "tools/mipsmon/instruments/frame_capture.h"

#include <algorithm>

#include "contract/machine_contract.h"
#include "contract/mips_isa.h"

namespace mipsmon {

bool has_draw_calls(const ElfImage& image) {
  return image.find_symbol(KOLU_SYM_FILL) != nullptr && image.find_symbol(KOLU_SYM_PSET) != nullptr;
}

FrameCapture::FrameCapture(Core& core, const ElfImage& image) : core_(core) {
  if (!has_draw_calls(image))
    throw ElfError("no " KOLU_SYM_FILL " and " KOLU_SYM_PSET " in the symbol table: cannot observe the drawing calls");
  const Symbol* fill = image.find_symbol(KOLU_SYM_FILL);
  const Symbol* pset = image.find_symbol(KOLU_SYM_PSET);
  // A range of one address makes the hook fire only when execution reaches the function's entry,
  // not on every instruction.
  core.hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_fill), this, fill->value, fill->value);
  core.hook(UC_HOOK_CODE, reinterpret_cast<void*>(on_pset), this, pset->value, pset->value);
  const Symbol* w = image.find_symbol(KOLU_SYM_DISPLAY_WIDTH);
  const Symbol* h = image.find_symbol(KOLU_SYM_DISPLAY_HEIGHT);
  // Both symbols must be data, not functions, to be read as the display's size; otherwise the
  // canvas grows per call.
  if (w != nullptr && h != nullptr && !w->function && !h->function) {
    width_at_ = w->value;
    height_at_ = h->value;
  }
}

void FrameCapture::on_fill(uc_engine*, uint64_t, uint32_t, void* data) { static_cast<FrameCapture*>(data)->draw(true); }
void FrameCapture::on_pset(uc_engine*, uint64_t, uint32_t, void* data) { static_cast<FrameCapture*>(data)->draw(false); }

// The display is set up before the first drawing call.
void FrameCapture::size_canvas() {
  sized_ = true;
  if (!width_at_) return;
  const auto w = static_cast<int32_t>(core_.word_at(*width_at_).value_or(0));
  const auto h = static_cast<int32_t>(core_.word_at(*height_at_).value_or(0));
  // A zero or negative size, or one unreadable and so taken as 0, leaves fixed_ false and the
  // canvas growing.
  if (w <= 0 || h <= 0) return;
  canvas_ = frame::blank(w, h);
  fixed_ = true;
}

// At the entry of FILL or PSET: the parameter block is at $a0, five 16-bit
// fields x1, y1, x2, y2, color (FILL) or three x, y, color (PSET).
void FrameCapture::draw(bool fill) {
  ++calls_;
  // After painting stops, later calls are only counted, so calls_ ends as the total for the
  // message.
  if (stopped_at_) return;
  if (painted_ >= kMaxPixels) {
    // The first call that finds the limit passed is recorded and is not painted: a limit passed
    // during call 7 makes stopped_at_ 8, and incomplete() reports the first 7.
    stopped_at_ = calls_;
    return;
  }
  if (!sized_) size_canvas();
  const uint32_t block = core_.reg(kolu::isa::kRegA0);
  uint16_t f[5] = {};
  for (int i = 0; i < (fill ? 5 : 3); ++i) {
    const auto half = core_.half_at(block + 2 * static_cast<uint32_t>(i));
    if (!half) return;  // not in memory: the call itself will fault
    f[i] = *half;
  }
  frame::DrawCall c;
  if (fill) {
    // The fields are read as signed coordinates; the color stays unsigned.
    c = {static_cast<int16_t>(f[0]), static_cast<int16_t>(f[1]), static_cast<int16_t>(f[2]),
         static_cast<int16_t>(f[3]), f[4]};
  } else {
    // A PSET is painted as the one-pixel rectangle from (x, y) to (x, y).
    c = {static_cast<int16_t>(f[0]), static_cast<int16_t>(f[1]), static_cast<int16_t>(f[0]),
         static_cast<int16_t>(f[1]), f[2]};
  }
  // Uses the larger of each pair plus one, so a reversed rectangle still fits: x1 10 and x2 3 need
  // a width of 11.
  if (!fixed_) frame::grow(canvas_, std::max<int>(c.x1, c.x2) + 1, std::max<int>(c.y1, c.y2) + 1);
  painted_ += frame::paint_call(canvas_, c);
}

std::optional<std::string> FrameCapture::incomplete() const {
  if (!stopped_at_) return std::nullopt;
  return "the frame shows the first " + std::to_string(*stopped_at_ - 1) + " of " + std::to_string(calls_) +
         " drawing calls: they painted more than " + std::to_string(kMaxPixels) + " pixels";
}

}  // namespace mipsmon

// The graphics device calls, the 64 x 64 preview bitmap and its printing.
#pragma once

#include <stdint.h>

namespace kolu {

// The image size in pixels; the drawing calls scale coordinates to preview
// cells by it. Set by the scene.
extern int Width;
extern int Height;

struct fill_block {
  int16_t x1, y1, x2, y2;
  uint16_t color;
};

struct pset_block {
  int16_t x, y;
  uint16_t color;
};

// bmap[x cell][y cell]; the 64 cells of one x cell are adjacent in memory.
extern uint16_t bmap[64][64];
extern const char char_set[65];

// The byte written to the progress port for every drawing call.
constexpr uint8_t progress_byte = 46;

// The palette and mode calls have C linkage too: tests record them on their
// way to the device by their plain names. Without graphics hardware they
// are accepted and ignored, except where said.
// Sets palette entry `index` to `color`.
extern "C" void GPALET(int index, int color);
// Clears the frame; here it prints a vertical tab (character 11), which the
// reference console holds.
void WIPE();
// Clears the graphics screen and shows it, once mode and palette are set.
void G_CLR_ON();
// Selects screen mode `mode` (size, colours and variant, from the frame layer).
extern "C" void CRTMOD(int mode);
// Hides the text cursor while the picture is rendered and printed.
void B_CUROFF();
// Shows the text cursor again, after the picture.
void B_CURON();
// The cycle counter (the runtime's timer): read at the start and the end of
// the timed work.
int ONTIME();
// The drawing calls have C linkage: a machine or tool that watches them (the
// monitor's frame capture, the host's frame tool) finds them by these plain
// names (contract/machine_contract.h lists them). Each writes one
// progress byte, then stores its colour in the preview cells it covers.
extern "C" {
// Fills the box x1..x2, y1..y2 (display coordinates, both ends included).
void FILL(const fill_block* b);
// Sets one pixel.
void PSET(const pset_block* b);
}
// Prints the preview: every other x cell as a line of 64 characters, the
// low six bits of each cell's colour picking its character in char_set.
void DISP();

// The preview cell of display coordinate v along an axis of n pixels: the
// quotient v * 64 / n reduced modulo 64 with its sign, so negative coordinates
// give negative cells, which are never stored. -1 for a non-positive n.
int cell_of(int v, int n);

}  // namespace kolu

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
// way to the device by their plain names.
extern "C" void GPALET(int index, int color);
void WIPE();
void G_CLR_ON();
extern "C" void CRTMOD(int mode);
void B_CUROFF();
void B_CURON();
int ONTIME();
// The drawing calls have C linkage: a machine or tool that watches them (the
// monitor's frame capture, the host's frame tool) finds them by these plain
// names (platform/mips/machine_contract.h lists them).
extern "C" {
void FILL(const fill_block* b);
void PSET(const pset_block* b);
}
void DISP();

// The preview cell of display coordinate v along an axis of n pixels: the
// quotient v * 64 / n reduced modulo 64 with its sign, so negative coordinates
// give negative cells, which are never stored. -1 for a non-positive n.
int cell_of(int v, int n);

}  // namespace kolu

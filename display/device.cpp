// Device calls without graphics hardware: drawing lands in the preview bitmap
// and the progress port, everything else is accepted and ignored.
#include "display/device.h"

#include "runtime/runtime.h"

namespace kolu {

int Width;
int Height;

uint16_t bmap[64][64];

// T stands before S: the picture has always been printed with this alphabet.
const char char_set[65] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRTSUVWXYZ#%";

void GPALET(int, int) {}
void G_CLR_ON() {}
void CRTMOD(int) {}
void B_CUROFF() {}
void B_CURON() {}

void WIPE() { printf("%c", 11); }

int ONTIME() { return timer(0); }

int cell_of(int v, int n) {
  if (n <= 0) return -1;
  return v * 64 / n % 64;  // v is a 16-bit coordinate: no overflow
}

void FILL(const fill_block* b) {
  progress(progress_byte);
  int a = cell_of(b->x1, Width);
  const int bx = cell_of(b->x2, Width);
  int c = cell_of(b->y1, Height);
  const int d = cell_of(b->y2, Height);
  // Negative cells lie outside the bitmap: only the cells from 0 on are stored.
  if (a < 0) a = 0;
  if (c < 0) c = 0;
  for (int x = a; x <= bx; ++x)
    for (int y = c; y <= d; ++y) bmap[x][y] = b->color;
}

void PSET(const pset_block* b) {
  progress(progress_byte);
  const int x = cell_of(b->x, Width);
  const int y = cell_of(b->y, Height);
  if (x >= 0 && y >= 0) bmap[x][y] = b->color;
}

void DISP() {
  printf("\n");
  for (int x = 0; x < 64; x += 2) {
    for (int y = 0; y < 64; ++y) printf("%c", char_set[bmap[x][y] & 63]);
    printf("\n");
  }
}

}  // namespace kolu

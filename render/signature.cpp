#include "render/signature.h"

#include "display/device.h"
#include "runtime/runtime.h"

uint32_t kolu_signature;

namespace kolu {

void sign_preview() {
  uint32_t h = kolu_signature;
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 64; ++y) h = sign_word(h, bmap[x][y]);
  kolu_signature = h;
}

int signature_verdict(uint32_t signature, uint32_t expected) {
  if (signature == expected) return 0;
  // The formatter's %x is signed: a 32-bit value goes out as two 16-bit halves.
  eprintf("result signature 0x%04x%04x differs from the reference 0x%04x%04x\n", static_cast<int>(signature >> 16),
          static_cast<int>(signature & 0xffff), static_cast<int>(expected >> 16), static_cast<int>(expected & 0xffff));
  return 1;
}

}  // namespace kolu

// The bump arena: blocks start on 16-byte offsets and are never given back.
#include "runtime/runtime.h"

namespace kolu {

unsigned char heap[heap_size] __attribute__((aligned(16)));
int heap_p = 0;

void* malloc(int size) {
  const int old = heap_p;
  // Written so that a negative size or an overflowing sum cannot wrap into a
  // valid offset: such requests simply do not fit.
  if (size < 0 || old > heap_size || size > heap_size - old) return nullptr;
  heap_p = ((old + size) | 15) + 1;
  return &heap[old];
}

void free(void*) {}

}  // namespace kolu

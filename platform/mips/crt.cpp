// What the start-up and the math library expect from a C runtime.  There is
// no C library on the machine; these are the few pieces actually used.
#include <stdint.h>

#include "runtime/port.h"

using Handler = void (*)();

extern "C" {

extern Handler __preinit_array_start[], __preinit_array_end[];
extern Handler __init_array_start[], __init_array_end[];
extern Handler __fini_array_start[], __fini_array_end[];

#ifdef KOLU_INTEGER_ONLY
// The integer-only image's cos, exp and pow (platform/mips/libm) report
// range and domain errors here, through __errno_location as the C
// library's errno.h asks: a plain word, as reaching a thread-local one
// would take rdhwr, an exception on a release 1 core.
int errno;
int* __errno_location() { return &errno; }
#else
// libm reports range and domain errors here.  Thread-local because libm
// reaches it through the thread pointer; start.S points that at the image's
// TLS block.
__thread int errno;
// The big-endian images' cos, exp and pow, built from the C library's
// sources (platform/mips/libm), reach it through this, as errno.h asks.
int* __errno_location() { return &errno; }
#endif

// Canary of libm's stack-protected functions.
uintptr_t __stack_chk_guard = 0x000aff0d;

[[noreturn]] void __stack_chk_fail() {
  for (const char* p = "stack smashing detected\n"; *p != '\0'; ++p)
    kolu::port::error_out(*p);
  kolu::port::end_run(1);
}

// Nothing to set up: the runtime has no state that needs it.
void __libc_init_first(int, int, int, int) {}

// Static constructors, if any source ever has them.
void _init() {
  for (Handler* h = __preinit_array_start; h != __preinit_array_end; ++h)
    (*h)();
  for (Handler* h = __init_array_start; h != __init_array_end; ++h)
    (*h)();
}

void _fini() {
  for (Handler* h = __fini_array_end; h != __fini_array_start;)
    (*--h)();
}

// The end of the run is signalled at once and runs no exit handlers, so
// there is nothing worth recording.
int atexit(void (*)()) { return 0; }

// The block operations a freestanding compiler may call for struct copies
// and clears (at -Os it does). Kept as plain loops: the attribute stops the
// compiler from turning a loop back into a call of itself.
#define KOLU_PLAIN_LOOP __attribute__((optimize("no-tree-loop-distribute-patterns")))

KOLU_PLAIN_LOOP void* memcpy(void* dst, const void* src, unsigned n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  while (n--) *d++ = *s++;
  return dst;
}

KOLU_PLAIN_LOOP void* memmove(void* dst, const void* src, unsigned n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    while (n--) d[n] = s[n];
  }
  return dst;
}

KOLU_PLAIN_LOOP void* memset(void* dst, int c, unsigned n) {
  auto* d = static_cast<unsigned char*>(dst);
  while (n--) *d++ = static_cast<unsigned char>(c);
  return dst;
}

KOLU_PLAIN_LOOP int memcmp(const void* a, const void* b, unsigned n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (; n--; ++p, ++q)
    if (*p != *q) return *p < *q ? -1 : 1;
  return 0;
}

}  // extern "C"

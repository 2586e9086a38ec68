#include "platform/host/draw_capture.h"

#include <utility>

namespace kolu::capture {

// Kept here for the wrappers below.
std::function<int(const std::vector<Call>&, int)> at_end_f;

void at_end(std::function<int(const std::vector<Call>& calls, int status)> f) { at_end_f = std::move(f); }

std::vector<Call>& calls() {
  static std::vector<Call> recorded;
  return recorded;
}

}  // namespace kolu::capture

// The real calls, and the wrappers the linker puts in their place.
extern "C" {
void __real_FILL(const kolu::fill_block* b);
void __real_PSET(const kolu::pset_block* b);
[[noreturn]] void __real__exit(int status);

void __wrap_FILL(const kolu::fill_block* b) {
  kolu::capture::calls().push_back({true, *b});
  __real_FILL(b);
}

void __wrap_PSET(const kolu::pset_block* b) {
  kolu::capture::calls().push_back({false, {b->x, b->y, b->x, b->y, b->color}});
  __real_PSET(b);
}

[[noreturn]] void __wrap__exit(int status) {
  if (kolu::capture::at_end_f) status = kolu::capture::at_end_f(kolu::capture::calls(), status);
  __real__exit(status);
}
}

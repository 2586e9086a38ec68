// The ray-sample rung: the real trace on every 37th camera ray of the
// sweep (200 rays), folded as the result signature's colour part and
// checked against the reference.  Prints "rays: 200 camera rays,
// sample-37 0xe615863d" after a line of 20 dots (one every 10 rays); on
// a mismatch names the first wrong ray and
// channel on the error stream and ends with failure.
#include "display/frame.h"
#include "probe.h"
#include "rays_reference.h"
#include "render/sample.h"

namespace {

static_assert(sizeof kSampleColours / sizeof kSampleColours[0] == kolu::sample_rays);

kolu::vector colours[kolu::sample_rays];

void err_double(uint64_t v) { probe::put_hex(kolu::port::error_out, v, 16); }

// The first channel that is not the reference's, named; false if none.
bool name_first_difference(int count) {
  const char* const names[3] = {"red", "green", "blue"};
  for (int i = 0; i < count; ++i) {
    const double got[3] = {colours[i].x, colours[i].y, colours[i].z};
    for (int c = 0; c < 3; ++c) {
      const uint64_t bits = __builtin_bit_cast(uint64_t, got[c]);
      if (bits == kSampleColours[i].channel[c]) continue;
      probe::err("rays: ray ");
      probe::put_dec(kolu::port::error_out, kSampleColours[i].index);
      probe::err(" ");
      probe::err(names[c]);
      probe::err(": got 0x");
      err_double(bits);
      probe::err(", want 0x");
      err_double(kSampleColours[i].channel[c]);
      probe::err("\n");
      return true;
    }
  }
  return false;
}

// A dot every 10 rays: on a core whose FPU is emulated the rung runs for
// minutes, and a hang must not look like it.  (A countdown, not traced %
// 10: gcc tests divisibility with rotr, which a release 1 core runs as
// srl.)
int rays_to_dot = 10;
void dot_every_ten(int) {
  if (--rays_to_dot != 0) return;
  rays_to_dot = 10;
  probe::out(".");
}

}  // namespace

int main(int, char**, char**) {
  kolu::read_data();
#ifdef PLANT
  // A planted fault for the rung's own test: the ambient share one bit off.
  kolu::amb = __builtin_bit_cast(double, __builtin_bit_cast(uint64_t, kolu::amb) ^ 1);
#endif
  kolu::Aspect = kolu::frame_aspect(kolu::Width, kolu::Height, kolu::bit);
  const int count = kolu::trace_sample(colours, dot_every_ten);
  probe::out("\n");
  const uint32_t sample = kolu::sample_signature(colours, count);
  if (count == kolu::sample_rays && sample == kSampleSignature) {
    probe::out("rays: ");
    probe::out_dec(count);
    probe::out(" camera rays, sample-37 0x");
    probe::out_hex32(sample);
    probe::out("\n");
    return 0;
  }
  if (!name_first_difference(count)) {
    probe::err("rays: ");
    probe::put_dec(kolu::port::error_out, count);
    probe::err(" camera rays, sample-37 0x");
    probe::put_hex(kolu::port::error_out, sample, 8);
    probe::err(", want 0x");
    probe::err_hex32(kSampleSignature);
    probe::err("\n");
  }
  return 1;
}

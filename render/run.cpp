// The run: scene, frame buffer, banner, the timed sweep and preview, the
// timing line, the end of the run.
#include "render/run.h"

#include "display/device.h"
#include "display/frame.h"
#include "render/scene.h"
#include "render/signature.h"
#include "runtime/runtime.h"

namespace kolu {

namespace {

// The interval in hundreds of ticks over the whole extended count: each
// wrap adds 2^32 ticks, of which the 32-bit difference already holds the
// one when t1 < t0.  2^32 / 100 = 42949672 rest 96, so no 64-bit division.
int hundreds(unsigned t0, unsigned t1, unsigned wraps) {
  const unsigned full = wraps - (t1 < t0 ? 1u : 0u);
  const unsigned diff = t1 - t0;
  return static_cast<int>(full * 42949672u + diff / 100u + (full * 96u + diff % 100u) / 100u);
}

}  // namespace

elapsed elapsed_time(int t0, int t1, unsigned wraps) {
  // Without wraps the difference is taken modulo 2^32 and read as signed, so
  // a counter that wrapped once between the readings still gives the right
  // interval.
  const int s = wraps == 0 ? static_cast<int>(static_cast<unsigned>(t1) - static_cast<unsigned>(t0)) / 100
                           : hundreds(static_cast<unsigned>(t0), static_cast<unsigned>(t1), wraps);
  const int m = s / 60;
  const int hours = m / 60;
  return {hours, m - hours * 60, s - m * 60, s, wraps == 0 && t0 == t1};
}

void print_timing(const elapsed& e) {
  printf(" Total time took %d:%d:%d(%d).%s\n", e.hours, e.minutes, e.seconds, e.total,
         e.counter_still ? " Count did not move." : "");
}

int main(int, char**, char**) {
  read_data();
  Aspect = init_frame_buffer(Width, Height, bit, dither, 1);
  printf("KOLU(KOva-LUsen ray tracing)\n");
  printf("modified version\n");
  printf("\tkolu: a bare-metal MIPS ray-tracing benchmark\n");
  printf("\n");
  B_CUROFF();
  const int t0 = ONTIME();
  Ray_Trace();
  DISP();
  const int t1 = ONTIME();
  const unsigned wraps = timer_wraps();
  // The preview joins the signature outside the timed interval.
  sign_preview();
  const elapsed e = elapsed_time(t0, t1, wraps);
  B_CURON();
  print_timing(e);
  term_frame_buffer(0);
  // Every colour must be the reference's: a machine that computed one
  // differently prints the same console but ends with failure.
  exit(signature_verdict(kolu_signature, kolu_signature_expected));
}

}  // namespace kolu

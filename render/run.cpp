// The run: scene, frame buffer, banner, the timed sweep and preview, the
// timing line, the end of the run.
#include "render/run.h"

#include "display/device.h"
#include "display/frame.h"
#include "render/scene.h"
#include "render/signature.h"
#include "runtime/runtime.h"

namespace kolu {

elapsed elapsed_time(int t0, int t1) {
  // The difference is taken modulo 2^32 and read as signed, so a counter that
  // wrapped once between the readings still gives the right interval.
  const int s = static_cast<int>(static_cast<unsigned>(t1) - static_cast<unsigned>(t0)) / 100;
  const int m = s / 60;
  const int hours = m / 60;
  return {hours, m - hours * 60, s - m * 60, s};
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
  // The preview joins the signature outside the timed interval.
  sign_preview();
  const elapsed e = elapsed_time(t0, t1);
  B_CURON();
  printf(" Total time took %d:%d:%d(%d).\n", e.hours, e.minutes, e.seconds, e.total);
  term_frame_buffer(0);
  // Every colour must be the reference's: a machine that computed one
  // differently prints the same console but ends with failure.
  exit(signature_verdict(kolu_signature, kolu_signature_expected));
}

}  // namespace kolu

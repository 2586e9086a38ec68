// The sweep of the whole image and the soft-shadow estimate of single points,
// on the built-in scene.
#include <benchmark/benchmark.h>

#include "display/frame.h"
#include "render/scene.h"
#include "runtime/runtime.h"

namespace {

// The scene, the frame buffer and the coverage mesh, as the run sets them up.
void set_up() {
  kolu::read_data();
  if (kolu::frame_type != -1) kolu::term_frame_buffer(0);
  kolu::Aspect = kolu::init_frame_buffer(kolu::Width, kolu::Height, kolu::bit, kolu::dither, 0);
  kolu::heap_p = 0;
}

void BM_Ray_Trace(benchmark::State& state) {
  set_up();
  for (auto _ : state) {
    kolu::heap_p = 0;  // the sweep takes its mesh from the arena each time
    kolu::Ray_Trace();
  }
  state.SetItemsProcessed(state.iterations() * 86 * 86);
  state.SetLabel("items: camera rays");
}
BENCHMARK(BM_Ray_Trace)->Unit(benchmark::kMillisecond);

// A point on the ground in the shadow of ring sphere 0 (umbra), one on its
// edge (penumbra), one in full light.
kolu::vector ground_point(int which) {
  const kolu::vector centre = {25, 75, 0};  // sphere 0 seen along the light
  if (which == 0) return centre;
  kolu::vector P = centre;
  for (double step = 0; step < 200; step += 0.25) {
    P = {centre.x + step, centre.y, 0};
    const double share = kolu::shadowing(P, kolu::lit[0], -1);
    if (which == 1 ? share > 0 && share < 1 : share == 1) break;
  }
  return P;
}

void BM_shadowing(benchmark::State& state) {
  set_up();
  kolu::depth_buffer = static_cast<int**>(kolu::malloc(kolu::mesh * static_cast<int>(sizeof(int*))));
  for (int i = 0; i < kolu::mesh; ++i) kolu::depth_buffer[i] = static_cast<int*>(kolu::malloc(kolu::mesh * 4));
  const kolu::vector P = ground_point(static_cast<int>(state.range(0)));
  double share = 0;
  for (auto _ : state) {
    share = kolu::shadowing(P, kolu::lit[0], -1);
    benchmark::DoNotOptimize(share);
  }
  state.counters["share"] = share;
}
BENCHMARK(BM_shadowing)->Arg(0)->Arg(1)->Arg(2)->ArgName("umbra_penumbra_light");

}  // namespace

BENCHMARK_MAIN();

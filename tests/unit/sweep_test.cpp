/*
 * Runs the built-in scene through Ray_Trace and checks what the capture port recorded (progress
 * bytes, console and error text), the arena pointer heap_p and the window height dv. Cases cover a
 * full run, each mesh size, an empty window, an arena left with 100 bytes and a grid too large to
 * size. Between runs heap_p is set back to 0, read_data restores the scene and test::reset clears
 * the captured output, so each run starts from the same state.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "display/device.h"
#include "display/frame.h"
#include "render/scene.h"
#include "runtime/runtime.h"
#include "tests/capture_port.h"
#include "tests/unit/scene_fixture.h"

namespace kolu {
namespace {

using Sweep = test::BuiltInScene;

TEST_F(Sweep, BuiltInRunDrawsEveryBlockOnce) {
  Ray_Trace();
  // One progress byte per block: 86 × 86 = 7396.
  EXPECT_EQ(test::machine().progress_bytes, 86u * 86u);
  EXPECT_EQ(test::machine().progress_last, '.');
  EXPECT_NEAR(dv, 133.33333333333334, 1e-12);
  // 20 pointers and 20 columns of 20 ints, each request rounded past a multiple of 16.
  const int pointers = ((20 * static_cast<int>(sizeof(int*))) | 15) + 1;
  // With 8-byte pointers: (160 | 15) + 1 = 176; each column of 80 bytes becomes (80 | 15) + 1 =
  // 96.
  EXPECT_EQ(heap_p, pointers + 20 * 96);
  EXPECT_EQ(test::machine().console, "");
}

TEST_F(Sweep, EveryMeshSizeRunsTheWholeImage) {
  // 0: no shadows, 1: hard shadows from one ray, 2: the smallest grid.
  const struct {
    int mesh, heap_p;
  } cases[] = {{0, 0}, {1, 0}, {2, ((2 * static_cast<int>(sizeof(int*))) | 15) + 1 + 2 * 16}};
  uint16_t unshadowed[64][64];
  for (const auto& c : cases) {
    heap_p = 0;
    read_data();
    mesh = c.mesh;
    test::reset();
    Ray_Trace();
    EXPECT_EQ(heap_p, c.heap_p) << "mesh " << c.mesh;
    EXPECT_EQ(test::machine().progress_bytes, 86u * 86u) << "mesh " << c.mesh;
    EXPECT_EQ(test::machine().console + test::machine().error, "");
    // The unshadowed image from mesh 0 comes first in the cases, so every later mesh is compared
    // against it.
    if (c.mesh == 0) std::memcpy(unshadowed, bmap, sizeof bmap);
    else EXPECT_NE(std::memcmp(unshadowed, bmap, sizeof bmap), 0) << "no shadow with mesh " << c.mesh;
  }
}

TEST_F(Sweep, EmptyWindowTracesNothingButSetsTheWindowHeight) {
  x1 = 10;
  x2 = 9;
  // Zeroing dv first shows that the run itself sets it, even with x1 > x2.
  dv = 0;
  Ray_Trace();
  EXPECT_EQ(test::machine().progress_bytes, 0u);
  EXPECT_NE(dv, 0);
  EXPECT_GT(heap_p, 0);
}

TEST_F(Sweep, ArenaExhaustedEndsTheRunWithBothMessages) {
  // Leaves 100 bytes, so the grid's first or second request fails.
  malloc(heap_size - 100);
  try {
    Ray_Trace();
    FAIL() << "the run went on";
  } catch (const test::run_ended& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(test::machine().console, "error 0:\n");
  const int pointers = 20 * static_cast<int>(sizeof(int*));
  // A request can grow by up to 16 bytes when rounded: 4-byte pointers (80) fit, so the 80-byte
  // column fails; 8-byte ones (160) fail at once.
  const int failed = pointers <= 100 - 16 ? 80 : pointers;
  EXPECT_EQ(test::machine().error, "can't get memory: " + std::to_string(failed) + " byte\n");
}

TEST_F(Sweep, AGridTooLargeToCountInBytesIsOutOfMemory) {
  mesh = 1 << 29;  // its pointer array alone would need more than 2^31 bytes
  EXPECT_THROW(Ray_Trace(), test::run_ended);
  EXPECT_EQ(test::machine().console, "error 0:\n");
  // The expected size stops at 2^31 - 1 and does not wrap.
  EXPECT_EQ(test::machine().error, "can't get memory: 2147483647 byte\n");
  EXPECT_EQ(heap_p, 0);
}

}  // namespace
}  // namespace kolu

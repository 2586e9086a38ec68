// A fixture for tests that sweep the built-in scene: the scene read, the frame
// buffer open (not cleared), the arena and the capture machine fresh; the
// scene and the arena restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include "display/frame.h"
#include "render/scene.h"
#include "runtime/runtime.h"
#include "tests/capture_port.h"

namespace kolu::test {

class BuiltInScene : public testing::Test {
 protected:
  void SetUp() override {
    reset();
    heap_p = 0;
    if (frame_type != -1) term_frame_buffer(0);
    read_data();
    Aspect = init_frame_buffer(Width, Height, bit, dither, 0);
  }
  void TearDown() override {
    term_frame_buffer(0);
    heap_p = 0;
    read_data();
  }
};

}  // namespace kolu::test

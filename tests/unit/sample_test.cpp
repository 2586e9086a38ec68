// The ray sample on the host build: the same rays, colours and fold as the
// ladder's ray-sample rung, against an independent implementation's
// (reference/sample37.txt and sample-37 in reference/signature.txt).
#include <stdint.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/frame.h"
#include "render/sample.h"
#include "tests/unit/reference_values.h"
#include "tests/unit/scene_fixture.h"

namespace kolu {
namespace {

struct Row {
  int index;
  uint64_t channel[3];
};

std::vector<Row> reference_rows() {
  std::ifstream in(KOLU_REFERENCE_DIR "/sample37.txt");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row r;
    fields >> r.index >> std::hex >> r.channel[0] >> r.channel[1] >> r.channel[2];
    if (fields) rows.push_back(r);
  }
  return rows;
}

class RaySample : public test::BuiltInScene {};

TEST_F(RaySample, ColoursAreTheReferencesBitForBit) {
  const std::vector<Row> rows = reference_rows();
  ASSERT_EQ(rows.size(), 200u);
  vector colours[sample_rays];
  ASSERT_EQ(trace_sample(colours), 200);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(rows[i].index, 37 * i);
    const double got[3] = {colours[i].x, colours[i].y, colours[i].z};
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(__builtin_bit_cast(uint64_t, got[c]), rows[i].channel[c]) << "ray " << rows[i].index << " channel " << c;
  }
}

TEST_F(RaySample, FoldIsTheReferenceSample37) {
  vector colours[sample_rays];
  const int count = trace_sample(colours);
  const auto reference = test::reference_values();
  ASSERT_EQ(reference.count("sample-37"), 1u);
  EXPECT_EQ(sample_signature(colours, count), reference.at("sample-37"));
}

TEST_F(RaySample, OneBitOfOneColourChangesTheFold) {
  vector colours[sample_rays];
  const int count = trace_sample(colours);
  const uint32_t clean = sample_signature(colours, count);
  colours[199].z = __builtin_bit_cast(double, __builtin_bit_cast(uint64_t, colours[199].z) ^ (1ull << 40));
  EXPECT_NE(sample_signature(colours, count), clean);
}

// The rung takes the aspect without opening the frame buffer.
TEST_F(RaySample, FrameAspectIsTheOpenedFramesAspect) {
  EXPECT_EQ(frame_aspect(Width, Height, bit), Aspect);
  EXPECT_EQ(frame_aspect(Width, Height, bit), 1.5);  // the 256 x 256 display's pixel shape
}

}  // namespace
}  // namespace kolu

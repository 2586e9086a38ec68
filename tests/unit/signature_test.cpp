// The result signature: the built-in run's against the reference values of an
// independent implementation, its reach (one bit of any colour word), and the
// run's verdict.
#include <stdint.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "display/device.h"
#include "render/scene.h"
#include "render/signature.h"
#include "runtime/runtime.h"
#include "tests/capture_port.h"
#include "tests/unit/reference_values.h"
#include "tests/unit/scene_fixture.h"

namespace kolu {
namespace {

class Signature : public test::BuiltInScene {
 protected:
  void SetUp() override {
    BuiltInScene::SetUp();
    std::memset(bmap, 0, sizeof bmap);
    reference = test::reference_values();
    ASSERT_EQ(reference.count("colours-only"), 1u);
    ASSERT_EQ(reference.count("signature"), 1u);
  }
  std::map<std::string, uint32_t> reference;
};

TEST_F(Signature, BuiltInRunGivesTheReferenceValues) {
  Ray_Trace();
  EXPECT_EQ(kolu_signature, reference["colours-only"]) << std::hex << kolu_signature;
  sign_preview();
  EXPECT_EQ(kolu_signature, reference["signature"]) << std::hex << kolu_signature;
}

TEST_F(Signature, TheBuiltInExpectationIsTheReference) {
  EXPECT_EQ(kolu_signature_expected, reference["signature"]) << std::hex << kolu_signature_expected;
}

TEST_F(Signature, AOneUlpChangeOfOneSphereColourKeepsThePreviewButNotTheSignature) {
  Ray_Trace();
  sign_preview();
  uint16_t preview[64][64];
  std::memcpy(preview, bmap, sizeof bmap);
  atr[2].color.x = std::nextafter(atr[2].color.x, 1.0);
  heap_p = 0;
  Ray_Trace();
  EXPECT_NE(kolu_signature, reference["colours-only"]);
  EXPECT_EQ(std::memcmp(preview, bmap, sizeof bmap), 0) << "the change shows in the preview: pick a smaller one";
  sign_preview();
  EXPECT_NE(kolu_signature, reference["signature"]);
}

// The step is a bijection of h for every word and of the word for every h, so
// no single changed bit of a colour can go unseen.
TEST(SignatureOfColours, EverySingleBitOfAColourChangesIt) {
  const vector colour = {0.484, 0.774, 1.0};
  const uint32_t h = sign_colour(signature_basis, colour);
  for (int channel = 0; channel < 3; ++channel)
    for (int b = 0; b < 64; ++b) {
      double c[3] = {colour.x, colour.y, colour.z};
      c[channel] = __builtin_bit_cast(double, __builtin_bit_cast(uint64_t, c[channel]) ^ (uint64_t{1} << b));
      EXPECT_NE(sign_colour(signature_basis, {c[0], c[1], c[2]}), h) << "channel " << channel << " bit " << b;
    }
}

TEST(SignatureOfColours, ChannelsAndHalvesGoInOrder) {
  // Swapping two channels, or the halves of one, gives another value.
  const uint32_t h = sign_colour(signature_basis, {0.25, 0.5, 0.75});
  EXPECT_NE(sign_colour(signature_basis, {0.5, 0.25, 0.75}), h);
  const double swapped = __builtin_bit_cast(double, (__builtin_bit_cast(uint64_t, 0.25) << 32) |
                                                         (__builtin_bit_cast(uint64_t, 0.25) >> 32));
  EXPECT_NE(sign_colour(signature_basis, {swapped, 0.5, 0.75}), h);
}

// The signature is defined on values, so that it is one number in both byte
// orders: a double goes in as its low word, then its high word, whatever
// order memory keeps them in; a preview cell as one 16-bit value.  The
// expected values are FNV-1a's steps worked out by hand (in Python) on the
// words named in each comment; a fold of the bytes as memory holds them
// would give 0x7f4119ca for 0.1 on a big-endian machine.
TEST(SignatureOfValues, ADoubleGoesInAsLowWordThenHighWord) {
  // 0.1 is 0x3fb999999999999a: words 0x9999999a, then 0x3fb99999.
  EXPECT_EQ(sign_double(signature_basis, 0.1), 0xb411077cu);
}

TEST(SignatureOfValues, APreviewCellGoesInAsOneValue) {
  // Cells [0][0] = 0x1234 and [0][1] = 0x5678, the other 4094 zero, each
  // one word from the basis: a fold of bmap's memory as 32-bit words
  // would take the two cells as one word.
  std::memset(bmap, 0, sizeof bmap);
  bmap[0][0] = 0x1234;
  bmap[0][1] = 0x5678;
  kolu_signature = signature_basis;
  sign_preview();
  EXPECT_EQ(kolu_signature, 0x20223659u);
  std::memset(bmap, 0, sizeof bmap);
}

struct verdict_case {
  uint32_t signature, expected;
  int status;
  const char* error;
};

TEST(SignatureVerdict, SuccessOnlyForTheExpectedValue) {
  const verdict_case cases[] = {
      {0xe9c980b3, 0xe9c980b3, 0, ""},
      {0x00000000, 0x00000000, 0, ""},
      {0x0000ffff, 0xe9c980b3, 1, "result signature 0x0000ffff differs from the reference 0xe9c980b3\n"},
      {0x80000000, 0x7fffffff, 1, "result signature 0x80000000 differs from the reference 0x7fffffff\n"},
      {0xe9c980b2, 0xe9c980b3, 1, "result signature 0xe9c980b2 differs from the reference 0xe9c980b3\n"},
  };
  for (const verdict_case& c : cases) {
    test::reset();
    EXPECT_EQ(signature_verdict(c.signature, c.expected), c.status) << std::hex << c.signature;
    EXPECT_EQ(test::machine().error, c.error);
    EXPECT_EQ(test::machine().console, "");
  }
}

}  // namespace
}  // namespace kolu

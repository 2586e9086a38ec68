// The machine's memory plan: which segments fit RAM, and the rights of each
// page around them.
#include "tools/mipsmon/machine/memory_map.h"

#include <gtest/gtest.h>

#include <unicorn/unicorn.h>

#include <cstdint>

namespace {

constexpr uint32_t kRamTop = 0x01000000;  // 16 MiB of RAM, as the machine's contract gives it

mipsmon::ElfImage image_of(uint32_t vaddr, uint32_t memsz, bool executable, bool writable) {
  mipsmon::ElfImage image;
  image.segments.push_back(mipsmon::Segment{vaddr, memsz, {}, executable, writable});
  return image;
}

// The rights of the region holding physical address `at`.
uint32_t rights_at(const mipsmon::MemoryPlan& plan, uint32_t at) {
  for (const mipsmon::Region& r : plan.ram)
    if (at >= r.start && at - r.start < r.size) return r.prot;
  ADD_FAILURE() << "no region holds " << at;
  return 0;
}

struct FitCase {
  uint32_t vaddr, memsz;
  bool fits;
};

TEST(MemoryPlan, SegmentsFitRamUpToItsLastByte) {
  const FitCase cases[] = {
      {0x80000000 + kRamTop - 0x1000, 0x1000, true},   // ends exactly at the top, kseg0
      {0xa0000000 + kRamTop - 0x10, 0x10, true},       // and through kseg1
      {0x80000000 + kRamTop - 0x1000, 0x1001, false},  // one byte beyond
      {0x80000000 + kRamTop, 4, false},
      {0x00400000, 4, false},  // kuseg: nothing there
  };
  for (const FitCase& c : cases) {
    bool fitted = true;
    try {
      (void)mipsmon::plan_memory(image_of(c.vaddr, c.memsz, false, true), false);
    } catch (const mipsmon::ElfError&) {
      fitted = false;
    }
    EXPECT_EQ(fitted, c.fits) << std::hex << c.vaddr << " + " << c.memsz;
  }
}

// A segment that ends on a page boundary gives its rights to its own pages
// only: the next page is plain RAM, readable and writable, not executable.
TEST(MemoryPlan, RightsEndWithTheSegmentsLastPage) {
  const auto plan = mipsmon::plan_memory(image_of(0x80100000, 0x2000, true, false), false);
  EXPECT_EQ(rights_at(plan, 0x100000), UC_PROT_READ | UC_PROT_EXEC);
  EXPECT_EQ(rights_at(plan, 0x101fff), UC_PROT_READ | UC_PROT_EXEC);
  EXPECT_EQ(rights_at(plan, 0x102000), UC_PROT_READ | UC_PROT_WRITE);
  EXPECT_EQ(rights_at(plan, 0xfffff), UC_PROT_READ | UC_PROT_WRITE);
  ASSERT_EQ(plan.code.size(), 1u);
  EXPECT_EQ(plan.code[0].start, 0x100000u);
  EXPECT_EQ(plan.code[0].size, 0x2000u);
}

// Pages shared by two segments take the union of their rights; the vector
// page is executable only when asked for.
TEST(MemoryPlan, SharedPagesAndTheVectorPage) {
  mipsmon::ElfImage image = image_of(0x80100000, 0x10, true, false);
  image.segments.push_back(mipsmon::Segment{0x80100010, 0x10, {}, false, true});
  const auto plan = mipsmon::plan_memory(image, true);
  EXPECT_EQ(rights_at(plan, 0x100000), UC_PROT_READ | UC_PROT_WRITE | UC_PROT_EXEC);
  EXPECT_EQ(rights_at(plan, 0x0), UC_PROT_READ | UC_PROT_WRITE | UC_PROT_EXEC);
  EXPECT_EQ(rights_at(mipsmon::plan_memory(image, false), 0x0), UC_PROT_READ | UC_PROT_WRITE);
}

}  // namespace

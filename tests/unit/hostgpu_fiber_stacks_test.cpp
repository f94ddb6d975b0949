// The fibers' stacks: a worker's 256 stacks take four mappings, not one or two each; a
// write below a stack faults where the kernel has guard regions, and is found by the
// guard page's pattern where it has not.
#include "hostgpu/fiber_stacks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using grel::hostgpu::FiberStack;
using grel::hostgpu::FiberStacks;

int mapping_count() {
  std::ifstream maps("/proc/self/maps");
  int lines = 0;
  for (std::string line; std::getline(maps, line);) ++lines;
  return lines;
}

void write_below(const FiberStack& stack) { static_cast<volatile unsigned char*>(stack.bottom)[-1] = 1; }

const char* guards_name(FiberStacks::Guards guards) {
  return guards == FiberStacks::Guards::best ? "best" : "pattern";
}

class FiberStacksIn : public testing::TestWithParam<FiberStacks::Guards> {};

TEST_P(FiberStacksIn, TwoHundredFiftySixStacksTakeFourMappings) {
  std::vector<FiberStack> taken;
  taken.reserve(256);
  const int before = mapping_count();
  FiberStacks stacks(GetParam());
  for (int i = 0; i < 256; ++i) taken.push_back(stacks.allocate());
  // Four for the stacks (a sanitizer's runtime may map a little of its own); a stack
  // mapped alone with an mprotect'ed guard page took two.
  EXPECT_LE(mapping_count() - before, 8);
  std::set<std::uintptr_t> bottoms;
  for (const FiberStack& stack : taken) {
    ASSERT_EQ(stack.size, FiberStacks::stack_size);
    bottoms.insert(reinterpret_cast<std::uintptr_t>(stack.bottom));
    auto* bytes = static_cast<volatile unsigned char*>(stack.bottom);
    bytes[0] = 1;
    bytes[stack.size - 1] = 1;
  }
  // Apart by at least a stack and its guard page.
  EXPECT_EQ(bottoms.size(), taken.size());
  for (auto it = bottoms.begin(); std::next(it) != bottoms.end(); ++it) {
    EXPECT_GT(*std::next(it) - *it, FiberStacks::stack_size);
  }
  EXPECT_TRUE(stacks.guards_intact());
}

INSTANTIATE_TEST_SUITE_P(Guards, FiberStacksIn, testing::Values(FiberStacks::Guards::best, FiberStacks::Guards::pattern),
                         [](const testing::TestParamInfo<FiberStacks::Guards>& info) {
                           return std::string(guards_name(info.param));
                         });

TEST(FiberStacks, AWriteIntoAPatternGuardPageIsFoundOnce) {
  FiberStacks stacks(FiberStacks::Guards::pattern);
  ASSERT_FALSE(stacks.guards_fault());
  std::vector<FiberStack> taken;
  for (int i = 0; i < 70; ++i) taken.push_back(stacks.allocate());
  write_below(taken[66]);
  EXPECT_FALSE(stacks.guards_intact());
  // The pattern is renewed: the next check is of what ran since.
  EXPECT_TRUE(stacks.guards_intact());
}

TEST(FiberStacks, AWriteIntoAGuardRegionFaults) {
  FiberStacks stacks;
  if (!stacks.guards_fault()) GTEST_SKIP() << "this kernel makes no guard regions (Linux 6.13 on does)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const FiberStack stack = stacks.allocate();
  EXPECT_DEATH(write_below(stack), "");
}

}  // namespace

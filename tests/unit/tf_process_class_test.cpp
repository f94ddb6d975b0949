// Class processing's arithmetic: how a class is cut into segments, and which factor
// records of the result buffer are shown.
#include <gtest/gtest.h>

#include <cstddef>

#include "driver/run_state.h"
#include "tf/process_class.h"

namespace {

// A full segment is 4194304 bits, which makes 512 blocks of 8192.
constexpr uint64_t segment_bits = 4u << 20;
constexpr uint32_t process_bits = 8192;

// The two sizes are the fields that matter to these cases; the rest of the state stays zero. Being
// static, the state outlives the reference handed out.
run_state& sieve_sizes() {
  static run_state state{};
  state.gpusieve_size = static_cast<int>(segment_bits);
  state.gpusieve_process_size = static_cast<int>(process_bits);
  return state;
}

struct segment_case {
  const char* what;
  uint64_t k;
  uint64_t k_last;
  segment_plan expected;
};

template <std::size_t N>
void expect_plans(const segment_case (&cases)[N]) {
  for (const segment_case& c : cases) {
    const segment_plan plan = plan_segment(c.k, c.k_last, sieve_sizes());
    EXPECT_EQ(plan.candidates, c.expected.candidates) << c.what;
    if (plan.candidates == 0) continue;
    EXPECT_EQ(plan.blocks, c.expected.blocks) << c.what;
    EXPECT_EQ(plan.bits, c.expected.bits) << c.what;
    EXPECT_EQ(plan.last, c.expected.last) << c.what;
    // Not the last: the next segment's first k is a k of the class.
    if (!plan.last) {
      EXPECT_GE(c.k_last - c.k, 4620 * segment_bits) << c.what;
    }
  }
}

TEST(PlanSegment, CutsTheClassIntoSegments) {
  const uint64_t k = 1000003;
  const segment_case cases[] = {
      {"first k beyond the last", k, k - 1, {0, 1, process_bits, true}},
      {"one candidate: one block, its other bits cleared", k, k, {1, 1, process_bits, true}},
      {"a short segment of whole blocks", k, k + 4620 * (process_bits - 1), {process_bits, 1, process_bits, true}},
      {"one more candidate needs a second block", k, k + 4620 * process_bits,
       {process_bits + 1, 2, 2 * process_bits, true}},
      {"exactly one full segment", k, k + 4620 * (segment_bits - 1), {segment_bits, 512, segment_bits, true}},
      {"a full segment with more to follow", k, k + 4620 * segment_bits,
       {segment_bits + 1, 512, segment_bits + 1, false}},
      {"the last k of a class may lie 4619 below k_last", k, k + 4619, {1, 1, process_bits, true}},
  };
  expect_plans(cases);
}

// At the top of the k space the next segment's first k would pass 2^64 - 1: the plan
// ends the class there, and a k far above k_last (a stage whose k_max lies below its
// k_min) leaves no candidate.
TEST(PlanSegment, NoSumPassesTwoToTheSixtyFour) {
  const uint64_t top = UINT64_MAX;
  const uint64_t step = 4620 * segment_bits;
  const uint64_t whole_space = 3992801747556181;  // k = 1, 4621, ... below 2^64
  const segment_case cases[] = {
      {"the last k of the space", top, top, {1, 1, process_bits, true}},
      {"a short class below the top", top - 551615, top, {120, 1, process_bits, true}},
      {"one full segment up to the top", top - step + 1, top, {segment_bits, 512, segment_bits, true}},
      {"a full segment, one more below the top", top - step, top, {segment_bits + 1, 512, segment_bits + 1, false}},
      {"the whole space", 1, top, {whole_space, 512, whole_space, false}},
      {"k_max below k_min", 1500000000000000, 1200000000000000, {0, 1, process_bits, true}},
      {"k just past the top's last candidate", top, top - 1, {0, 1, process_bits, true}},
  };
  expect_plans(cases);
}

TEST(FactorRecordsShown, AtMostTenAndNoneThatReachTheVerificationArea) {
  struct shown_case {
    int count;
    uint32_t record_words;
    int shown;
  };
  const shown_case cases[] = {
      {0, 3, 0},   {1, 3, 1},  {9, 3, 9},  {10, 3, 10}, {12, 3, 10},
      {10, 7, 10},                          // 2 + 10 * 7 = 72 words
      {10, 8, 9},  {12, 8, 9}, {9, 8, 9},   // a tenth record of 8 words would reach word 82
      {10, 9, 8},                           // 78 / 9
      {-1, 3, 0},                           // word 0 read as a signed count
      {3, 0, 0},                            // no record length: nothing to read
  };
  for (const shown_case& c : cases) {
    EXPECT_EQ(result_layout::records_shown(c.count, c.record_words), c.shown)
        << "count " << c.count << ", " << c.record_words << " words a record";
  }
}

}  // namespace

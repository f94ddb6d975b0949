// Class processing's arithmetic: how a class is cut into segments, and which factor
// records of the result buffer are shown.
#include <gtest/gtest.h>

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

TEST(PlanSegment, CutsTheClassIntoSegments) {
  const uint64_t k = 1000003;
  // Candidates lie 4620 apart, so their number is (k_last - k) / 4620 + 1, rounded down: a
  // distance of 4619 still gives one. Blocks round up, so 8193 candidates need 2 blocks and 16384
  // bits. Blocks stop at 512, while the candidate count goes on to show that more follows.
  const segment_case cases[] = {
      {"first k beyond the last", k, k - 1, {0, 1, process_bits}},
      {"one candidate: one block, its other bits cleared", k, k, {1, 1, process_bits}},
      {"a short segment of whole blocks", k, k + 4620 * (process_bits - 1), {process_bits, 1, process_bits}},
      {"one more candidate needs a second block", k, k + 4620 * process_bits, {process_bits + 1, 2, 2 * process_bits}},
      {"exactly one full segment", k, k + 4620 * (segment_bits - 1), {segment_bits, 512, segment_bits}},
      {"a full segment with more to follow", k, k + 4620 * segment_bits, {segment_bits + 1, 512, segment_bits + 1}},
      {"the last k of a class may lie 4619 below k_last", k, k + 4619, {1, 1, process_bits}},
  };
  for (const segment_case& c : cases) {
    const segment_plan plan = plan_segment(c.k, c.k_last, sieve_sizes());
    EXPECT_EQ(plan.candidates, c.expected.candidates) << c.what;
    // With no candidates there is nothing to sieve, so blocks and bits are left unchecked.
    if (plan.candidates == 0) continue;
    EXPECT_EQ(plan.blocks, c.expected.blocks) << c.what;
    EXPECT_EQ(plan.bits, c.expected.bits) << c.what;
  }
}

TEST(FactorRecordsShown, AtMostTenAndNoneThatReachTheVerificationArea) {
  struct shown_case {
    int count;
    uint32_t record_words;
    int shown;
  };
  // Records start at word 2 and must end by word 80, so at most 78 / record_words fit, and no more
  // than ten are shown: 8 words give 9 records, 9 words give 8.
  const shown_case cases[] = {
      {0, 3, 0},   {1, 3, 1},  {9, 3, 9},  {10, 3, 10}, {12, 3, 10},
      {10, 7, 10},                          // 2 + 10 * 7 = 72 words
      {10, 8, 9},  {12, 8, 9}, {9, 8, 9},   // a tenth record of 8 words would reach word 82
      {10, 9, 8},                           // 78 / 9
      {-1, 3, 0},                           // word 0 read as a signed count
      {3, 0, 0},                            // no record length: nothing to read
  };
  for (const shown_case& c : cases) {
    EXPECT_EQ(factor_records_shown(c.count, c.record_words), c.shown)
        << "count " << c.count << ", " << c.record_words << " words a record";
  }
}

}  // namespace

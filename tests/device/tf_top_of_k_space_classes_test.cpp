// Stages at the top of the k space, just below 2^64, where a class's next segment or even
// its first k would lie past 2^64 - 1: every class ends, and the candidates the launches
// test are exactly those a plain count keeps, k by k. With 54 sieving primes the sieve
// removes exactly the candidates divisible by 13 to 251, so the count is exact.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

#include "device/tf_test_stage_state.h"
#include "driver/run_state.h"
#include "gpusieve/gpusieve_init.h"
#include "gpusieve/gpusieve_launch.h"
#include "hostgpu/gpu_runtime.h"
#include "tf/candidate_space.h"
#include "tf/kernel_selection.h"
#include "tf/process_class.h"
#include "verify/verify_launch.h"

namespace {

constexpr uint32_t exponent = 36;
constexpr uint64_t top = UINT64_MAX;

// q = k·2^36 + 1 from k odd on, without a divisor from 2 to 251: what the class choice
// and a sieve with the primes up to 251 keep.
bool kept(uint64_t k) {
  if (k % 2 == 0) return false;
  for (uint64_t d = 3; d <= 251; ++d) {
    if ((k % d * ((uint64_t{1} << exponent) % d) + 1) % d == 0) return false;
  }
  return true;
}

uint64_t kept_in(const k_range& range) {
  uint64_t count = 0;
  for (uint64_t k = range.lo;; ++k) {
    count += kept(k);
    if (k == range.hi) return count;
  }
}

void set_up_stage(run_state& state, const k_range& range) {
  tf_device_test::init_test_stage_state(state);
  state.gpusieve_primes = 54;
  state.gpusieve_primes_auto = 0;
  state.is_fermat = 1;
  state.exponent = exponent;
  state.bit_min = 99;
  state.bit_max = 100;
  state.bit_max_stage = 100;
  state.k_min = range.lo;
  state.k_max = range.hi;
  choose_stage_kernel(state);
  gpusieve_init(state);
  gpusieve_init_exponent(state);
  write_stage_verification_record(state, range.lo);
}

struct top_stage {
  const char* what;
  k_range range;
};

void PrintTo(const top_stage& stage, std::ostream* out) { *out << stage.what; }

class TopOfKSpace : public testing::TestWithParam<top_stage> {};

TEST_P(TopOfKSpace, EveryClassEndsAndTestsExactlyTheCandidatesKept) {
  const k_range range = GetParam().range;
  run_state state{};
  set_up_stage(state, range);
  uint64_t tested = 0;
  int failed_checks = 0;
  const launch_checker count = [&](run_state& launch_state, uint64_t av) {
    tested += tested_candidates(launch_state, av);
    const launch_check_result result = check_launch(launch_state, av).result;
    failed_checks += result != launch_check_result::passed && result != launch_check_result::skipped;
  };
  int classes = 0;
  for (int c = 0; c < NUM_CLASSES; ++c) {
    if (!class_is_tested(state.is_fermat, state.exponent, range.lo, c)) continue;
    ++classes;
    const k_range own = class_k_range(range, c);
    ASSERT_GE(test_class(own.lo, own.hi, state, INT_MAX, count), 0);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(state.h_RES[0], 0u) << "class " << c;
  }
  EXPECT_EQ(classes, TESTED_CLASSES);
  EXPECT_EQ(failed_checks, 0);
  const uint64_t expected = kept_in(range);
  EXPECT_GT(expected, 0u);
  EXPECT_EQ(tested, expected);
  gpusieve_release(state);
  cudaFree(state.d_RES);
  cudaFreeHost(state.h_RES);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, TopOfKSpace,
    testing::Values(top_stage{"F36_99_100_last_551616_k", {18446744073709000000ull, top}},
                    top_stage{"first_k_of_most_classes_past_2_64", {top - 615, top}}),
    [](const testing::TestParamInfo<top_stage>& info) { return std::string(info.param.what); });

}  // namespace

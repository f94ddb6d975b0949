// A failed launch check, or another error of a class, while classes run side by side
// ends the program as one class after another does: the error line, exit code 1, and
// nothing of the failing class reported. The lanes stop before the program ends.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "device/tf_test_stage_state.h"
#include "driver/run_state.h"
#include "gpusieve/gpusieve_init.h"
#include "gpusieve/gpusieve_launch.h"
#include "hostgpu/gpu_runtime.h"
#include "support/entry_outcome.h"
#include "tf/candidate_space.h"
#include "tf/class_lanes.h"
#include "tf/kernel_selection.h"
#include "tf/process_class.h"
#include "verify/verify_launch.h"

namespace {

constexpr int record_residue_word = 80 + 1 + 2;  // after the length and q's two words

int first_tested_class(uint64_t k_first) {
  int c = 0;
  while (!class_is_tested(0, 31, k_first, c)) ++c;
  return c;
}

// An MM31 range of one k a class whose first tested class holds a candidate divisible
// by 13: its launch tests nothing and leaves the stage's record to the check.
uint64_t range_start() {
  for (uint64_t k_first = 20000000;; k_first += NUM_CLASSES) {
    const uint64_t k = k_first + static_cast<uint64_t>(first_tested_class(k_first));
    if ((2 * (k % 13) * (((uint64_t{1} << 31) - 1) % 13) + 1) % 13 == 0) return k_first;
  }
}

const uint64_t k_first = range_start();
const uint64_t k_last = k_first + NUM_CLASSES - 1;

void set_up_stage(run_state& state) {
  tf_device_test::init_test_stage_state(state);
  std::strcpy(state.progress_header, "class");
  std::strcpy(state.progress_format, "%C");
  state.exponent = 31;
  state.bit_min = 57;
  state.bit_max = 58;
  state.bit_max_stage = 58;
  state.k_min = k_first;
  state.k_max = k_last;
  std::strcpy(state.assignment_name, "MM31");
  choose_stage_kernel(state);
  gpusieve_init(state);
  gpusieve_init_exponent(state);
  write_stage_verification_record(state, k_first);
}

// The stage's record with its residue off by one: every check of it fails.
void break_stage_record(run_state& state) {
  uint32_t residue_low = 0;
  cudaMemcpy(&residue_low, state.d_RES + record_residue_word, sizeof residue_low, cudaMemcpyDeviceToHost);
  residue_low ^= 1;
  cudaMemcpy(state.d_RES + record_residue_word, &residue_low, sizeof residue_low, cudaMemcpyHostToDevice);
}

// A stage of MM31 on the device, with a broken record; freed again, so that the next
// one is set up afresh.
struct broken_stage {
  broken_stage() {
    set_up_stage(state);
    break_stage_record(state);
  }
  ~broken_stage() {
    gpusieve_release(state);
    cudaFree(state.d_RES);
    cudaFreeHost(state.h_RES);
  }
  broken_stage(const broken_stage&) = delete;
  broken_stage& operator=(const broken_stage&) = delete;

  run_state state{};
};

// The stage's classes as the stage run takes them: one after another (lane_count 1) or
// on that many lanes side by side. bit_max_stage is set after the set-up, so that class
// processing may find no kernel for it.
grel_test::entry_outcome run_broken_stage(int lane_count, int bit_max_stage = 58) {
  broken_stage stage;
  run_state& state = stage.state;
  state.bit_max_stage = bit_max_stage;
  return grel_test::run_as_entry([&state, lane_count] {
    std::optional<class_lanes> lanes;
    if (lane_count > 1) {
      lanes.emplace(state, k_first, k_last, 0, lane_count);
      ASSERT_TRUE(lanes->started());
    }
    for (int c = 0; c < NUM_CLASSES; ++c) {
      if (!class_is_tested(state.is_fermat, state.exponent, k_first, c)) continue;
      state.current_class = c;
      ++state.classes_done;
      if (lanes) {
        lanes->report_next();
      } else {
        process_class(k_first + static_cast<uint64_t>(c), k_last, state);
      }
    }
  });
}

TEST(ClassLanes, AFailedLaunchCheckEndsTheProgramAsOneClassAfterAnotherDoes) {
  const grel_test::entry_outcome one = run_broken_stage(1);
  ASSERT_EQ(one.exit_code, 1) << one.out;
  const std::string error = "ERROR: Exponentiation failure\n";
  ASSERT_GE(one.out.size(), error.size());
  EXPECT_EQ(one.out.substr(one.out.size() - error.size()), error) << one.out;
  const grel_test::entry_outcome side_by_side = run_broken_stage(3);
  EXPECT_EQ(side_by_side.exit_code, 1) << side_by_side.out;
  EXPECT_EQ(side_by_side.out, one.out);
}

// A lane's worker must not let the error out: it ends the run on the stage's thread.
TEST(ClassLanes, AnErrorOfALanesClassEndsTheRunAsOneClassAfterAnotherDoes) {
  const int no_kernel_bit_level = 97;  // MM31's kernels reach 96 bits
  const grel_test::entry_outcome one = run_broken_stage(1, no_kernel_bit_level);
  EXPECT_EQ(one.exit_code, 1);
  EXPECT_EQ(one.out, "No kernel for that bit level\n");
  const grel_test::entry_outcome side_by_side = run_broken_stage(3, no_kernel_bit_level);
  EXPECT_EQ(side_by_side.exit_code, 1);
  EXPECT_EQ(side_by_side.out, one.out);
}

}  // namespace

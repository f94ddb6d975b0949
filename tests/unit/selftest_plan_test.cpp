// The self-test's runs: every run of a kernel is a stage that kernel selection gives to
// that kernel, every kernel has runs without published factors at stages a work file
// may hold, and every published factor lies in a tested class of exactly one run.
#include "selftest/self_test_plan.h"

#include <gtest/gtest.h>

#include "driver/run_state.h"
#include "selftest/published_factors.h"
#include "tf/candidate_space.h"
#include "workfile/assignment_line.h"

namespace {

// Pairs a kernel row with the runs planned for it. The pointer refers to the element inside
// kernel_rows(), so that table has to outlive the pair.
struct kernel_with_runs {
  const kernel_row* kernel;
  std::vector<stage_run> runs;
};

// Walks the rows in table order, because kernel_runs takes the preceding row as a second argument.
std::vector<kernel_with_runs> every_kernel_with_runs() {
  std::vector<kernel_with_runs> all;
  const kernel_row* previous = nullptr;
  for (const kernel_row& kernel : kernel_rows()) {
    // The preceding row is passed on only if it has the same number form and the same first
    // exponent. At the first row, or where either of them changes, kernel_runs gets a null pointer
    // instead.
    const bool follows = previous != nullptr && previous->is_fermat == kernel.is_fermat &&
                         previous->first_exponent == kernel.first_exponent;
    all.push_back({&kernel, kernel_runs(kernel, follows ? previous : nullptr)});
    previous = &kernel;
  }
  return all;
}

// A run covers a single bit level, from bit_min to bit_min + 1, further narrowed by its own k_min
// and k_max.
k_range run_range(const stage_run& run) {
  return effective_k_range(run.is_fermat, run.exponent, run.bit_min, run.bit_min + 1, run.k_min, run.k_max);
}

// Counts only the run's first_class, even for a run of several classes.
bool holds(const stage_run& run, const published_factor& factor) {
  if (run.is_fermat != factor.is_fermat || run.exponent != factor.exponent || run.bit_min != factor.bit_level) {
    return false;
  }
  const k_range range = run_range(run);
  // This check must precede the subtraction below, which relies on k being no smaller than
  // range.lo.
  if (factor.k < range.lo || factor.k > range.hi) return false;
  const auto c = static_cast<int>((factor.k - range.lo) % NUM_CLASSES);
  return c == run.first_class && class_is_tested(run.is_fermat, run.exponent, range.lo, c);
}

TEST(SelfTestPlan, EveryRunIsAStageOfItsKernel) {
  for (const kernel_with_runs& entry : every_kernel_with_runs()) {
    SCOPED_TRACE(entry.kernel->name);
    int check_runs = 0;
    for (const stage_run& run : entry.runs) {
      EXPECT_STREQ(stage_kernel_name(run.is_fermat, run.exponent, run.bit_min + 1), entry.kernel->name);
      const k_range range = run_range(run);
      EXPECT_LE(range.lo, range.hi);
      // Runs of more than one class are the check runs. Their bit level must also be accepted as a
      // work file assignment, and each kernel has one or two of them.
      if (run.classes > 1) {
        ++check_runs;
        EXPECT_TRUE(check_assignment_range(run.is_fermat, run.exponent, run.bit_min, run.bit_min + 1, 0))
            << run.exponent << " " << run.bit_min;
      }
    }
    EXPECT_GE(check_runs, 1);
    EXPECT_LE(check_runs, 2);
  }
}

TEST(SelfTestPlan, EveryPublishedFactorLiesInATestedClassOfOneRun) {
  const std::vector<kernel_with_runs> all = every_kernel_with_runs();
  for (const published_factor& factor : published_factors()) {
    // Counting all runs instead of stopping at the first makes a factor held twice fail as well as
    // one held by none.
    int runs_holding = 0;
    for (const kernel_with_runs& entry : all) {
      for (const stage_run& run : entry.runs) runs_holding += holds(run, factor) ? 1 : 0;
    }
    EXPECT_EQ(runs_holding, 1) << factor.q;
  }
}

}  // namespace

// The self-test's runs of a kernel: around its published factors, at its lowest and highest stage.
#include "selftest/self_test_plan.h"

#include <optional>

#include "driver/run_state.h"
#include "selftest/published_factors.h"
#include "selftest/self_test_sizes.h"
#include "tf/candidate_space.h"
#include "workfile/assignment_line.h"

namespace {

// The first exponent of the kernel whose stage up to `level` the work file accepts.
std::optional<uint32_t> accepted_exponent(const kernel_row& kernel, int level) {
  for (uint32_t exponent = kernel.first_exponent; exponent <= kernel.last_exponent; ++exponent) {
    if (check_assignment_range(kernel.is_fermat, exponent, level - 1, level, 0)) return exponent;
  }
  return std::nullopt;
}

// A run of the first tested classes of a stage, from its lowest k on.
stage_run check_run(const kernel_row& kernel, uint32_t exponent, int level) {
  const uint64_t k_lo = calculate_k_min(kernel.is_fermat, exponent, level - 1);
  return {kernel.is_fermat, exponent, level - 1, k_lo, k_lo + CHECK_RUN_CLASS_CANDIDATES * NUM_CLASSES - 1, 0,
          CHECK_RUN_CLASSES};
}

// The class of the factor's k, in a range around it. Factors below the bit levels a work
// file accepts are run too: the kernel of their stage serves them all the same.
stage_run factor_run(const published_factor& factor) {
  const uint64_t before = FACTOR_RUN_CANDIDATES_BEFORE * NUM_CLASSES;
  // k_min 0 would mean no bound; the bit level bounds the range from below anyway.
  const uint64_t k_min = factor.k > before ? factor.k - before : 1;
  const uint64_t k_max = factor.k + FACTOR_RUN_CANDIDATES_AFTER * NUM_CLASSES;
  const k_range range =
      effective_k_range(factor.is_fermat, factor.exponent, factor.bit_level, factor.bit_level + 1, k_min, k_max);
  const auto first_class = static_cast<int>((factor.k - range.lo) % NUM_CLASSES);
  return {factor.is_fermat, factor.exponent, factor.bit_level, k_min, k_max, first_class, 1};
}

}  // namespace

std::vector<stage_run> kernel_runs(const kernel_row& kernel, const kernel_row* previous) {
  std::vector<stage_run> runs;
  for (const published_factor& factor : published_factors()) {
    if (factor.is_fermat == kernel.is_fermat &&
        choose_kernel(factor.is_fermat, factor.exponent, factor.bit_level + 1).row == &kernel) {
      runs.push_back(factor_run(factor));
    }
  }
  // The lowest and the highest stage the kernel serves, the narrowest and the widest q.
  int low_level = previous != nullptr ? previous->highest_bit_level + 1 : 2;
  for (; low_level <= kernel.highest_bit_level; ++low_level) {
    if (const std::optional<uint32_t> exponent = accepted_exponent(kernel, low_level)) {
      runs.push_back(check_run(kernel, *exponent, low_level));
      break;
    }
  }
  for (int level = kernel.highest_bit_level; level > low_level; --level) {
    if (const std::optional<uint32_t> exponent = accepted_exponent(kernel, level)) {
      runs.push_back(check_run(kernel, *exponent, level));
      break;
    }
  }
  return runs;
}

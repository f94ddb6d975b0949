// "-st": every factor-test kernel through its self-test runs, one OK or FAILED line per kernel.
#include "selftest/self_test.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/timer.h"
#include "selftest/self_test_plan.h"
#include "selftest/self_test_sizes.h"
#include "selftest/self_test_stage.h"

namespace {

// Puts each factor-test kernel through its planned stage runs and prints a verdict for each, then
// a total. The run state is first given fixed sieve settings; after that each kernel gets a fresh
// tally, which its runs fill one after another. A kernel passes only when its tally lists no
// problem, and the exit code follows from the number that passed.
constexpr std::size_t problems_shown = 3;

// The self-test's own sieve, the same whatever grel.ini says; its runs print nothing.
void use_self_test_settings(run_state& state) {
  // These overwrite the caller's settings and are not put back afterwards.
  state.verbosity = 0;
  state.gpusieve_size = SELF_TEST_SEGMENT_BITS;
  state.gpusieve_process_size = SELF_TEST_PROCESS_BITS;
  state.gpusieve_primes = SELF_TEST_SIEVE_PRIMES;
  state.gpusieve_primes_auto = 0;
}

bool same_numbers(const kernel_row& a, const kernel_row& b) {
  return a.is_fermat == b.is_fermat && a.first_exponent == b.first_exponent;
}

std::string verdict(const kernel_tally& tally) {
  if (tally.problems.empty()) return "OK";
  std::string text = "FAILED:";
  for (std::size_t i = 0; i < tally.problems.size() && i < problems_shown; ++i) {
    text += (i == 0 ? " " : "; ") + tally.problems[i];
  }
  // Five problems print as the first three, joined by semicolons, then "(and 2 more)".
  if (tally.problems.size() > problems_shown) {
    text += " (and " + std::to_string(tally.problems.size() - problems_shown) + " more)";
  }
  return text;
}

void print_kernel_line(const char* name, const kernel_tally& tally) {
  std::printf("%-29s %10llu candidates %4d launches verified %3d of %3d factors found  %s\n", name,
              static_cast<unsigned long long>(tally.candidates), tally.launches_verified, tally.factors_found,
              tally.factors_expected, verdict(tally).c_str());
}

kernel_tally test_kernel(run_state& state, const kernel_row& kernel, const kernel_row* previous,
                         bool broken) {
  kernel_tally tally;
  // All runs add to the same tally, so a problem in one run fails the kernel whatever the others
  // find.
  for (const stage_run& run : kernel_runs(kernel, previous)) run_stage(state, run, kernel.name, broken, tally);
  // A kernel is proven only by launches that were checked.
  if (tally.launches_verified == 0) tally.problems.push_back("no launch verified");
  return tally;
}

}  // namespace

int run_self_test(run_state& state) {
  timer_value start;
  timer_start(start);
  use_self_test_settings(state);
  const char* broken_kernel = std::getenv("GREL_SELFTEST_BREAK");
  const std::span<const kernel_row> kernels = kernel_rows();
  std::printf("Self-test of the %zu factor-test kernels: published factors, every launch checked\n",
              kernels.size());

  int passed = 0;
  // A quit request is looked at between kernels. Those not reached do not count as passed, so a
  // self-test cut short returns 1.
  for (std::size_t i = 0; i < kernels.size() && state.quit.load() == 0; ++i) {
    const kernel_row& kernel = kernels[i];
    // Only the row directly before counts, and only when it has the same kind of number and first
    // exponent, so the order of the rows affects which runs are planned.
    const kernel_row* previous = i > 0 && same_numbers(kernels[i - 1], kernel) ? &kernels[i - 1] : nullptr;
    // The environment variable must match the kernel's name exactly. The null test comes first
    // because a std::string cannot be built from a null pointer.
    const bool broken = broken_kernel != nullptr && std::string(broken_kernel) == kernel.name;
    const kernel_tally tally = test_kernel(state, kernel, previous, broken);
    print_kernel_line(kernel.name, tally);
    passed += tally.problems.empty() ? 1 : 0;
  }
  const double seconds = static_cast<double>(timer_elapsed_us(start)) / 1e6;
  std::printf("Self-test: %d of %zu kernels passed in %.1f s\n", passed, kernels.size(), seconds);
  return passed == static_cast<int>(kernels.size()) ? 0 : 1;
}

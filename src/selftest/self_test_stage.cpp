// One self-test run: its classes through sieve and kernel, each launch checked, factors compared.
#include "selftest/self_test_stage.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "driver/result_layout.h"
#include "gpusieve/gpusieve_init.h"
#include "gpusieve/gpusieve_launch.h"
#include "hostgpu/gpu_runtime.h"
#include "report/text_format.h"
#include "selftest/published_factors.h"
#include "tf/candidate_space.h"
#include "tf/kernel_selection.h"
#include "tf/process_class.h"
#include "verify/fermat_index.h"
#include "verify/verify_launch.h"

namespace {

// A factor and the number it was found for: "MM31" or "F25".
struct named_factor {
  // Both fields are compared as text, so the spelling has to agree between the device's records
  // and the published table, down to the "F%d" and "MM%u" formats.
  std::string number;
  std::string q;

  // A right q under the wrong number is unequal, so it gives two problems: the expected factor not
  // found and an unexpected one.
  bool operator==(const named_factor&) const = default;
};

// Keeps each text once, so that a fault repeated in many launches takes one line; the size of
// problems is therefore not the number of failures.
void add_problem(kernel_tally& tally, const std::string& problem) {
  if (std::find(tally.problems.begin(), tally.problems.end(), problem) == tally.problems.end()) {
    tally.problems.push_back(problem);
  }
}

// Has to run before the range and the kernel are worked out, since both are taken from state. The
// stage is one bit level wide: bit_min 70 gives bit_max_stage and bit_max 71.
void set_stage(run_state& state, const stage_run& run) {
  state.is_fermat = run.is_fermat;
  state.exponent = run.exponent;
  state.bit_min = run.bit_min;
  state.bit_max_stage = run.bit_min + 1;
  state.bit_max = state.bit_max_stage;
  state.k_min = run.k_min;
  state.k_max = run.k_max;
  std::snprintf(state.assignment_name, sizeof state.assignment_name, run.is_fermat ? "k*2^%u+1" : "MM%u",
                static_cast<unsigned>(run.exponent));
}

// Flips the lowest bit of the residue in the verification record on the device.
void break_verification_record(const run_state& state) {
  using result_layout::verification_word;
  // Only the verification words travel in either direction, so the factor records on the device
  // stay as the kernel left them.
  constexpr std::size_t bytes = result_layout::verification_words * sizeof(uint32_t);
  // Sized for the whole result area so that the layout's indices hold unchanged; the words outside
  // the verification record stay uninitialised.
  uint32_t words[RESULT_WORDS];
  cudaMemcpy(words + verification_word, state.d_RES + verification_word, bytes, cudaMemcpyDeviceToHost);
  // The residue's place depends on the length stored in the record, so the record has to be
  // fetched first. Flipping a bit changes any residue: 6 becomes 7, and 7 becomes 6.
  words[result_layout::verified_residue_word(result_layout::verified_length(words))] ^= 1u;
  cudaMemcpy(state.d_RES + verification_word, words + verification_word, bytes, cudaMemcpyHostToDevice);
}

// The factor records of the class in h_RES, each named as the results lines name it.
std::vector<named_factor> class_factors(run_state& state, kernel_tally& tally) {
  const int count = result_layout::factor_count(state.h_RES);
  const int shown = result_layout::records_shown(state.h_RES);
  // A count above the number of records means that some factors cannot be named; those recorded
  // are still compared.
  if (shown != count) add_problem(tally, format_text("%d factors counted in a class, %d recorded", count, shown));
  std::vector<named_factor> factors;
  for (int i = 0; i < shown; ++i) {
    // assignment_name of a Fermat stage is only the form k*2^N+1, so the index of the number
    // divided is worked out for each record.
    const std::string number =
        state.is_fermat ? format_text("F%d", fermat_index(state, i)) : std::string(state.assignment_name);
    factors.push_back({number, factor_record_text(state, i)});
  }
  return factors;
}

// The published factors whose k lies in the range and in the classes first_class to
// last_class.
std::vector<named_factor> expected_factors(const stage_run& run, const k_range& range, int last_class) {
  std::vector<named_factor> expected;
  for (const published_factor& factor : published_factors()) {
    if (factor.is_fermat != run.is_fermat || factor.exponent != run.exponent) continue;
    if (factor.k < range.lo || factor.k > range.hi) continue;
    // Classes are counted from range.lo, as in factor_run: a k that lies 2 * NUM_CLASSES + 5 above
    // it is in class 5. With another lower bound the same k would fall in another class.
    const auto c = static_cast<int>((factor.k - range.lo) % NUM_CLASSES);
    if (c < run.first_class || c > last_class) continue;
    expected.push_back({factor.is_fermat ? format_text("F%d", factor.fermat_m) : format_text("MM%u", factor.exponent),
                        factor.q});
  }
  return expected;
}

// Compares in both directions, so a missed factor and a surplus one both become problems.
// factors_found goes up at most once per expected factor, even if the kernel reports it twice.
void compare_factors(const std::vector<named_factor>& expected, const std::vector<named_factor>& found,
                     kernel_tally& tally) {
  tally.factors_expected += static_cast<int>(expected.size());
  for (const named_factor& factor : expected) {
    if (std::find(found.begin(), found.end(), factor) != found.end()) {
      ++tally.factors_found;
    } else {
      add_problem(tally, "factor " + factor.q + " of " + factor.number + " not found");
    }
  }
  for (const named_factor& factor : found) {
    if (std::find(expected.begin(), expected.end(), factor) == expected.end()) {
      add_problem(tally, "unexpected factor " + factor.q + " of " + factor.number);
    }
  }
}

// The check of every launch: the candidates it tested, and its verification record.
launch_checker every_launch_check(bool broken, kernel_tally& tally) {
  // tally is captured by reference and has to outlive the checker; run_stage uses the checker only
  // within its own call.
  return [broken, &tally](run_state& state, uint64_t av) {
    // Counted before the check, so candidates of a launch that fails or is skipped are in the
    // total too.
    tally.candidates += tested_candidates(state, av);
    // Must come before check_launch, or the launch would be judged by its unchanged record.
    if (broken) break_verification_record(state);
    const launch_check_outcome outcome = check_launch(state, av);
    if (outcome.result == launch_check_result::passed) {
      // A skipped launch is neither verified nor a problem, so it shows only as a lower
      // launches_verified.
      ++tally.launches_verified;
    } else if (outcome.result != launch_check_result::skipped) {
      std::string error = launch_check_error(outcome);
      error.erase(error.find_last_not_of('\n') + 1);
      // Cuts the first 7 characters without looking at them, so the text of launch_check_error has
      // to begin with this prefix.
      add_problem(tally, error.substr(std::string_view("ERROR: ").size()));
    }
  };
}

}  // namespace

void run_stage(run_state& state, const stage_run& run, const char* kernel_name, bool broken, kernel_tally& tally) {
  set_stage(state, run);
  const k_range range =
      effective_k_range(state.is_fermat, state.exponent, state.bit_min, state.bit_max_stage, state.k_min, state.k_max);
  choose_stage_kernel(state);
  // Compares the characters, not the pointers. On another kernel the run ends before any launch,
  // and its published factors are not added to factors_expected.
  if (std::string_view(state.kernel_name) != kernel_name) {
    add_problem(tally, format_text("the stage to %d bits of %s chose %s", state.bit_max_stage, state.assignment_name,
                                   state.kernel_name));
    return;
  }
  write_stage_verification_record(state, range.lo);

  const launch_checker check = every_launch_check(broken, tally);
  std::vector<named_factor> found;
  int last_class = run.first_class;
  int classes = 0;
  // Only tested classes count towards run.classes. If 0, 3 and 4 were the first tested ones, a run
  // of 3 classes from 0 on would end with last_class 4.
  for (int c = run.first_class; c < NUM_CLASSES && classes < run.classes; ++c) {
    if (!class_is_tested(state.is_fermat, state.exponent, range.lo, c)) continue;
    ++classes;
    last_class = c;
    gpusieve_init(state);
    gpusieve_init_exponent(state);
    const k_range own = class_k_range(range, c);
    test_class(own.lo, own.hi, state, INT_MAX, check);
    // Asked after each class, so that an error is tied to the class that caused it. The return
    // skips the comparison, which would otherwise report factors missing only because the run
    // broke off.
    const cudaError_t error = cudaGetLastError();
    if (error != cudaSuccess) {
      add_problem(tally, format_text("cudaGetLastError() returned %d: %s", static_cast<int>(error),
                                     cudaGetErrorString(error)));
      return;
    }
    const std::vector<named_factor> factors = class_factors(state, tally);
    found.insert(found.end(), factors.begin(), factors.end());
  }
  // last_class limits the expected factors to the classes reached; a published factor in a later
  // class of the range is not demanded.
  compare_factors(expected_factors(run, range, last_class), found, tally);
}

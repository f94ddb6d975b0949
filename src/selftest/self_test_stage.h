// One run of the self-test: a stage's classes through the sieve, the kernel and the
// launch check, every launch checked, nothing reported to files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "selftest/self_test_plan.h"

// What the runs of one kernel found.
struct kernel_tally {
  uint64_t candidates = 0;    // candidates the kernel tested
  int launches_verified = 0;  // launches whose verification record checked out
  int factors_expected = 0;   // published factors among the k of the runs' classes
  int factors_found = 0;      // of those, found and named under the right number
  std::vector<std::string> problems;
};

// Sets the stage up as the stage run does (k range, kernel choice, the stage's first
// verification record), runs its classes as class processing does with every launch
// checked, and compares the factors found with the published ones. With `broken` the
// residue of every launch's verification record is changed before the check: the
// test-only way to see a kernel fail.
void run_stage(run_state& state, const stage_run& run, const char* kernel_name, bool broken, kernel_tally& tally);

// What the self-test runs for each factor-test kernel: stages of one bit level over
// short k ranges, found the way the stage run finds them.
#pragma once

#include <cstdint>
#include <vector>

#include "tf/kernel_table.h"

// A stage from bit_min to bit_min + 1 narrowed to k_min..k_max, of which `classes`
// tested classes are run, from class first_class on.
struct stage_run {
  int is_fermat;
  uint32_t exponent;
  int bit_min;
  uint64_t k_min;
  uint64_t k_max;
  int first_class;
  int classes;
};

// The kernel's runs: one around each published factor whose stage the kernel serves,
// and a run at the lowest and at the highest stage it serves. previous is the kernel
// before it for the same numbers, or nullptr.
std::vector<stage_run> kernel_runs(const kernel_row& kernel, const kernel_row* previous);

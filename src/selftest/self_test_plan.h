// What the self-test runs for each factor-test kernel: stages of one bit level over
// short k ranges, found the way the stage run finds them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One row of the kernel table, as the self-test sees it.
struct self_test_kernel {
  const char* name;
  int is_fermat;
  uint32_t first_exponent;
  uint32_t last_exponent;
  int highest_bit_level;
};

// The 51 kernels, in the order in which kernel selection tries them.
std::span<const self_test_kernel> self_test_kernels();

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
std::vector<stage_run> kernel_runs(const self_test_kernel& kernel, const self_test_kernel* previous);

// The name of the kernel that kernel selection chooses for a stage up to
// bit_max_stage; the number and level must have one.
std::string stage_kernel_name(int is_fermat, uint32_t exponent, int bit_max_stage);

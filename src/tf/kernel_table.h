// The rows of the factor-test kernel table (tf_barrett96_gs/kernel_list.h) as host code
// reads them, and the choice of a row for a stage. Kernel selection, the self-test, the
// tools and the tests all read the table here; only the kernels' own entry points are
// made from kernel_list.h elsewhere.
#pragma once

#include <cstdint>
#include <span>

// How a kernel takes `shift` (bit_min minus its offset), if at all.
enum class shift_kind { no_shift, unsigned_shift, signed_shift };

struct kernel_row {
  const char* name;  // as the user sees it, for example "plenox_barrett89_M31gs"
  int is_fermat;
  uint32_t first_exponent;  // p of MM_p, or the range of E of the Fermat form
  uint32_t last_exponent;
  int bound;              // candidates q < 2^bound
  int highest_bit_level;  // chosen for stages up to this bit level
  shift_kind shift;
};

// The 51 rows, in the order of kernel_list.h: the rows of one number from the lowest
// bit level up.
std::span<const kernel_row> kernel_rows();

// Why a stage has no kernel.
enum class no_kernel { none, exponent, fermat_number, bit_level };

struct kernel_choice {
  const kernel_row* row;  // nullptr unless failure is none
  no_kernel failure;
};

// The kernel for a stage up to bit_max_stage of the number: the first row of the number
// whose bit levels reach it, so the smallest kernel that covers the stage.
kernel_choice choose_kernel(int is_fermat, uint32_t exponent, int bit_max_stage);

// The name of the kernel choose_kernel gives a stage, or nullptr where it gives none.
const char* stage_kernel_name(int is_fermat, uint32_t exponent, int bit_max_stage);

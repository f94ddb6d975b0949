// The kernel table's rows, made once from kernel_list.h, and the choice of a row.
#include "tf/kernel_table.h"

#include "tf_barrett96_gs/kernel_list.h"

namespace {

// GREL_TF_ROW pastes the form column of kernel_list.h onto is_fermat_, so a row's form must be the
// word mersenne or fermat.
constexpr int is_fermat_mersenne = 0;
constexpr int is_fermat_fermat = 1;

#define GREL_TF_STRING(text) #text
// The # operator does not expand its argument, so this extra step expands GREL_TF_KERNEL_NAME
// first; otherwise the text would be the macro call itself.
#define GREL_TF_NAME_TEXT(name) GREL_TF_STRING(name)
#define GREL_TF_ROW(bound, suffix, form, first, last, level, blocks, shift) \
  {GREL_TF_NAME_TEXT(GREL_TF_KERNEL_NAME(bound, suffix)), is_fermat_##form, first, last, bound, level, shift_kind::shift},

constexpr kernel_row rows[] = {GREL_TF_KERNELS(GREL_TF_ROW)};

#undef GREL_TF_ROW
#undef GREL_TF_NAME_TEXT
#undef GREL_TF_STRING

constexpr uint32_t highest_fermat_exponent = 223;

}  // namespace

std::span<const kernel_row> kernel_rows() { return rows; }

kernel_choice choose_kernel(int is_fermat, uint32_t exponent, int bit_max_stage) {
  // Tested before the rows, so that a too large Fermat exponent is reported as fermat_number and
  // not as exponent.
  if (is_fermat && exponent > highest_fermat_exponent) return {nullptr, no_kernel::fermat_number};
  bool number_known = false;
  for (const kernel_row& row : rows) {
    if ((row.is_fermat != 0) != (is_fermat != 0)) continue;
    if (exponent < row.first_exponent || exponent > row.last_exponent) continue;
    number_known = true;
    // The first fit wins, so the order of the rows matters: a higher row placed earlier would hide
    // a smaller kernel.
    if (bit_max_stage <= row.highest_bit_level) return {&row, no_kernel::none};
  }
  return {nullptr, number_known ? no_kernel::bit_level : no_kernel::exponent};
}

const char* stage_kernel_name(int is_fermat, uint32_t exponent, int bit_max_stage) {
  const kernel_choice chosen = choose_kernel(is_fermat, exponent, bit_max_stage);
  return chosen.row != nullptr ? chosen.row->name : nullptr;
}

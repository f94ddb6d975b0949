/*
 * Expands grel's kernel list into a constant table of names, exponent ranges and highest bit
 * levels, then scans it in order for the first row that fits a number and a level.
 */
#include "tools/stage_kernel.h"

#include "tf_barrett96_gs/kernel_list.h"

namespace {

struct kernel_row {
  const char* name;
  bool fermat;
  uint32_t first_exponent;
  uint32_t last_exponent;
  int highest_bit_level;
};

#define GREL_TOOLS_STRING(text) #text
// The extra step lets GREL_TF_KERNEL_NAME expand before # makes text of it; # alone would quote
// the macro call itself.
#define GREL_TOOLS_NAME_TEXT(name) GREL_TOOLS_STRING(name)
#define GREL_TOOLS_ROW(bound, suffix, form, first, last, level, blocks, shift) \
  {GREL_TOOLS_NAME_TEXT(GREL_TF_KERNEL_NAME(bound, suffix)), GREL_TOOLS_IS_##form, first, last, level},
#define GREL_TOOLS_IS_mersenne false
#define GREL_TOOLS_IS_fermat true

constexpr kernel_row rows[] = {GREL_TF_KERNELS(GREL_TOOLS_ROW)};

#undef GREL_TOOLS_IS_fermat
#undef GREL_TOOLS_IS_mersenne
#undef GREL_TOOLS_ROW
#undef GREL_TOOLS_NAME_TEXT
#undef GREL_TOOLS_STRING

}  // namespace

const char* stage_kernel_name(int is_fermat, uint32_t exponent, int bit_max_stage) {
  // Rows of one number stand from the lowest limit up; the first that reaches the level serves.
  for (const kernel_row& row : rows) {
    // Any nonzero is_fermat counts as true.
    if (row.fermat != (is_fermat != 0)) continue;
    if (exponent < row.first_exponent || exponent > row.last_exponent) continue;
    if (bit_max_stage <= row.highest_bit_level) return row.name;
  }
  return nullptr;
}

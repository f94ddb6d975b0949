// The kernel table's rows and its choice, which kernel selection, the self-test and the
// tools share: every row is the choice for the stages at the edges of its bit levels and
// numbers, the choice is the one the stage run makes, and where none fits it says why.
#include "tf/kernel_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/run_state.h"
#include "tf/kernel_selection.h"

namespace {

// The name choose_stage_kernel stores for the stage.
std::string stage_run_choice(int is_fermat, uint32_t exponent, int bit_max_stage) {
  run_state state;
  run_state_init(state);
  state.verbosity = 0;
  state.is_fermat = is_fermat;
  state.exponent = exponent;
  state.bit_max_stage = bit_max_stage;
  choose_stage_kernel(state);
  return state.kernel_name;
}

TEST(KernelTable, EveryRowIsTheChoiceAtTheEdgesOfItsStages) {
  const kernel_row* previous = nullptr;
  for (const kernel_row& row : kernel_rows()) {
    SCOPED_TRACE(row.name);
    const bool follows = previous != nullptr && previous->is_fermat == row.is_fermat &&
                         previous->first_exponent == row.first_exponent;
    const int lowest_level = follows ? previous->highest_bit_level + 1 : 1;
    for (uint32_t exponent : std::set<uint32_t>{row.first_exponent, row.last_exponent}) {
      for (int level : std::set<int>{lowest_level, row.highest_bit_level}) {
        const kernel_choice chosen = choose_kernel(row.is_fermat, exponent, level);
        EXPECT_EQ(chosen.row, &row) << exponent << " to " << level;
        EXPECT_EQ(chosen.failure, no_kernel::none);
        EXPECT_STREQ(stage_kernel_name(row.is_fermat, exponent, level), row.name);
        EXPECT_EQ(stage_run_choice(row.is_fermat, exponent, level), row.name);
      }
    }
    previous = &row;
  }
  EXPECT_EQ(kernel_rows().size(), 51u);
}

TEST(KernelTable, NoKernelSaysWhy) {
  struct failure_case {
    int is_fermat;
    uint32_t exponent;
    int bit_max_stage;
    no_kernel failure;
  };
  const failure_case cases[] = {
      {0, 37, 80, no_kernel::exponent},     {0, 61, 126, no_kernel::bit_level},
      {0, 127, 189, no_kernel::bit_level},  {1, 30, 97, no_kernel::bit_level},
      {1, 192, 253, no_kernel::bit_level},  {1, 224, 1, no_kernel::fermat_number},
      {1, 224, 230, no_kernel::fermat_number},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.is_fermat) + " " + std::to_string(c.exponent) + " to " +
                 std::to_string(c.bit_max_stage));
    const kernel_choice chosen = choose_kernel(c.is_fermat, c.exponent, c.bit_max_stage);
    EXPECT_EQ(chosen.row, nullptr);
    EXPECT_EQ(chosen.failure, c.failure);
    EXPECT_EQ(stage_kernel_name(c.is_fermat, c.exponent, c.bit_max_stage), nullptr);
  }
}

}  // namespace

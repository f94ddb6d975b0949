/*
 * Initializes a run_state over garbage to check its defaults, then formats a name into its
 * fixed-size field.
 */
#include "driver/run_state.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(RunState, StartsWithTheDocumentedDefaults) {
  run_state state;
  // A field that run_state_init skipped would keep 0x5a bytes and could not pass as 0 or nullptr
  // by luck.
  std::memset(static_cast<void*>(&state), 0x5a, sizeof state);
  run_state_init(state);
  EXPECT_EQ(state.verbosity, 1);
  EXPECT_EQ(state.nocheck, 0);
  EXPECT_EQ(state.quit.load(), 0);
  EXPECT_STREQ(state.results_file, "results.txt");
  EXPECT_EQ(state.h_RES, nullptr);
  EXPECT_EQ(state.d_RES, nullptr);
  EXPECT_EQ(state.d_bitarray, nullptr);
  EXPECT_EQ(state.d_pinfo, nullptr);
  EXPECT_EQ(state.d_rowinfo, nullptr);
}

TEST(RunState, LongestFermatNameFitsItsField) {
  run_state state;
  run_state_init(state);
  int written = std::snprintf(state.assignment_name, sizeof state.assignment_name, "k*2^%u+1", 223u);
  EXPECT_EQ(written, 9);
  EXPECT_STREQ(state.assignment_name, "k*2^223+1");
}

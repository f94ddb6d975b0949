/*
 * Crashes a checkpoint write at each replace step and checks that the file left behind reads as
 * valid, holding either the old pair of values or the new one, never a mix.
 */
#include <gtest/gtest.h>

#include "checkpoint/checkpoint.h"
#include "workfile_crash_child.h"
#include "workfile_scratch_cwd.h"

namespace {

using CheckpointCrash = InScratchDirectory;

TEST_F(CheckpointCrash, EveryStepLeavesAValidCheckpoint) {
  for (replace_step step : crash_test::every_step) {
    SCOPED_TRACE(testing::Message() << "crash at step " << static_cast<int>(step));
    // Written anew each round, as the previous crash may have left 2000 and 2.
    checkpoint_write(0, 61, 81, 82, 0, 0, 100, 1);
    ASSERT_TRUE(crash_test::crashed_at(step, [] { checkpoint_write(0, 61, 81, 82, 0, 0, 2000, 2); }));

    int last_class = 0;
    int factor_total = 0;
    EXPECT_EQ(checkpoint_read(0, 61, 81, 82, 0, 0, 0, last_class, factor_total), checkpoint_status::valid);
    const bool replaced = crash_test::replaced_at(step);
    EXPECT_EQ(last_class, replaced ? 2000 : 100);
    EXPECT_EQ(factor_total, replaced ? 2 : 1);
  }
}

}  // namespace

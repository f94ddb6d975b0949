#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "workfile/assignment_queue.h"
#include "workfile_crash_child.h"
#include "workfile_scratch_cwd.h"

namespace {

using WorkFileCrash = InScratchDirectory;

// Long enough that part of the new file reaches the disk before the crash.
std::string comment_lines(const char* what) {
  std::string lines;
  for (int i = 0; i < 400; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "// %s line %d\n", what, i);
    lines += line;
  }
  return lines;
}

const std::string header = comment_lines("header") + "MMFactor=31,60,61\n";
const std::string trailer = comment_lines("trailer") + "FermatFactor=30,64,90\n";
const std::string before = header + "// block of the assignment\nMMFactor=61,81,84 // mine\n\n" + trailer;

int update(int bit_min_new) { return clear_assignment("worktodo.txt", 0, 61, 81, 84, 0, 0, bit_min_new); }

TEST_F(WorkFileCrash, EveryStepLeavesTheOldOrTheNewFile) {
  const struct {
    int bit_min_new;
    std::string after;
  } updates[] = {
      {82, header + "// block of the assignment\nMMFactor=61,82,84 // mine\n\n" + trailer},
      {0, header + "\n" + trailer},
  };
  // Every step of a file replacement, and the rewrite's own one before it.
  std::vector<replace_step> steps(std::begin(crash_test::every_step), std::end(crash_test::every_step));
  steps.push_back(replace_step::work_file_copied);
  for (const auto& u : updates) {
    for (replace_step step : steps) {
      SCOPED_TRACE(testing::Message() << "bit_min_new " << u.bit_min_new << ", crash at step "
                                      << static_cast<int>(step));
      scratch_.write("worktodo.txt", before);
      ASSERT_TRUE(crash_test::crashed_at(step, [&] { update(u.bit_min_new); }));
      const bool replaced = crash_test::replaced_at(step);
      EXPECT_EQ(scratch_.read("worktodo.txt"), replaced ? u.after : before);

      // Run again, as grel would after a restart: a stale temporary file is no obstacle.
      EXPECT_EQ(update(u.bit_min_new), replaced ? QUEUE_NOT_FOUND : QUEUE_OK);
      EXPECT_EQ(scratch_.read("worktodo.txt"), u.after);
    }
  }
}

}  // namespace

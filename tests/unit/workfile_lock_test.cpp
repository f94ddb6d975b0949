// The work file's lock: one holder at a time, a lock file beside the file that a link
// points to, kept after the run, and none made where there is no work file.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <string>

#include "workfile/work_file_lock.h"
#include "workfile_scratch_cwd.h"

namespace {

using WorkFileLock = InScratchDirectory;

// Whether a second holder gets the lock of work_file, and what it prints.
std::pair<bool, std::string> second_take(const char* work_file) {
  work_file_lock second;
  testing::internal::CaptureStdout();
  const bool taken = second.take(work_file);
  return {taken, testing::internal::GetCapturedStdout()};
}

TEST_F(WorkFileLock, OneHolderAtATime) {
  scratch_.write("worktodo.txt", "MMFactor=61,81,84\n");
  {
    work_file_lock first;
    ASSERT_TRUE(first.take("worktodo.txt"));
    const auto [taken, out] = second_take("worktodo.txt");
    EXPECT_FALSE(taken);
    EXPECT_EQ(out,
              "ERROR: another grel is working on \"worktodo.txt\" (it holds \"worktodo.txt.lock\"); only one grel may "
              "use a work file\n");
  }
  EXPECT_TRUE(second_take("worktodo.txt").first);
  EXPECT_TRUE(scratch_.exists("worktodo.txt.lock"));
  EXPECT_EQ(scratch_.read("worktodo.txt"), "MMFactor=61,81,84\n");
}

TEST_F(WorkFileLock, LiesBesideTheFileALinkPointsTo) {
  std::filesystem::create_directory(scratch_.path() / "queue");
  scratch_.write("queue/real.txt", "MMFactor=61,81,84\n");
  std::filesystem::create_symlink("queue/real.txt", scratch_.path() / "worktodo.txt");
  work_file_lock first;
  ASSERT_TRUE(first.take("worktodo.txt"));
  EXPECT_TRUE(scratch_.exists("queue/real.txt.lock"));
  EXPECT_FALSE(scratch_.exists("worktodo.txt.lock"));
  EXPECT_FALSE(second_take("queue/real.txt").first);
}

TEST_F(WorkFileLock, NoneWithoutAWorkFile) {
  work_file_lock first;
  EXPECT_TRUE(first.take("worktodo.txt"));
  EXPECT_FALSE(scratch_.exists("worktodo.txt.lock"));
}

}  // namespace

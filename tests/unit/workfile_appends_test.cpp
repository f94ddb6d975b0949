// Lines appended to the work file while grel takes and rewrites assignments, as a user's
// `echo ... >> worktodo.txt` adds them: none may be lost by a rewrite's rename.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "support/workfile_queue_calls.h"
#include "workfile_scratch_cwd.h"

namespace {

using workfile_test::take_next;
using workfile_test::taken;
using workfile_test::update;

const std::string appended_prefix = "// appended ";

// Appends lines, each with its own open, write and close, as fast as it can until stopped;
// returns how many.
int append_lines(const char* work_file, const std::atomic<bool>& stop) {
  int count = 0;
  for (; !stop.load(); ++count) {
    const std::string line = appended_prefix + std::to_string(count) + "\n";
    const int fd = open(work_file, O_WRONLY | O_APPEND);
    if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
    close(fd);
  }
  return count;
}

using Appends = InScratchDirectory;

TEST_F(Appends, NoLineAppendedDuringRewritesIsLost) {
  // 44 + 44 + 44 stages, each ending in a rewrite, more than the time bound allows.
  scratch_.write("worktodo.txt", "MMFactor=31,51,95\nMMFactor=61,81,125\nMMFactor=89,109,153\n");
  std::atomic<bool> stop{false};
  int lines_appended = 0;
  std::thread writer([&] { lines_appended = append_lines("worktodo.txt", stop); });

  // The file grows by megabytes a second, and each rewrite copies it all: a time bound.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rewrites = 0;
  for (taken t = take_next("worktodo.txt"); t.code == QUEUE_OK && std::chrono::steady_clock::now() < end;
       t = take_next("worktodo.txt")) {
    const int bit_min_new = t.bit_min + 1 < t.bit_max ? t.bit_min + 1 : 0;
    ASSERT_EQ(update("worktodo.txt", t, bit_min_new), QUEUE_OK);
    ++rewrites;
  }
  stop = true;
  writer.join();
  EXPECT_GE(rewrites, 5);

  std::istringstream lines(scratch_.read("worktodo.txt"));
  std::multiset<std::string> appended;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(appended_prefix, 0) == 0) appended.insert(line);
  }
  for (int i = 0; i < lines_appended; ++i) {
    const std::string line = appended_prefix + std::to_string(i);
    ASSERT_EQ(appended.count(line), 1u) << line << " after " << rewrites << " rewrites";
  }
  EXPECT_EQ(appended.size(), static_cast<size_t>(lines_appended));
}

}  // namespace

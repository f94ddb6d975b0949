// Two work files side by side share the directory's temporary file: grels rewriting them
// at the same time take turns with it, and each work file only ever holds its own lines.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/workfile_queue_calls.h"
#include "workfile_scratch_cwd.h"

namespace {

using workfile_test::take_next;
using workfile_test::taken;
using workfile_test::update;

// Runs the file's one assignment through all its stages; the file must hold the
// assignment at its next bit level after each rewrite. Returns the number of faults.
int run_through(const grel_test::ScratchDir& dir, const std::string& name, const std::string& head) {
  int faults = 0;
  for (taken t = take_next(name.c_str()); t.code == QUEUE_OK; t = take_next(name.c_str())) {
    const int bit_min_new = t.bit_min + 1 < t.bit_max ? t.bit_min + 1 : 0;
    if (update(name.c_str(), t, bit_min_new) != QUEUE_OK) return faults + 1;
    const std::string expected =
        bit_min_new == 0 ? "" : head + std::to_string(bit_min_new) + "," + std::to_string(t.bit_max) + "\n";
    if (dir.read(name) != expected) ++faults;
  }
  return faults;
}

using SharedDirectory = InScratchDirectory;

TEST_F(SharedDirectory, WorkFilesSideBySideAreRewrittenAtTheSameTime) {
  for (int round = 0; round < 5; ++round) {
    scratch_.write("first.txt", "MMFactor=31,51,95\n");
    scratch_.write("second.txt", "MMFactor=61,81,125\n");
    int first_faults = 0;
    std::thread first([&] { first_faults = run_through(scratch_, "first.txt", "MMFactor=31,"); });
    const int second_faults = run_through(scratch_, "second.txt", "MMFactor=61,");
    first.join();
    EXPECT_EQ(first_faults, 0);
    EXPECT_EQ(second_faults, 0);
  }
}

}  // namespace

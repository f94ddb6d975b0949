// scripts/ctest-summary, the line with which scripts/test ends each suite: the counts of
// ctest's summary, the skipped tests apart, counted by the reason their output gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/scratch.h"

namespace {

// Each test writes a made-up ctest.log and compares the one line the script prints for it. That
// log gives the counts and the names of skipped tests; the reasons come from LastTest.log below
// the directory passed last, so write_test_log has to run before summarize where tests were
// skipped.
grel_test::ProgramResult summarize(const grel_test::ScratchDir& dir) {
  return grel_test::run_program(std::string(GREL_SOURCE_DIR) + "/scripts/ctest-summary",
                                {"host", (dir / "ctest.log").string(), dir.path().string()}, dir.path());
}

void write_test_log(const grel_test::ScratchDir& dir, const std::string& content) {
  std::filesystem::create_directories(dir / "Testing/Temporary");
  dir.write("Testing/Temporary/LastTest.log", content);
}

TEST(TestSummary, CountsPassedFailedAndSkippedByReason) {
  grel_test::ScratchDir dir;
  // ctest counts skipped tests as passed: its 96% is 48 of 50. The summary takes the 3 skipped
  // off, which leaves 50 - 2 - 3 = 45 passed.
  dir.write("ctest.log",
            "  3/50 Test  #3: A.B ....   Passed    0.01 sec\n"
            "96% tests passed, 2 tests failed out of 50\n"
            "\n"
            "The following tests did not run:\n"
            "\t  4 - Gpu.One (Skipped)\n"
            "\t  5 - Gpu.Two (Skipped)\n"
            "\t  9 - Quiet.One (Skipped)\n"
            "\n"
            "The following tests FAILED:\n"
            "\t  7 - Bad.One (Failed)\n"
            "\t  8 - Bad.Two (Failed)\n");
  // Quiet.One has an empty line where its reason would be. The last test passed and must not be
  // counted, though its name contains Skipped.
  write_test_log(dir,
                 "[ RUN      ] Gpu.One\n/src/a.cpp:10: Skipped\nneeds a GPU\n[  SKIPPED ] Gpu.One (0 ms)\n"
                 "[ RUN      ] Gpu.Two\n/src/a.cpp:20: Skipped\nneeds a GPU\n[  SKIPPED ] Gpu.Two (0 ms)\n"
                 "[ RUN      ] Quiet.One\n/src/b.cpp:5: Skipped\n\n[  SKIPPED ] Quiet.One (0 ms)\n"
                 "[ RUN      ] Records.EmptyRecordIsSkipped\n[       OK ] Records.EmptyRecordIsSkipped (0 ms)\n");
  const grel_test::ProgramResult result = summarize(dir);
  EXPECT_EQ(result.out, "host: 45 passed, 2 failed, 3 skipped (needs a GPU: 2; no reason given: 1)\n");
  // The two failures show only in the line; the script itself still ends with 0.
  EXPECT_EQ(result.exit_code, 0);
}

TEST(TestSummary, WithoutSkipsNamesNone) {
  grel_test::ScratchDir dir;
  dir.write("ctest.log", "100% tests passed, 0 tests failed out of 1\n");
  EXPECT_EQ(summarize(dir).out, "host: 1 passed, 0 failed\n");
}

// No tests found, a crash of ctest: a suite that gives no summary has failed.
TEST(TestSummary, RunWithoutCtestSummaryCountsAsAFailure) {
  grel_test::ScratchDir dir;
  // Nothing here gives a count, and 0 failed would read as a suite that passed.
  dir.write("ctest.log", "No tests were found!!!\n");
  EXPECT_EQ(summarize(dir).out, "host: 0 passed, 1 failed\n");
}

}  // namespace

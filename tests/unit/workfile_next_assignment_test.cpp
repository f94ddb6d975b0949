/*
 * Checks how get_next_assignment chooses work: it goes through the work file from the top, reports
 * lines it has to reject and returns the first one it can run. The tests write a file into the
 * scratch directory, call through take_next and compare the return code, the printed text and the
 * output values. Those outputs start from marker values, so a test can also tell that a failed
 * call left them alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "workfile/assignment_queue.h"
#include "workfile_scratch_cwd.h"

namespace {

// The defaults are markers that differ from what a successful call stores in these tests. The k
// bounds start at 1 and not 0, because 0 is the real result for an assignment without k bounds.
struct taken {
  int code;
  std::string out;
  int is_fermat = -1;
  uint32_t exponent = 0;
  int bit_min = -1;
  int bit_max = -1;
  uint64_t k_min = 1;
  uint64_t k_max = 1;
};

// Standard output is captured around this one call only, so out holds just what the call printed.
taken take_next(const char* work_file, int verbosity) {
  taken result{};
  testing::internal::CaptureStdout();
  result.code = get_next_assignment(work_file, result.is_fermat, result.exponent, result.bit_min,
                                    result.bit_max, result.k_min, result.k_max, verbosity);
  result.out = testing::internal::GetCapturedStdout();
  return result;
}

// Holds for a result whose call found no assignment. The values repeat the defaults of taken and
// must change with them.
void expect_untouched(const taken& result) {
  EXPECT_EQ(result.is_fermat, -1);
  EXPECT_EQ(result.exponent, 0u);
  EXPECT_EQ(result.bit_min, -1);
  EXPECT_EQ(result.bit_max, -1);
  EXPECT_EQ(result.k_min, 1u);
  EXPECT_EQ(result.k_max, 1u);
}

using NextAssignment = InScratchDirectory;

// The text is 17 characters and the padding brings it to 117. Without the padding it would be a
// runnable assignment, so its length alone is the reason to reject it.
const std::string long_line = std::string("MMFactor=61,81,82") + std::string(100, ' ');

// Lines grel cannot run, in every way, above the first one it can.
const std::string skipped_lines =
    "// a comment, with commas\n"
    "Factor=61,1,2\n"
    "MMFactor =61,81,82\n"
    "MMFactor=61,81\n"
    "\n"
    "MMFactor=61,x,82\n"
    "MMFactor=67,90,100\n"
    "MMFactor=61,80,81\n"
    "MMFactor=61,82,82\n" +
    long_line + "\n" +
    "  \t \n"
    "FermatFactor=27,60,70\n"
    "FermatFactor=30,1e6,2e6\n"
    "FermatFactor=30,3e10,1e18\n"
    "MMFactor=61,81,82\n";

const char* skipped_lines_report =
    "WARNING: ignoring line 2 in \"worktodo.txt\"! Reason: Use plenox to factor Mersenne numbers\n"
    "WARNING: ignoring line 3 in \"worktodo.txt\"! Reason: doesn't begin with Factor=\n"
    "WARNING: ignoring line 4 in \"worktodo.txt\"! Reason: invalid format\n"
    "WARNING: ignoring line 6 in \"worktodo.txt\"! Reason: invalid format\n"
    "WARNING: Only double Mersennes 31, 61, 89, 107, 127 are supported!\n"
    "         Ignoring TF exponent 67 from 2^90 to 2^100!\n"
    "WARNING: ignoring line 7 in \"worktodo.txt\"! Reason: invalid data\n"
    "WARNING: bit range doesn't make sense!\n"
    "         Ignoring TF exponent 61 from 2^80 to 2^81!\n"
    "WARNING: ignoring line 8 in \"worktodo.txt\"! Reason: invalid data\n"
    "WARNING: ignoring line 9 in \"worktodo.txt\"! Reason: invalid data\n"
    "WARNING: ignoring line 10 in \"worktodo.txt\"! Reason: line is too long\n"
    "WARNING: Exponents <= 27 are not supported in Fermat factoring!\n"
    "         Ignoring TF exponent 27 from 2^60 to 2^70!\n"
    "WARNING: ignoring line 12 in \"worktodo.txt\"! Reason: invalid data\n"
    "WARNING: bit range isn't supported!\n"
    "         Ignoring TF exponent 30 from 2^49 to 2^51!\n"
    "WARNING: ignoring line 13 in \"worktodo.txt\"! Reason: invalid data\n";

TEST_F(NextAssignment, FirstRunnableLineWinsAfterReportingTheOthers) {
  scratch_.write("worktodo.txt", skipped_lines);
  for (int verbosity : {1, 3, 88}) {
    const taken result = take_next("worktodo.txt", verbosity);
    EXPECT_EQ(result.code, QUEUE_OK);
    EXPECT_EQ(result.out, skipped_lines_report) << "verbosity " << verbosity;
    EXPECT_EQ(result.is_fermat, 1);
    EXPECT_EQ(result.exponent, 30u);
    EXPECT_EQ(result.bit_min, 64);
    EXPECT_EQ(result.bit_max, 90);
    EXPECT_EQ(result.k_min, 30000000000u);
    EXPECT_EQ(result.k_max, 1000000000000000000u);
  }
  // Taking an assignment only reads the file, so the calls in the loop above all see the same
  // lines.
  EXPECT_EQ(scratch_.read("worktodo.txt"), skipped_lines);
}

// Silence must not change the choice: the rejected lines are still skipped and the same assignment
// is found.
TEST_F(NextAssignment, VerbosityZeroPrintsNothing) {
  scratch_.write("worktodo.txt", skipped_lines);
  const taken result = take_next("worktodo.txt", 0);
  EXPECT_EQ(result.code, QUEUE_OK);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.exponent, 30u);
}

TEST_F(NextAssignment, DoubleMersenneWithoutKBounds) {
  scratch_.write("worktodo.txt", "MMFactor=61,81,84\nFermatFactor=30,64,90\n");
  const taken result = take_next("worktodo.txt", 1);
  EXPECT_EQ(result.code, QUEUE_OK);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.is_fermat, 0);
  EXPECT_EQ(result.exponent, 61u);
  EXPECT_EQ(result.bit_min, 81);
  EXPECT_EQ(result.bit_max, 84);
  EXPECT_EQ(result.k_min, 0u);
  EXPECT_EQ(result.k_max, 0u);
}

TEST_F(NextAssignment, NothingRunnableLeftIsCodeTwo) {
  const struct {
    const char* text;
    const char* report;
  } files[] = {
      {"", ""},
      {"// only\n\n   \n\\\\ comments and blank lines\n", ""},
      {"// header\nMMFactor=61,82,82\nFactor=61,1,2",
       "WARNING: ignoring line 2 in \"worktodo.txt\"! Reason: invalid data\n"
       "WARNING: ignoring line 3 in \"worktodo.txt\"! Reason: Use plenox to factor Mersenne numbers\n"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.text);
    scratch_.write("worktodo.txt", file.text);
    const taken result = take_next("worktodo.txt", 1);
    EXPECT_EQ(result.code, QUEUE_NO_VALID_ASSIGNMENT);
    EXPECT_EQ(result.out, file.report);
    expect_untouched(result);
  }
}

// Unlike the warnings about single lines, this message is printed at verbosity 0 as well.
TEST_F(NextAssignment, MissingFileIsCodeOneAtEveryVerbosity) {
  for (int verbosity : {0, 1}) {
    const taken result = take_next("missing.txt", verbosity);
    EXPECT_EQ(result.code, QUEUE_CANT_OPEN);
    EXPECT_EQ(result.out, "Can't open workfile missing.txt\n");
    expect_untouched(result);
  }
}

// The name holds a directory and spaces, and must reach both the open and the warning unchanged.
TEST_F(NextAssignment, WorkFileNameIsUsedAsGiven) {
  std::filesystem::create_directory(scratch_.path() / "queue dir");
  scratch_.write("queue dir/my work.txt", "MMFactor=61,82,82\nMMFactor=31,60,61\n");
  const taken result = take_next("queue dir/my work.txt", 1);
  EXPECT_EQ(result.code, QUEUE_OK);
  EXPECT_EQ(result.out, "WARNING: ignoring line 1 in \"queue dir/my work.txt\"! Reason: invalid data\n");
  EXPECT_EQ(result.exponent, 31u);
}

// The rest of an over-long line ends at its carriage return, so the line feed of a CRLF
// line end counts as a line of its own.
// An over-long line ends at its first control character (a carriage return and line feed
// being one line end): the rest behind a tab is a line of its own.
TEST_F(NextAssignment, LinesAreCountedAsTheParserSplitsThem) {
  scratch_.write("worktodo.txt", long_line + "\t// rest\r\n" + long_line +
                                     "\r\nMMFactor=61,82,82\r\nMMFactor=31,60,61\r\n");
  const taken result = take_next("worktodo.txt", 1);
  EXPECT_EQ(result.code, QUEUE_OK);
  EXPECT_EQ(result.out,
            "WARNING: ignoring line 1 in \"worktodo.txt\"! Reason: line is too long\n"
            "WARNING: ignoring line 3 in \"worktodo.txt\"! Reason: line is too long\n"
            "WARNING: ignoring line 4 in \"worktodo.txt\"! Reason: invalid data\n");
  EXPECT_EQ(result.exponent, 31u);
}

}  // namespace

// The assignment loop and its work file: no work, lines skipped with their warnings, and
// a stage grel has no kernel for, which ends the run and leaves the work file as it was.
#include <gtest/gtest.h>

#include <string>

#include "e2e/driver_output_template.h"
#include "e2e/tf_run.h"
#include "support/test_names.h"

namespace {

using tf_test::GrelRun;

struct work_case {
  std::string name;
  std::string work;  // empty: no work file at all
  std::string output;  // a template of the output from the end of start-up on
  int exit_code;
};

void PrintTo(const work_case& c, std::ostream* out) { *out << c.name; }

class WorkFileCase : public GrelRun<testing::TestWithParam<work_case>> {};

TEST_P(WorkFileCase, EndsAsExpectedAndLeavesTheWorkFile) {
  const work_case& c = GetParam();
  grel_test::ScratchDir dir;
  dir.write("grel.ini", tf_test::grel_ini());
  if (!c.work.empty()) dir.write("worktodo.txt", c.work);
  const grel_test::ProgramResult result = tf_test::run(dir);
  // Start-up ends with the device lines and an empty line.
  const std::size_t start_up_end = result.out.find("\n\n", result.out.find("\nCUDA device info\n") + 1);
  ASSERT_NE(start_up_end, std::string::npos) << result.out;
  const std::string after_start_up = result.out.substr(start_up_end + 2);
  EXPECT_TRUE(driver_test::matches_template(after_start_up, c.output)) << after_start_up;
  EXPECT_EQ(result.exit_code, c.exit_code);
  if (c.work.empty()) {
    EXPECT_FALSE(dir.exists("worktodo.txt"));
    EXPECT_FALSE(dir.exists("worktodo.txt.lock"));
  } else {
    EXPECT_EQ(dir.read("worktodo.txt"), c.work);
  }
  EXPECT_FALSE(dir.exists("results.txt"));
  EXPECT_FALSE(dir.exists("__worktodo__.tmp"));
}

const std::string no_valid = "ERROR: get_next_assignment(): no valid assignment found in \"worktodo.txt\"\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkFileCase,
    testing::Values(
        work_case{"missing", "",
                  "Can't open workfile worktodo.txt\n"
                  "ERROR: get_next_assignment(): can't open \"worktodo.txt\"\n",
                  0},
        work_case{"comments only", "// nothing to do\n\n", no_valid, 0},
        work_case{"no runnable line",
                  "MMFactor=67,90,100\n"
                  "Factor=61,81,82\n"
                  "MMFactor=61,82,82\n"
                  "FermatFactor=30,64,96\n"
                  "MMFactor 61,81,82\n",
                  "WARNING: Only double Mersennes 31, 61, 89, 107, 127 are supported!\n"
                  "         Ignoring TF exponent 67 from 2^90 to 2^100!\n"
                  "WARNING: ignoring line 1 in \"worktodo.txt\"! Reason: invalid data\n"
                  "WARNING: ignoring line 2 in \"worktodo.txt\"! Reason: Use plenox to factor Mersenne numbers\n"
                  "WARNING: ignoring line 3 in \"worktodo.txt\"! Reason: invalid data\n"
                  "WARNING: bit range isn't supported!\n"
                  "         Ignoring TF exponent 30 from 2^64 to 2^96!\n"
                  "WARNING: ignoring line 4 in \"worktodo.txt\"! Reason: invalid data\n"
                  "WARNING: ignoring line 5 in \"worktodo.txt\"! Reason: doesn't begin with Factor=\n" +
                      no_valid,
                  0},
        // MM127 is accepted up to 191 bits, but the largest kernel reaches 188.
        work_case{"no kernel above 188 bits", "MMFactor=127,188,189\n",
                  "got assignment: MM127, k range 1152921504606846976 to 2305843009213693951 (189-bit factors)\n"
                  "Starting trial factoring of MM127 in k range: 1152921504606846976 to 2305843009213693951 "
                  "(189-bit factors)\n"
                  " k_min = 1152921504606846976\n"
                  " k_max = 2305843009213693951\n"
                  "No kernel for that bit level\n",
                  1}),
    [](const testing::TestParamInfo<work_case>& info) { return grel_test::test_name(info.param.name); });

// Lines grel cannot run stay where they are, with their warnings; the first runnable
// line below them is worked and removed.
TEST(WorkFileSkips, RunsTheFirstRunnableLineAndKeepsTheOthers) {
  if (!tf_test::device_present()) GTEST_SKIP() << "no CUDA device here";
  grel_test::ScratchDir dir;
  tf_test::prepare(dir,
                   "MMFactor=61,80,81\n"
                   "MMFactor=31,56474845000,56474846000\n"
                   "MMFactor=67,90,100\n");
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(tf_test::lines_starting(result.out, "WARNING: ignoring line 1 in \"worktodo.txt\"! Reason: invalid data\n")
                .size(),
            2u)
      << "once before the run and once when the work file is read again";
  EXPECT_EQ(tf_test::lines_starting(result.out, "WARNING: ignoring line 2 in \"worktodo.txt\"! Reason: invalid data\n")
                .size(),
            1u)
      << "the third line, once the second is gone";
  EXPECT_EQ(dir.read("worktodo.txt"), "MMFactor=61,80,81\nMMFactor=67,90,100\n");
  EXPECT_NE(dir.read("results.txt").find("MM31 has a factor: 242557615644693265201"), std::string::npos);
}

}  // namespace

// StopAfterFactor and the work file: which stages run, what the work file holds after
// each, and how results.txt marks a stage that ended early.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "e2e/tf_run.h"
#include "support/test_names.h"
#include "support/version_text.h"

namespace {

using grel_test::version;
using tf_test::GrelRun;

// MM31 over two stages; the published factor 87054709261955177 (k = 20269004) lies in
// class 1044 of the first, whose last tested class is 4612.
const std::string work = "MMFactor=31,20000000,40000000\n";
const std::string uid = "UID: tester/box, ";
const std::string marker = "grel " + version + " plenox_barrett89_M31gs]\n";
const std::string first_range = "k range: 20000000 to 33554431 (57-bit factors)";
const std::string second_range = "k range: 33554432 to 40000000 (58-bit factors)";

struct stop_case {
  std::string stop_after_factor;
  std::string results;
  int stages;
  int last_class;  // of the first stage's progress lines
};

void PrintTo(const stop_case& c, std::ostream* out) { *out << "StopAfterFactor=" << c.stop_after_factor; }

const std::string factor = uid + "MM31 has a factor: 87054709261955177 [TF:56:57:" + marker;
const std::string found = uid + "found 1 factor for MM31 in " + first_range + " [" + marker;

class StopAfterFactor : public GrelRun<testing::TestWithParam<stop_case>> {};

TEST_P(StopAfterFactor, EndsTheAssignmentAsSet) {
  const stop_case& c = GetParam();
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work, {{"StopAfterFactor", c.stop_after_factor}});
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(dir.read("results.txt"), c.results);
  EXPECT_EQ(tf_test::lines_starting(result.out, "Starting trial factoring of MM31").size(),
            static_cast<std::size_t>(c.stages));
  const std::vector<int> classes = tf_test::progress_classes(result.out);
  ASSERT_FALSE(classes.empty());
  // The first stage's last class: classes rise within a stage.
  std::size_t first_stage_end = 1;
  while (first_stage_end < classes.size() && classes[first_stage_end] > classes[first_stage_end - 1]) {
    ++first_stage_end;
  }
  EXPECT_EQ(classes[first_stage_end - 1], c.last_class);
  EXPECT_EQ(dir.read("worktodo.txt"), "");
  EXPECT_FALSE(dir.exists("M31.ckp"));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, StopAfterFactor,
    testing::Values(
        // every stage
        stop_case{"0", factor + found + uid + "no factor for MM31 in " + second_range + " [" + marker, 2, 4612},
        // the stage with the factor is finished, then the assignment ends
        stop_case{"1", factor + found, 1, 4612},
        // the stage ends after the class with the factor, partly searched
        stop_case{"2",
                  uid + "MM31 has a factor: 87054709261955177 [TF:56:57*:" + marker + uid +
                      "found 1 factor for MM31 in " + first_range + " (partially tested) [" + marker,
                  1, 1044}),
    [](const testing::TestParamInfo<stop_case>& info) { return "StopAfterFactor" + info.param.stop_after_factor; });

class WorkFile : public GrelRun<> {};

// After a stage the line starts at the next bit level (a k bound becomes a bit level,
// the upper bound stays); the next stage reads it so.
TEST_F(WorkFile, LineStartsAtTheNextBitLevelAfterEachStage) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, "// two stages\n" + work + "MMFactor=61,81,82 // the next assignment\n");
  grel_test::RunningProgram grel = tf_test::start(dir);
  ASSERT_TRUE(grel.wait_for([](const std::string& out) {
    return out.find("Starting trial factoring of MM31 in " + second_range) != std::string::npos;
  }));
  EXPECT_EQ(dir.read("worktodo.txt"),
            "// two stages\nMMFactor=31,57,40000000\nMMFactor=61,81,82 // the next assignment\n");
  grel.send_signal(SIGINT);
  const grel_test::ProgramResult result = grel.finish();
  EXPECT_EQ(result.exit_code, 0) << result.out;
}

// Two assignments of three stages in all, the second taken from the top of the file
// once the first is removed.
TEST_F(WorkFile, AssignmentsRunOneAfterAnother) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, "// two stages\n" + work + "MMFactor=61,81,82 // the next assignment\n",
                   {{"GPUSievePrimes", "310"}});
  const grel_test::ProgramResult result = tf_test::run(dir);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const std::vector<std::string> got = tf_test::lines_starting(result.out, "got assignment: ");
  EXPECT_EQ(got, (std::vector<std::string>{
                     "got assignment: MM31, k range 20000000 to 40000000 (57 to 58 bit factors)\n",
                     "got assignment: MM61, k range 524288 to 1048575 (82-bit factors)\n"}));
  EXPECT_EQ(tf_test::lines_starting(result.out, "Starting trial factoring of ").size(), 3u);
  // The comment has neither a blank line nor an assignment above it: no block of either.
  EXPECT_EQ(dir.read("worktodo.txt"), "// two stages\n");
}

}  // namespace

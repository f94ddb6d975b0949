// Classes side by side: with one worker the classes run one after another on the whole
// host device, with more each worker tests whole classes of its own. Whatever the number
// of workers, a queue gives the same results lines, work file, progress lines (in class
// order) and launch checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "tf_run.h"

namespace {

// Published factors of both forms, one of MM31 over two stages.
const std::string queue =
    "MMFactor=31,20000000,40000000\n"
    "FermatFactor=36,25709319000,25709320000\n";

// The screen's factor and summary lines.
std::vector<std::string> factor_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : tf_test::lines_starting(out, "")) {
    if (line.find(" has a factor: ") != std::string::npos || line.rfind("found ", 0) == 0 ||
        line.rfind("no factor ", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

struct run_record {
  int exit_code;
  std::string results;
  std::string work_file;
  std::vector<int> classes;
  std::vector<std::string> factor_lines;
  std::vector<std::string> checks;
};

run_record run_with(int workers) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, queue);
  const std::vector<std::string> env = {"GREL_HOST_THREADS=" + std::to_string(workers)};
  const grel_test::ProgramResult result = grel_test::run_grel({"-v", "3"}, dir.path(), env);
  return {result.exit_code,
          dir.read("results.txt"),
          dir.read("worktodo.txt"),
          tf_test::progress_classes(result.out),
          factor_lines(result.out),
          tf_test::lines_starting(result.out, "Verifying (2^(2^")};
}

class Lanes : public tf_test::GrelRun<> {};

TEST_F(Lanes, AnyNumberOfWorkersGivesTheSameRun) {
  const run_record one = run_with(1);
  ASSERT_EQ(one.exit_code, 0);
  ASSERT_NE(one.results.find("87054709261955177"), std::string::npos) << one.results;
  ASSERT_EQ(one.work_file, "");
  ASSERT_EQ(one.classes.size(), 3u * 960u);
  ASSERT_EQ(one.factor_lines.size(), 5u);
  // And the most workers the host device takes, where address space allows them.
  std::vector<int> worker_counts = {2, 5};
  if (sizeof(void*) == 8) worker_counts.push_back(1024);
  for (const int workers : worker_counts) {
    const run_record many = run_with(workers);
    EXPECT_EQ(many.exit_code, 0) << workers << " workers";
    EXPECT_EQ(many.results, one.results) << workers << " workers";
    EXPECT_EQ(many.work_file, one.work_file) << workers << " workers";
    EXPECT_EQ(many.classes, one.classes) << workers << " workers";
    EXPECT_EQ(many.factor_lines, one.factor_lines) << workers << " workers";
    EXPECT_EQ(many.checks, one.checks) << workers << " workers";
  }
}

}  // namespace

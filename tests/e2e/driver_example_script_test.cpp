// scripts/example in a directory of the user's choice: it refuses one that already holds
// a work file, settings or results, before it builds or writes anything.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace {

class ExampleScript : public testing::TestWithParam<std::string> {};

TEST_P(ExampleScript, RefusesADirectoryThatHoldsTheFile) {
  grel_test::ScratchDir dir;
  const std::string mine = "my own " + GetParam() + "\n";
  dir.write(GetParam(), mine);
  const grel_test::ProgramResult result = grel_test::run_program(
      std::string(GREL_SOURCE_DIR) + "/scripts/example", {}, dir.path(), {"GREL_SCRATCH=" + dir.path().string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("already holds " + GetParam()), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(dir.read(GetParam()), mine);
  for (const std::string other : {"worktodo.txt", "grel.ini", "results.txt"}) {
    if (other != GetParam()) {
      EXPECT_FALSE(dir.exists(other)) << other;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ExampleScript, testing::Values("worktodo.txt", "grel.ini", "results.txt"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param.substr(0, info.param.find('.'));
                         });

}  // namespace

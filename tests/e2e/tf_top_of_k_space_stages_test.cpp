// Whole stages at the top of what a work line can reach: the Fermat form's k up to
// 2^64 - 1 and MM31's highest bit level. Each ends in moments with its summary line and
// the work line removed; before, a class's segments ran on past 2^64 - 1 from k near 0.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <ostream>
#include <string>

#include "e2e/tf_run.h"
#include "support/version_text.h"

namespace {

using grel_test::version;
using tf_test::GrelRun;

struct top_case {
  const char* name;
  const char* work_line;
  std::string summary;
};

void PrintTo(const top_case& c, std::ostream* out) { *out << c.name; }

class TopOfKSpace : public GrelRun<testing::TestWithParam<top_case>> {};

TEST_P(TopOfKSpace, TheStageEndsWithItsSummary) {
  const top_case& c = GetParam();
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, std::string(c.work_line) + "\n");
  grel_test::RunningProgram grel = tf_test::start(dir);
  const bool ended = grel.wait_for(
      [](const std::string& out) { return out.find("tf(): total time spent") != std::string::npos; },
      std::chrono::seconds(60));
  if (!ended) grel.send_signal(SIGKILL);
  const grel_test::ProgramResult result = grel.finish();
  ASSERT_TRUE(ended) << result.out.substr(0, 2000);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(tf_test::progress_classes(result.out).size(), 960u);
  EXPECT_EQ(dir.read("results.txt"), std::string("UID: tester/box, ") + c.summary + "\n");
  EXPECT_EQ(dir.read("worktodo.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Stages, TopOfKSpace,
    testing::Values(
        top_case{"Fermat_k_up_to_2_64_minus_1", "FermatFactor=36,18446744073709000000,100",
                 "no factor for k*2^36+1 in k range: 18446744073709000000 to 18446744073709551615 (100-bit factors) "
                 "[grel " + version + " plenox_barrett108_F32_63gs]"},
        top_case{"MM31_highest_bit_level", "MMFactor=31,9223372036854000000,9223372036854774000",
                 "no factor for MM31 in k range: 9223372036854000000 to 9223372036854774000 (95-bit factors) "
                 "[grel " + version + " plenox_barrett96_M31gs]"}),
    [](const testing::TestParamInfo<top_case>& info) { return std::string(info.param.name); });

}  // namespace

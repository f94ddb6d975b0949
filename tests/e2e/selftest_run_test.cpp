// grel -st on the host device: every factor-test kernel has its line and passes, the
// published factors are all found, and no file of the directory is touched; a kernel
// broken through the test-only switch fails alone and the exit code says so.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/tf_run.h"
#include "support/known_factors.h"
#include "support/version_text.h"
#include "tf/kernel_table.h"
#include "tf_barrett96_gs/host_isa.h"

namespace {

using grel_test::version;

const std::vector<std::string> kernel_names = [] {
  std::vector<std::string> names;
  for (const kernel_row& row : kernel_rows()) names.emplace_back(row.name);
  return names;
}();

// What a kernel's line says.
struct kernel_line {
  int factors_found;
  int factors_expected;
  std::string verdict;
};

// The kernel lines of the output, by kernel name.
std::map<std::string, kernel_line> kernel_lines(const std::string& out) {
  static const std::regex line(
      R"((plenox_barrett\w+) +\d+ candidates +\d+ launches verified +(\d+) of +(\d+) factors found  (.*)\n)");
  std::map<std::string, kernel_line> lines;
  for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it) {
    lines[(*it)[1]] = {std::stoi((*it)[2]), std::stoi((*it)[3]), (*it)[4]};
  }
  return lines;
}

class SelfTest : public tf_test::GrelRun<> {
 protected:
  void SetUp() override {
    tf_test::GrelRun<>::SetUp();
    tf_test::prepare(dir, "MMFactor=31,56474845000,56474846000\n");
    dir.write("results.txt", "no factor for MM31 in k range: 1M to 2M (52-bit factors) [grel " + version + " x]\n");
    dir.write("M31.ckp", "a checkpoint the self-test must leave alone\n");
  }

  grel_test::ProgramResult self_test(const std::vector<std::string>& extra_env) {
    std::vector<std::string> env = tf_test::two_workers;
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return grel_test::run_grel({"-st"}, dir.path(), env);
  }

  grel_test::ScratchDir dir;
};

// Every kernel has its line and passes, and every published factor is found.
void expect_every_kernel_passes(const grel_test::ProgramResult& result) {
  EXPECT_EQ(result.exit_code, 0) << result.out;
  const auto lines = kernel_lines(result.out);
  ASSERT_EQ(lines.size(), kernel_names.size()) << result.out;
  int found = 0;
  int expected = 0;
  for (const std::string& name : kernel_names) {
    ASSERT_TRUE(lines.count(name)) << name;
    EXPECT_EQ(lines.at(name).verdict, "OK") << name;
    EXPECT_EQ(lines.at(name).factors_found, lines.at(name).factors_expected) << name;
    found += lines.at(name).factors_found;
    expected += lines.at(name).factors_expected;
  }
  const auto published = static_cast<int>(grel_test::read_known_factors().size());
  EXPECT_EQ(expected, published);
  EXPECT_EQ(found, published);
  EXPECT_NE(result.out.find("\nSelf-test: 51 of 51 kernels passed in "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Starting trial factoring"), std::string::npos);
}

TEST_F(SelfTest, EveryKernelPassesAndEveryPublishedFactorIsFound) {
  const auto before = dir.files();
  expect_every_kernel_passes(self_test({}));
  EXPECT_EQ(dir.files(), before);
}

#ifdef GREL_HOST_DEVICE
// On each path that GREL_HOST_ISA can force, which the start-up line names.
class SelfTestOnPath : public SelfTest, public testing::WithParamInterface<std::string> {};

TEST_P(SelfTestOnPath, EveryKernelPasses) {
  const host_isa_capabilities here = host_isa_capabilities_here();
  if (GetParam() == "avx2" && !here.avx2_chains) GTEST_SKIP() << "this build has no AVX2 path";
  if (GetParam() == "avx2" && !here.avx2) GTEST_SKIP() << "no AVX2 on this processor";
  const auto before = dir.files();
  const std::string setting = "GREL_HOST_ISA=" + GetParam();
  const grel_test::ProgramResult result = self_test({setting});
  expect_every_kernel_passes(result);
  EXPECT_NE(result.out.find("(forced by " + setting + ")\n"), std::string::npos) << result.out;
  EXPECT_EQ(dir.files(), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, SelfTestOnPath, testing::Values("scalar", "avx2"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });
#endif

// A kernel of MM127, for which no published factor is in reach: the launch check alone
// must catch it.
TEST_F(SelfTest, ABrokenKernelFailsAloneWithExitCode1) {
  const std::string broken = "plenox_barrett183_M127gs";
  const auto before = dir.files();
  const grel_test::ProgramResult result = self_test({"GREL_SELFTEST_BREAK=" + broken});
  EXPECT_EQ(result.exit_code, 1);
  const auto lines = kernel_lines(result.out);
  ASSERT_EQ(lines.size(), kernel_names.size()) << result.out;
  for (const std::string& name : kernel_names) {
    ASSERT_TRUE(lines.count(name)) << name;
    if (name == broken) {
      EXPECT_EQ(lines.at(name).verdict.rfind("FAILED: Exponentiation failure", 0), 0u) << lines.at(name).verdict;
    } else {
      EXPECT_EQ(lines.at(name).verdict, "OK") << name;
    }
  }
  EXPECT_NE(result.out.find("\nSelf-test: 50 of 51 kernels passed in "), std::string::npos) << result.out;
  EXPECT_EQ(dir.files(), before);
}

}  // namespace

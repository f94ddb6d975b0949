// GREL_HOST_ISA on whole runs of the grel binary: the forced paths find the published
// factors with the same results lines, and a path that cannot be served ends start-up with
// one line and exit code 1 before any file is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/driver_start_up_expectations.h"
#include "e2e/tf_run.h"
#include "support/known_factors.h"
#include "tf_barrett96_gs/host_isa.h"

namespace {

// Stages within the vector chains' sizes, where the paths differ: MM31 in one 64-bit word
// (57 and 58 bits) and in two (68 bits), F75 in two (99 bits).
const std::string work =
    "MMFactor=31,20000000,40000000\n"
    "MMFactor=31,56474845000,56474846000\n"
    "FermatFactor=77,3447000,3448000\n";

struct published {
  const char* form;
  uint32_t exponent;
  const char* k;
};

constexpr published factors_in_work[] = {{"MM", 31, "20269004"}, {"MM", 31, "56474845800"}, {"F", 77, "3447431"}};

std::string published_q(const published& p) {
  for (const grel_test::known_factor& f : grel_test::read_known_factors()) {
    if (f.form == p.form && f.exponent == p.exponent && f.k == p.k) return f.q;
  }
  ADD_FAILURE() << "no published factor " << p.form << p.exponent << " k=" << p.k;
  return {};
}

grel_test::ProgramResult run_with(const grel_test::ScratchDir& dir, const std::string& isa) {
  std::vector<std::string> env = tf_test::two_workers;
  env.push_back("GREL_HOST_ISA=" + isa);
  return grel_test::run_grel({}, dir.path(), env);
}

// results.txt of the work on the forced path, which the start-up line names.
std::string results_on(const std::string& isa) {
  grel_test::ScratchDir dir;
  tf_test::prepare(dir, work);
  const grel_test::ProgramResult result = run_with(dir, isa);
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = tf_test::lines_starting(result.out, "  arithmetic ");
  EXPECT_EQ(lines.size(), 1u) << result.out;
  if (!lines.empty()) {
    EXPECT_NE(lines[0].find("(forced by GREL_HOST_ISA=" + isa + ")\n"), std::string::npos) << lines[0];
  }
  EXPECT_EQ(dir.read("worktodo.txt"), "");
  return dir.exists("results.txt") ? dir.read("results.txt") : "";
}

TEST(HostIsaRuns, ScalarFindsThePublishedFactors) {
  const std::string results = results_on("scalar");
  for (const published& p : factors_in_work) {
    EXPECT_NE(results.find(" has a factor: " + published_q(p) + " "), std::string::npos) << p.k << "\n" << results;
  }
}

// The test settings write no time stamps, so the lines compare whole.
TEST(HostIsaRuns, Avx2WritesTheScalarResultsLines) {
  const host_isa_capabilities here = host_isa_capabilities_here();
  if (!here.avx2_chains) GTEST_SKIP() << "this build has no AVX2 path";
  if (!here.avx2) GTEST_SKIP() << "no AVX2 on this processor";
  const std::string scalar = results_on("scalar");
  EXPECT_EQ(results_on("avx2"), scalar);
  EXPECT_EQ(std::count(scalar.begin(), scalar.end(), '\n'), 7) << scalar;
}

struct refusal {
  std::string setting;
  std::string reason;  // a part of the one line
};

std::vector<refusal> refusals_here() {
  const host_isa_capabilities here = host_isa_capabilities_here();
  std::vector<refusal> refusals = {
      {"avx512", here.avx512ifma ? "this grel has no AVX-512 IFMA path yet" : "this processor has no AVX-512 IFMA"},
      {"AVX512", "must be scalar or avx2"},
      {"", "must be scalar or avx2"},
      {"sse2", "must be scalar or avx2"}};
  if (!here.avx2_chains) refusals.push_back({"avx2", "this grel has no AVX2 path"});
  if (here.avx2_chains && !here.avx2) refusals.push_back({"avx2", "this processor has no AVX2"});
  return refusals;
}

TEST(HostIsaRuns, AnUnservedPathEndsStartUpWithOneLineAndTouchesNoFile) {
  for (const refusal& r : refusals_here()) {
    SCOPED_TRACE("GREL_HOST_ISA=" + r.setting);
    grel_test::ScratchDir dir;
    tf_test::prepare(dir, work);
    dir.write("results.txt", "an earlier run's line\n");
    const auto before = dir.files();
    const grel_test::ProgramResult result = run_with(dir, r.setting);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.out.rfind(driver_test::banner + "ERROR: GREL_HOST_ISA", 0), 0u) << result.out;
    const std::string line = result.out.substr(driver_test::banner.size());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << result.out;
    EXPECT_NE(line.find(r.reason), std::string::npos) << line;
    EXPECT_EQ(dir.files(), before);
  }
}

}  // namespace

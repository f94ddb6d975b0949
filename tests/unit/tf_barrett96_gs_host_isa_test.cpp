// GREL_HOST_ISA: which path each setting gives on each build and processor, the one-line
// refusals, and what the forced path changes in the kernels, the start-up line and the
// squaring-time model.
#include <gtest/gtest.h>

#include <string>

#include "tf_barrett96_gs/host_arithmetic.h"
#include "tf_barrett96_gs/host_isa.h"
#include "tf_barrett96_gs/residue.cuh"

namespace {

// The flags are avx2_chains, avx2 and avx512ifma in that order: the first describes the build, the
// other two the processor. Passing them in as values lets one machine check combinations it
// doesn't have itself.
constexpr host_isa_capabilities avx2_build_on_avx2{true, true, false};
constexpr host_isa_capabilities avx2_build_without_avx2{true, false, false};
constexpr host_isa_capabilities avx2_build_on_ifma{true, true, true};
constexpr host_isa_capabilities scalar_build_on_avx2{false, true, false};
constexpr host_isa_capabilities scalar_build_on_ifma{false, true, true};
constexpr host_isa_capabilities scalar_build_bare{false, false, false};

// A row with a non-empty error is checked for its message alone. Its path and forced values are
// never compared, so scalar and false there are only fillers.
struct isa_case {
  const char* setting;  // nullptr: unset
  host_isa_capabilities have;
  host_isa path;
  bool forced;
  std::string error;  // a part of the refusal, empty for none
};

const char* const accepted = "must be scalar or avx2, or unset for the best path this processor has";

// The refusal rows also fix which lack is named first. With neither a path nor the processor
// support, avx2 is refused for the build but avx512 for the processor; avx512 is refused for the
// build only once the processor has IFMA. Settings match exactly: "AVX2" and "avx2 " with its
// trailing space are both turned down.
const isa_case cases[] = {
    {nullptr, avx2_build_on_avx2, host_isa::avx2, false, ""},
    {nullptr, avx2_build_on_ifma, host_isa::avx2, false, ""},
    {nullptr, avx2_build_without_avx2, host_isa::scalar, false, ""},
    {nullptr, scalar_build_on_avx2, host_isa::scalar, false, ""},
    {"scalar", avx2_build_on_avx2, host_isa::scalar, true, ""},
    {"scalar", avx2_build_without_avx2, host_isa::scalar, true, ""},
    {"scalar", scalar_build_bare, host_isa::scalar, true, ""},
    {"avx2", avx2_build_on_avx2, host_isa::avx2, true, ""},
    {"avx2", avx2_build_on_ifma, host_isa::avx2, true, ""},
    {"avx2", avx2_build_without_avx2, host_isa::scalar, false, "GREL_HOST_ISA=avx2, but this processor has no AVX2"},
    {"avx2", scalar_build_on_avx2, host_isa::scalar, false, "GREL_HOST_ISA=avx2, but this grel has no AVX2 path"},
    {"avx2", scalar_build_bare, host_isa::scalar, false, "GREL_HOST_ISA=avx2, but this grel has no AVX2 path"},
    {"avx512", avx2_build_on_avx2, host_isa::scalar, false,
     "GREL_HOST_ISA=avx512, but this processor has no AVX-512 IFMA"},
    {"avx512", scalar_build_bare, host_isa::scalar, false,
     "GREL_HOST_ISA=avx512, but this processor has no AVX-512 IFMA"},
    {"avx512", avx2_build_on_ifma, host_isa::scalar, false,
     "GREL_HOST_ISA=avx512, but this grel has no AVX-512 IFMA path yet"},
    {"avx512", scalar_build_on_ifma, host_isa::scalar, false,
     "GREL_HOST_ISA=avx512, but this grel has no AVX-512 IFMA path yet"},
    {"", avx2_build_on_avx2, host_isa::scalar, false, accepted},
    {"AVX2", avx2_build_on_avx2, host_isa::scalar, false, accepted},
    {"avx2 ", avx2_build_on_avx2, host_isa::scalar, false, accepted},
    {"avx512ifma", avx2_build_on_ifma, host_isa::scalar, false, accepted},
    {"auto", avx2_build_on_avx2, host_isa::scalar, false, accepted},
};

// Appended, not concatenated: GCC 12 misreads "x" + std::string as overlapping copies.
std::string describe(const isa_case& c) {
  // A std::string can't be built from a null pointer, so the unset case needs its own word.
  std::string text = c.setting == nullptr ? "unset" : std::string("setting ").append(c.setting);
  return text.append(", chains ")
      .append(std::to_string(c.have.avx2_chains))
      .append(" avx2 ")
      .append(std::to_string(c.have.avx2))
      .append(" ifma ")
      .append(std::to_string(c.have.avx512ifma));
}

TEST(HostIsa, EachSettingOnEachBuildAndProcessor) {
  for (const isa_case& c : cases) {
    // The expectations below don't stop the loop, so the trace tells which row failed, as in
    // "setting avx2, chains 1 avx2 0 ifma 0".
    SCOPED_TRACE(describe(c));
    const host_isa_choice choice = choose_host_isa(c.setting, c.have);
    if (c.error.empty()) {
      EXPECT_EQ(choice.error, "");
      EXPECT_EQ(choice.path, c.path);
      EXPECT_EQ(choice.forced, c.forced);
      continue;
    }
    // One line that names the variable and what it was given.
    EXPECT_EQ(choice.error.rfind("ERROR: GREL_HOST_ISA", 0), 0u) << choice.error;
    EXPECT_NE(choice.error.find(c.error), std::string::npos) << choice.error;
    // find needs a non-null string, so a row that expects a refusal must have a setting. The unset
    // rows expect none and have already left through the continue.
    EXPECT_NE(choice.error.find(c.setting), std::string::npos) << choice.error;
    EXPECT_EQ(choice.error.find('\n'), std::string::npos) << choice.error;
  }
}

// A round trip: the name given for a path must be accepted as a setting and lead back to that
// path. The capabilities used can serve both paths, so neither is refused.
TEST(HostIsa, ThePathsHaveTheirSettingsNames) {
  for (const host_isa path : {host_isa::scalar, host_isa::avx2}) {
    const host_isa_choice choice = choose_host_isa(host_isa_name(path), avx2_build_on_avx2);
    EXPECT_EQ(choice.path, path);
    EXPECT_TRUE(choice.forced);
  }
}

// Puts the process back on the automatic path after each case.
class HostIsaInUse : public testing::Test {
 protected:
  // The path in use is state of the whole process. TearDown also runs after a failed or skipped
  // body, so a forced path doesn't leak into later tests.
  void TearDown() override { use_host_isa(choose_host_isa(nullptr, host_isa_capabilities_here())); }
};

TEST_F(HostIsaInUse, ScalarForcedReachesTheKernelsTheLineAndTheModel) {
  use_host_isa(choose_host_isa("scalar", host_isa_capabilities_here()));
  EXPECT_EQ(host_isa_in_use(), host_isa::scalar);
  EXPECT_TRUE(host_isa_forced());
  // The word size comes from the build, so the expected line holds for 32-bit and 64-bit words
  // alike.
  EXPECT_EQ(host_arithmetic_path(), std::to_string(tf_arith::word_bits) +
                                        "-bit words, no vector instructions (forced by GREL_HOST_ISA=scalar)");
#ifdef GREL_AVX2_PATH
  EXPECT_FALSE(arith_avx2::in_use());
#endif
  // The words' model counts word products alone: a 100-bit q, which the vector chains
  // serve, costs what a 111-bit q of as many words costs, which they do not.
  EXPECT_EQ(host_squaring_ns(0, 61, 100), host_squaring_ns(0, 61, 111));
}

TEST_F(HostIsaInUse, Avx2ForcedReachesTheKernelsTheLineAndTheModel) {
  const host_isa_capabilities here = host_isa_capabilities_here();
  // Without both the build's chains and the processor's AVX2, choose_host_isa would return a
  // refusal and there would be no forced path to test.
  if (!here.avx2_chains) GTEST_SKIP() << "this build has no AVX2 path";
  if (!here.avx2) GTEST_SKIP() << "no AVX2 on this processor";
  use_host_isa(choose_host_isa("avx2", here));
  EXPECT_EQ(host_isa_in_use(), host_isa::avx2);
  EXPECT_TRUE(host_isa_forced());
  EXPECT_EQ(host_arithmetic_path(),
            "AVX2 for q up to 62 and 65 to 110 bits, 64-bit words for the others (forced by GREL_HOST_ISA=avx2)");
  // 100 bits lies within the 65 to 110 that AVX2 serves and 111 just past it, so the model must
  // price them differently. The same pair must cost the same when scalar is forced.
  EXPECT_NE(host_squaring_ns(0, 61, 100), host_squaring_ns(0, 61, 111));
}

TEST_F(HostIsaInUse, UnsetNamesNoForcing) {
  // The null setting is passed directly, so the outcome doesn't hang on a GREL_HOST_ISA set in the
  // environment. The path itself isn't checked, since it depends on the machine.
  use_host_isa(choose_host_isa(nullptr, host_isa_capabilities_here()));
  EXPECT_FALSE(host_isa_forced());
  EXPECT_EQ(host_arithmetic_path().find("forced"), std::string::npos) << host_arithmetic_path();
}

}  // namespace

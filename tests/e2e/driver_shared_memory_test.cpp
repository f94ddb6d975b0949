// Sieve sizes whose factor-test blocks need more shared memory than the device has: grel
// names the setting and a value that fits before the first stage, and writes nothing.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch.h"

namespace {

struct size_case {
  std::string settings;
  std::string message;  // empty: the sizes fit and the stage runs
};

void PrintTo(const size_case& c, std::ostream* out) { *out << c.settings; }

class SieveSizes : public testing::TestWithParam<size_case> {};

const std::string work = "MMFactor=31,56474845000,56474846000\n";

// The byte counts are those of the host device (48 KiB a block) and the kernels' needs:
// 30% of the block's bits as words with the fewest automatic count (1846 primes), 38%
// with 310 to 1845 primes, each with 512 bytes of counters.
TEST_P(SieveSizes, ThatDoNotFitAreNamedBeforeTheFirstStage) {
#ifndef GREL_HOST_DEVICE
  GTEST_SKIP() << "the byte counts are the host device's";
#endif
  const size_case& c = GetParam();
  grel_test::ScratchDir dir;
  dir.write("grel.ini", c.settings + "Checkpoints=1\nCheckpointDelay=0\n");
  dir.write("worktodo.txt", work);
  const grel_test::ProgramResult result = grel_test::run_grel({"-v", "0"}, dir.path(), {"GREL_HOST_THREADS=2"});
  if (c.message.empty()) {
    EXPECT_EQ(result.exit_code, 0) << result.out;
    EXPECT_TRUE(dir.exists("results.txt")) << result.out;
    return;
  }
  EXPECT_EQ(result.exit_code, 1);
  const std::string last_line = result.out.substr(result.out.rfind('\n', result.out.size() - 2) + 1);
  EXPECT_EQ(last_line, c.message);
  EXPECT_EQ(dir.read("worktodo.txt"), work);
  EXPECT_FALSE(dir.exists("results.txt"));
  EXPECT_FALSE(dir.exists("M31.ckp"));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SieveSizes,
    testing::Values(
        size_case{"GPUSieveProcessSize=64\n",
                  "ERROR: GPUSieveProcessSize=64 asks for 79155 bytes of shared memory per block with 1846 sieving "
                  "primes, more than the 49152 bytes the device allows; set GPUSieveProcessSize=32 (or lower) in "
                  "grel.ini\n"},
        size_case{"GPUSieveProcessSize=128\n",  // clamped to 64 with a warning first
                  "ERROR: GPUSieveProcessSize=64 asks for 79155 bytes of shared memory per block with 1846 sieving "
                  "primes, more than the 49152 bytes the device allows; set GPUSieveProcessSize=32 (or lower) in "
                  "grel.ini\n"},
        size_case{"GPUSieveProcessSize=32\nGPUSievePrimes=1000\n",
                  "ERROR: GPUSieveProcessSize=32 asks for 50319 bytes of shared memory per block with 1078 sieving "
                  "primes, more than the 49152 bytes the device allows; set GPUSieveProcessSize=16 (or lower) in "
                  "grel.ini\n"},
        size_case{"GPUSieveProcessSize=48\nGPUSieveSize=6\nGPUSievePrimes=1000\n",  // 40 and 32 do not divide 6M
                  "ERROR: GPUSieveProcessSize=48 asks for 75223 bytes of shared memory per block with 1078 sieving "
                  "primes, more than the 49152 bytes the device allows; set GPUSieveProcessSize=24 (or lower) in "
                  "grel.ini\n"},
        size_case{"GPUSieveProcessSize=32\n", ""},
        size_case{"GPUSieveProcessSize=32\nGPUSievePrimes=2000\n", ""}),
    [](const testing::TestParamInfo<size_case>& info) { return "case" + std::to_string(info.index); });

}  // namespace

// The start-up lines of the grel binary and the ways start-up fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/driver_output_template.h"
#include "e2e/driver_start_up_expectations.h"
#include "hostgpu/gpu_runtime.h"
#include "support/scratch.h"
#include "support/version_text.h"

namespace {

using driver_test::banner;
using driver_test::compile_time_options;
using driver_test::matches_template;
using grel_test::version;

// The tests start grel in a scratch directory and compare its output with text joined here from
// the pieces that start-up prints in turn, such as banner, options and device lines. One test
// checks the warnings for absent settings; the others write complete_settings, so that no warning
// comes between the pieces. runtime_options holds the lines those settings produce, so the two
// have to change together. GREL_HOST_DEVICE selects the host device's cases or the one for a CUDA
// build.
std::string runtime_options(int verbosity) {
  std::string lines =
      "\nRuntime options\n"
      "  GPU Sieving               enabled\n"
      "  GPUSievePrimes            54321\n"
      "  GPUSieveSize              64M bits\n"
      "  GPUSieveProcessSize       16K bits\n"
      "  WorkFile                  work.txt\n"
      "  Checkpoints               disabled\n"
      "  CheckpointDelay           120s\n"
      "  StopAfterFactor           class\n"
      "  PrintMode                 compact\n"
      "  V5UserID                  tester\n"
      "  ComputerID                box\n";
  // The two format lines appear from verbosity 2 on and belong before TimeStampInResults, so that
  // last line is added only on return.
  if (verbosity >= 2) {
    lines +=
        "  GPUProgressHeader         \"  class | time\"\n"
        "  ProgressFormat            \"%C | %t\"\n";
  }
  return lines + "  TimeStampInResults        yes\n";
}

// Without grel.ini the first warning says so; the warnings of every key follow it.
TEST(StartUp, MissingSettingsFileIsSaidFirst) {
  grel_test::ScratchDir dir;
  const grel_test::ProgramResult result = grel_test::run_grel({"-v", "0"}, dir.path());
  const std::string expected = banner +
                               "WARNING: grel.ini not found, using the defaults\n"
                               "WARNING: Cannot read GPUSievePrimes from grel.ini, using default value (82486)\n";
  // Only as much output as expected holds is compared, because the warnings for the other keys
  // come after it.
  EXPECT_EQ(result.out.substr(0, expected.size()), expected) << result.out;
}

#ifdef GREL_HOST_DEVICE

// The arithmetic that the kernels' code takes on this processor; with GREL_GPU_ARITHMETIC
// the GPU's 32-bit words on every processor.
std::string host_arithmetic() {
#if defined(__x86_64__) && !defined(GREL_GPU_ARITHMETIC)
  // The processor is asked at run time, so an x86-64 build on one without AVX2 falls through to
  // the next return.
  if (__builtin_cpu_supports("avx2")) return "AVX2 for q up to 62 and 65 to 110 bits, 64-bit words for the others";
#endif
#if defined(__SIZEOF_INT128__) && !defined(GREL_GPU_ARITHMETIC)
  return "64-bit words, no vector instructions";
#else
  return "32-bit words, no vector instructions";
#endif
}

// The host device reports the CPU it runs on; its name and clock are checked by pattern. Its versions are grel's own: no CUDA runtime or driver is there to report.
const std::string host_device_lines =
    "\nCUDA version info\n"
    "  binary compiled for CUDA  6.0\n"
    "  CUDA runtime version      " + version + "\n"
    "  CUDA driver version       0.0\n"
    "  host device               grel " + version + " runs the kernels on the CPU, without CUDA or a driver\n"
    "\nCUDA device info\n"
    "  name                      @@ (grel host device)\n"
    "  compute capability        5.0\n"
    "  maximum threads per block 1024\n"
    "  number of mutliprocessors 3 (unknown number of shader cores)\n"
    "  clock rate                ##MHz\n"
    "  limits                    those of compute capability 5.0, 48 KiB shared memory per block\n"
    "  workers                   3 (one per usable core, or GREL_HOST_THREADS)\n"
    "  arithmetic                " + host_arithmetic() + "\n"
    "\n" +
    driver_test::no_work_file;

TEST(HostDeviceStartUp, LinesAtEachVerbosity) {
  // Verbosity 1 leaves out the two format lines and 2 brings them in; 3 and 88 expect the same
  // text as 2, so higher levels add nothing to start-up.
  for (const int verbosity : {1, 2, 3, 88}) {
    grel_test::ScratchDir dir;
    dir.write("grel.ini", driver_test::complete_settings);
    // Three workers are asked for because host_device_lines has 3 as the number of multiprocessors
    // and of workers; without the variable the count would follow the machine's cores.
    const grel_test::ProgramResult result =
        grel_test::run_grel({"-v", std::to_string(verbosity)}, dir.path(), {"GREL_HOST_THREADS=3"});
    const std::string expected = banner + compile_time_options + runtime_options(verbosity) + host_device_lines;
    EXPECT_TRUE(matches_template(result.out, expected))
        << "verbosity " << verbosity << ", output:\n" << result.out << "\nexpected:\n" << expected;
    EXPECT_EQ(result.exit_code, 0) << "verbosity " << verbosity;
    EXPECT_EQ(result.err, "");
  }
}

TEST(HostDeviceStartUp, BadWorkerCountEndsStartUpWithExitCode1) {
  // No number, zero, a negative number, a number with a letter after it, and one beyond 64 bits.
  // Each literal becomes a std::string here, which the + in the environment entry below needs.
  for (const std::string value : {"bad", "0", "-2", "4x", "99999999999999999999"}) {
    grel_test::ScratchDir dir;
    dir.write("grel.ini", driver_test::complete_settings);
    const grel_test::ProgramResult result =
        grel_test::run_grel({"-v", "0"}, dir.path(), {"GREL_HOST_THREADS=" + value});
    // The template leaves the wording of the error open; the checks after it ask that the line
    // name both the variable and the rejected value.
    EXPECT_TRUE(matches_template(result.out, banner + "ERROR: @@\ncudaSetDevice(0) failed\n"
                                                      "  cudaGetLastError() returned 1: invalid argument\n"))
        << "GREL_HOST_THREADS=" << value << ", output:\n" << result.out;
    // The banner ends with an empty line, so the error starts at banner.size() and runs to the
    // next newline.
    const std::string error_line = result.out.substr(banner.size(), result.out.find('\n', banner.size()) - banner.size());
    EXPECT_NE(error_line.find("GREL_HOST_THREADS"), std::string::npos) << error_line;
    EXPECT_NE(error_line.find(value), std::string::npos) << error_line;
    EXPECT_EQ(result.exit_code, 1) << "GREL_HOST_THREADS=" << value;
  }
}

#else

// The toolkit's runtime without a driver: the versions are shown, then one line says that
// no driver was found and names the host build; nothing asks for a driver update.
TEST(CudaStartUp, WithoutADriverSaysSoAndNamesTheHostBuild) {
  int driver = 0;
  int runtime = 0;
  cudaDriverGetVersion(&driver);
  cudaRuntimeGetVersion(&runtime);
  if (driver != 0) GTEST_SKIP() << "a CUDA driver is installed here";

  grel_test::ScratchDir dir;
  dir.write("grel.ini", driver_test::complete_settings);
  const grel_test::ProgramResult result = grel_test::run_grel({}, dir.path());
  // CUDART_VERSION is 1000 times the major version plus 10 times the minor: 6050 gives 6050 / 1000
  // = 6 and 6050 % 1000 / 10 = 5, shown as 6.5.
  const std::string expected = banner + compile_time_options + runtime_options(1) +
                               "\nCUDA version info\n"
                               "  binary compiled for CUDA  " + std::to_string(CUDART_VERSION / 1000) + "." +
                               std::to_string(CUDART_VERSION % 1000 / 10) + "\n" +
                               "  CUDA runtime version      " + std::to_string(runtime / 1000) + "." +
                               std::to_string(runtime % 100) + "\n" +
                               "  CUDA driver version       0.0\n" + driver_test::no_driver;
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.exit_code, 1);
}

#endif

}  // namespace

// The version checks and the device block's shader core line, for devices and
// versions the host device never reports.
#include <gtest/gtest.h>

#include <string>

#include "driver/cuda_versions.h"
#include "driver/device_info.h"

namespace {

// One row of the check's table. The first three fields stand in the argument order of
// check_cuda_versions and use CUDA's encoding, 1000 * major + 10 * minor, so 6050 means 6.5.
struct version_case {
  int runtime;
  int driver;
  int compiled;
  version_problem expected;
};

// The two rules differ in direction: a driver newer than the compiled version passes (12040
// against 6000), while a runtime that is newer fails just as an older one does (6050 or 5050
// against 6000).
TEST(CudaVersions, DriverAtLeastAndRuntimeExactlyTheCompiledVersion) {
  const version_case cases[] = {
      {6000, 6000, 6000, version_problem::none},
      {6000, 6050, 6000, version_problem::none},
      {6000, 12040, 6000, version_problem::none},
      {6000, 5050, 6000, version_problem::driver_too_old},
      // the driver is checked first
      {5050, 5050, 6000, version_problem::driver_too_old},
      {6050, 6050, 6000, version_problem::runtime_mismatch},
      {5050, 6000, 6000, version_problem::runtime_mismatch},
      // a machine without a driver reports 0: no driver rather than an old one
      {13000, 0, 13000, version_problem::no_driver},
      {6000, 0, 6000, version_problem::no_driver},
      {13000, 13000, 13000, version_problem::none},
  };
  for (const version_case& c : cases) {
    // A mismatch doesn't stop the loop, so the message carries the three inputs to tell the
    // failing row from the others.
    EXPECT_EQ(check_cuda_versions(c.runtime, c.driver, c.compiled), c.expected)
        << "runtime " << c.runtime << ", driver " << c.driver << ", compiled " << c.compiled;
  }
}

// The two texts differ only in the part after the point. For 6050 the remainder by 1000 is 50: the
// compiled form divides it by 10 and gives "6.5", the reported form keeps it and gives "6.50". A
// remainder of 0 reads "0" in both.
TEST(CudaVersions, TextsOfAVersionNumber) {
  const struct {
    int version;
    const char* compiled;
    const char* reported;
  } cases[] = {
      {6000, "6.0", "6.0"},
      {6050, "6.5", "6.50"},
      {0, "0.0", "0.0"},
      {12040, "12.4", "12.40"},
      {13000, "13.0", "13.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compiled_version_text(c.version), c.compiled) << c.version;
    EXPECT_EQ(reported_version_text(c.version), c.reported) << c.version;
  }
}

// The core count is the multiprocessor count times a factor chosen by major and minor together: 16
// * 32 = 512 for 2.0, 7 * 48 = 336 for 2.1, 8 * 192 = 1536 for 3.0. Major 3 alone doesn't decide
// it, since 3.2 and 3.5 expect the unknown text.
TEST(DeviceInfo, MultiprocessorLineByComputeCapability) {
  const struct {
    int major;
    int minor;
    int multiprocessors;
    const char* line;
  } cases[] = {
      {2, 0, 16, "  number of multiprocessors 16 (512 shader cores)\n"},
      {2, 1, 7, "  number of multiprocessors 7 (336 shader cores)\n"},
      {3, 0, 8, "  number of multiprocessors 8 (1536 shader cores)\n"},
      {3, 2, 1, "  number of mutliprocessors 1 (unknown number of shader cores)\n"},
      {3, 5, 15, "  number of mutliprocessors 15 (unknown number of shader cores)\n"},
      {5, 0, 3, "  number of mutliprocessors 3 (unknown number of shader cores)\n"},
      {7, 5, 40, "  number of mutliprocessors 40 (unknown number of shader cores)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(multiprocessor_line(c.major, c.minor, c.multiprocessors), c.line) << c.major << "." << c.minor;
  }
}

}  // namespace

// The one host device: what it reports about itself, its ordinal, flags and versions,
// and how GREL_HOST_THREADS reaches it when the device starts.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hostgpu/gpu_runtime.h"

namespace {

// The "model name" line of /proc/cpuinfo, read here independently of the device.
std::string cpuinfo_model_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  }
  return "CPU";
}

TEST(HostDevice, ReportsItselfAsAComputeCapability50DeviceOnThisCpu) {
  cudaDeviceProp prop{};
  ASSERT_EQ(cudaGetDeviceProperties(&prop, 0), cudaSuccess);
  EXPECT_EQ(std::string(prop.name), cpuinfo_model_name() + " (grel host device)");
  EXPECT_EQ(prop.major, 5);
  EXPECT_EQ(prop.minor, 0);
  EXPECT_EQ(prop.maxThreadsPerBlock, 1024);
  EXPECT_EQ(prop.maxThreadsDim[0], 1024);
  EXPECT_EQ(prop.maxThreadsDim[1], 1024);
  EXPECT_EQ(prop.maxThreadsDim[2], 64);
  EXPECT_EQ(prop.maxGridSize[0], 2147483647);
  EXPECT_EQ(prop.maxGridSize[1], 65535);
  EXPECT_EQ(prop.maxGridSize[2], 65535);
  EXPECT_EQ(prop.sharedMemPerBlock, 49152u);
  EXPECT_EQ(prop.warpSize, 32);
  // All of the machine's memory, as far as a size_t of this build reaches.
  const uint64_t physical = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGE_SIZE));
  EXPECT_EQ(prop.totalGlobalMem, static_cast<size_t>(std::min<uint64_t>(physical, SIZE_MAX)));
  EXPECT_GE(prop.multiProcessorCount, 1);
  // A CPU clock between 100 MHz and 10 GHz, in kHz.
  EXPECT_GT(prop.clockRate, 100000);
  EXPECT_LT(prop.clockRate, 10000000);
}

TEST(HostDevice, HasOnlyOrdinalZero) {
  ASSERT_EQ(cudaGetLastError(), cudaSuccess);
  EXPECT_EQ(cudaSetDevice(0), cudaSuccess);
  for (int ordinal : {1, -1, 7}) {
    cudaDeviceProp prop{};
    EXPECT_EQ(cudaSetDevice(ordinal), cudaErrorInvalidDevice) << ordinal;
    EXPECT_EQ(cudaGetDeviceProperties(&prop, ordinal), cudaErrorInvalidDevice) << ordinal;
    EXPECT_STREQ(cudaGetErrorString(cudaGetLastError()), "invalid device ordinal");
  }
  EXPECT_EQ(cudaGetDeviceProperties(nullptr, 0), cudaErrorInvalidValue);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

TEST(HostDevice, ImplementsInterfaceVersion60) {
  int runtime = 0;
  int driver = 0;
  EXPECT_EQ(cudaRuntimeGetVersion(&runtime), cudaSuccess);
  EXPECT_EQ(cudaDriverGetVersion(&driver), cudaSuccess);
  EXPECT_EQ(runtime, 6000);
  EXPECT_EQ(driver, 6000);
  EXPECT_EQ(cudaRuntimeGetVersion(nullptr), cudaErrorInvalidValue);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

TEST(HostDevice, AcceptsCudasFlagsAndCachePreferences) {
  ASSERT_EQ(cudaGetLastError(), cudaSuccess);
  EXPECT_EQ(cudaSetDeviceFlags(cudaDeviceScheduleBlockingSync), cudaSuccess);
  EXPECT_EQ(cudaSetDeviceFlags(0), cudaSuccess);
  EXPECT_EQ(cudaThreadSetCacheConfig(cudaFuncCachePreferShared), cudaSuccess);
  EXPECT_EQ(cudaThreadSynchronize(), cudaSuccess);
  EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  // Two scheduling modes at once, and a bit CUDA does not define.
  EXPECT_EQ(cudaSetDeviceFlags(cudaDeviceScheduleBlockingSync | 1), cudaErrorInvalidValue);
  EXPECT_EQ(cudaSetDeviceFlags(0x1000), cudaErrorInvalidValue);
  EXPECT_EQ(cudaThreadSetCacheConfig(static_cast<cudaFuncCache>(9)), cudaErrorInvalidValue);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

// The device starts once per process, so each case runs in a fresh copy of this
// program; its standard output is sent to standard error for the check.
class HostDeviceStart : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Without workers, the first device call, the error it records and a later call all
// fail with cudaErrorInvalidValue.
bool device_calls_fail_as_invalid_value() {
  const bool first = cudaSetDevice(0) == cudaErrorInvalidValue;
  const bool recorded = cudaGetLastError() == cudaErrorInvalidValue;
  cudaDeviceProp prop{};
  const bool later = cudaGetDeviceProperties(&prop, 0) == cudaErrorInvalidValue;
  std::fflush(stdout);
  return first && recorded && later;
}

TEST_F(HostDeviceStart, WorkerCountComesFromGrelHostThreads) {
  EXPECT_EXIT(
      {
        setenv("GREL_HOST_THREADS", "3", 1);
        cudaDeviceProp prop{};
        const bool ok = cudaSetDevice(0) == cudaSuccess && cudaGetDeviceProperties(&prop, 0) == cudaSuccess;
        std::exit(ok && prop.multiProcessorCount == 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(HostDeviceStart, BadGrelHostThreadsFailsTheFirstDeviceCallWithOneErrorLine) {
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        setenv("GREL_HOST_THREADS", "12cores", 1);
        std::exit(device_calls_fail_as_invalid_value() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^ERROR: GREL_HOST_THREADS must be a whole number from 1 to 1024, not \"12cores\"\n$");
}

// The bytes of address space this process has mapped.
std::uint64_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// With the address space capped, a few worker threads get their stacks and the rest
// cannot start: the device call fails, and the process goes on to a normal exit.
TEST_F(HostDeviceStart, WorkersThatCannotStartFailTheFirstDeviceCallWithOneErrorLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any cap allows";
#endif
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        setenv("GREL_HOST_THREADS", "64", 1);
        rlimit capped{};
        getrlimit(RLIMIT_AS, &capped);
        capped.rlim_cur = mapped_bytes() + (16 << 20);
        setrlimit(RLIMIT_AS, &capped);
        std::exit(device_calls_fail_as_invalid_value() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^ERROR: the host device cannot start 64 worker threads \\(.+\\)\n$");
}

}  // namespace

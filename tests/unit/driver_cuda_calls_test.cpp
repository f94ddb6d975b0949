// The driver's own CUDA calls on the host device: the failure report and the release
// of every buffer at shut-down.
#include <gtest/gtest.h>

#include <string>

#include "driver/cuda_check.h"
#include "driver/run_state.h"
#include "driver/shut_down.h"
#include "hostgpu/gpu_runtime.h"

namespace {

class DriverCudaCalls : public testing::Test {
 protected:
  void SetUp() override {
#ifdef GREL_CUDA_DEVICE
    GTEST_SKIP() << "needs the host device";
#endif
  }
};

TEST_F(DriverCudaCalls, FailedCallPrintsItsLineAndTheErrorOnce) {
  testing::internal::CaptureStdout();
  const bool ok = cuda_succeeded(cudaSetDevice(5), "cudaSetDevice(5) failed\n");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(out, "cudaSetDevice(5) failed\n  cudaGetLastError() returned 101: invalid device ordinal\n");
  EXPECT_EQ(cudaGetLastError(), cudaSuccess) << "the report reads the error and so clears it";
}

TEST_F(DriverCudaCalls, SucceededCallPrintsNothing) {
  testing::internal::CaptureStdout();
  const bool ok = cuda_succeeded(cudaSetDevice(0), "cudaSetDevice(0) failed\n");
  print_cuda_error_report();
  EXPECT_TRUE(ok);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// Without an assignment the sieve buffers were never allocated; releasing them must
// still succeed, and the result buffers must really be given back.
TEST_F(DriverCudaCalls, ShutDownReleasesResultBuffersAndToleratesNullSieveBuffers) {
  run_state state;
  run_state_init(state);
  void* host = nullptr;
  void* device = nullptr;
  ASSERT_EQ(cudaHostAlloc(&host, RESULT_WORDS * sizeof(uint32_t), cudaHostAllocDefault), cudaSuccess);
  ASSERT_EQ(cudaMalloc(&device, RESULT_WORDS * sizeof(uint32_t)), cudaSuccess);
  state.h_RES = static_cast<uint32_t*>(host);
  state.d_RES = static_cast<uint32_t*>(device);

  shut_down(state);

  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  EXPECT_EQ(state.d_RES, nullptr);
  EXPECT_EQ(state.h_RES, nullptr);
  EXPECT_NE(cudaFree(device), cudaSuccess) << "d_RES was still allocated after shut-down";
  EXPECT_NE(cudaFreeHost(host), cudaSuccess) << "h_RES was still allocated after shut-down";
  cudaGetLastError();
}

}  // namespace

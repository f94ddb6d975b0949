// The host device's error codes, names and texts against the CUDA runtime library
// itself. Needs the cuda build (it links the toolkit's cudart) but no GPU.
#include <gtest/gtest.h>

#include <string>

#include "hostgpu/error_table.h"
#include "hostgpu/gpu_runtime.h"

namespace {

#ifdef GREL_CUDA_DEVICE

TEST(HostDeviceErrorsAgainstCudart, CodesNamesAndTextsAreTheRuntimes) {
  for (const grel::hostgpu::ErrorInfo& info : grel::hostgpu::error_table) {
    const auto code = static_cast<cudaError_t>(info.code);
    EXPECT_EQ(std::string(cudaGetErrorName(code)), info.name) << info.code;
    EXPECT_STREQ(cudaGetErrorString(code), info.text) << info.name;
  }
  EXPECT_STREQ(cudaGetErrorString(static_cast<cudaError_t>(12345)), grel::hostgpu::unrecognized_error_text);
}

#else

TEST(HostDeviceErrorsAgainstCudart, NeedsTheCudaBuild) { GTEST_SKIP() << "compares with cudart in the cuda build"; }

#endif

}  // namespace

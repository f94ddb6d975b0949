// Error codes, texts and the last-error record of the host device.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "hostgpu/gpu_runtime.h"

namespace {

// Checks the runtime's error reporting from two sides: the fixed mapping from code to number and
// text, and the record of the last failure. The record tests provoke failures with device ordinals
// other than 0 and with a free of a stack address, then watch how peeking, reading, later
// successes and later failures affect the record. Reading clears it, so the order of calls within
// each test matters, and each of those tests first asserts that its thread starts without a
// recorded error.
struct ErrorText {
  cudaError_t code;
  int value;
  const char* text;
};

// Codes and texts as the CUDA 13 runtime library gives them.
TEST(HostDeviceErrors, CodesAndTextsAreThoseOfTheCudaRuntime) {
  const ErrorText cases[] = {
      {cudaSuccess, 0, "no error"},
      {cudaErrorInvalidValue, 1, "invalid argument"},
      {cudaErrorMemoryAllocation, 2, "out of memory"},
      {cudaErrorInvalidConfiguration, 9, "invalid configuration argument"},
      {cudaErrorInvalidMemcpyDirection, 21, "invalid copy direction for memcpy"},
      {cudaErrorInvalidDeviceFunction, 98, "invalid device function"},
      {cudaErrorInvalidDevice, 101, "invalid device ordinal"},
      {cudaErrorInvalidResourceHandle, 400, "invalid resource handle"},
      {cudaErrorLaunchFailure, 719, "unspecified launch failure"},
  };
  for (const ErrorText& c : cases) {
    EXPECT_EQ(static_cast<int>(c.code), c.value) << c.text;
    EXPECT_STREQ(cudaGetErrorString(c.code), c.text) << c.value;
  }
  // Values below, between and above the listed codes must all give the same fixed text.
  for (int unknown : {-1, 3, 17, 999, 12345}) {
    EXPECT_STREQ(cudaGetErrorString(static_cast<cudaError_t>(unknown)), "unrecognized error code") << unknown;
  }
}

TEST(HostDeviceErrors, LastErrorStaysUntilReadThenResets) {
  ASSERT_EQ(cudaGetLastError(), cudaSuccess);
  int version = 0;
  EXPECT_EQ(cudaSetDevice(3), cudaErrorInvalidDevice);
  // Successful calls leave a recorded error alone.
  EXPECT_EQ(cudaRuntimeGetVersion(&version), cudaSuccess);
  // Freeing null counts as a success, so it must leave the recorded error in place too.
  EXPECT_EQ(cudaFree(nullptr), cudaSuccess);
  EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidDevice);
  // The second peek shows that the first did not clear the record.
  EXPECT_EQ(cudaPeekAtLastError(), cudaErrorInvalidDevice);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidDevice);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  EXPECT_EQ(cudaPeekAtLastError(), cudaSuccess);
}

TEST(HostDeviceErrors, LaterFailureReplacesEarlierOne) {
  ASSERT_EQ(cudaGetLastError(), cudaSuccess);
  int dummy = 0;
  EXPECT_EQ(cudaSetDevice(1), cudaErrorInvalidDevice);
  // The address of a local variable did not come from the device's allocator, so the free fails
  // with a code different from the one already recorded.
  EXPECT_EQ(cudaFree(&dummy), cudaErrorInvalidValue);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

}  // namespace

// As in CUDA's runtime, each host thread has its own last error.
TEST(HostDeviceErrors, EachHostThreadHasItsOwnLastError) {
  ASSERT_EQ(cudaGetLastError(), cudaSuccess);
  EXPECT_EQ(cudaSetDevice(2), cudaErrorInvalidDevice);
  // Both start as a code that neither check expects, so a value the thread failed to write could
  // not pass.
  cudaError_t other_thread_before = cudaErrorLaunchFailure;
  cudaError_t other_thread_after = cudaErrorLaunchFailure;
  std::thread other([&] {
    other_thread_before = cudaGetLastError();
    int dummy = 0;
    cudaFree(&dummy);
    other_thread_after = cudaGetLastError();
  });
  // The thread writes these locals by reference, so they may be read only after the join.
  other.join();
  EXPECT_EQ(other_thread_before, cudaSuccess);
  EXPECT_EQ(other_thread_after, cudaErrorInvalidValue);
  // The other thread's reads and its own failure must not have cleared or replaced this thread's
  // error.
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidDevice);
}

// Device and page-locked memory of the host device: alignment, the copies and fills,
// and CUDA's answer to every pointer or range it never handed out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostgpu/gpu_runtime.h"

namespace {

// Each test starts and must end with no error recorded.
class HostDeviceMemory : public ::testing::Test {
 protected:
  // In CUDA, cudaGetLastError returns the recorded error and resets it to cudaSuccess. A test that
  // provokes a failure must therefore read the error itself before it ends, or the same call in
  // TearDown reports it. The ASSERT here stops a test body from running on top of an error that
  // was recorded earlier.
  void SetUp() override { ASSERT_EQ(cudaGetLastError(), cudaSuccess); }
  void TearDown() override { EXPECT_EQ(cudaGetLastError(), cudaSuccess); }
};

TEST_F(HostDeviceMemory, AllocationsAre256ByteAlignedAndDistinct) {
  std::vector<void*> pointers;
  // The sizes lie on both sides of 256 bytes as well as exactly on it, so alignment that held only
  // for round or large requests would fail here. All blocks stay live until the loop at the end
  // frees them.
  for (size_t size : {1, 3, 255, 256, 257, 4096, 1 << 20}) {
    void* pointer = nullptr;
    ASSERT_EQ(cudaMalloc(&pointer, size), cudaSuccess) << size;
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pointer) % 256, 0u) << size;
    std::memset(pointer, 0xab, size);  // the whole size is usable
    pointers.push_back(pointer);
  }
  for (void* pointer : pointers) EXPECT_EQ(cudaFree(pointer), cudaSuccess);
}

TEST_F(HostDeviceMemory, ZeroBytesGiveANullPointerAndNullIsFreedHarmlessly) {
  // The pointer starts out holding its own address, which is not null, so the null check below
  // proves that cudaMalloc wrote to it.
  void* pointer = &pointer;
  EXPECT_EQ(cudaMalloc(&pointer, 0), cudaSuccess);
  EXPECT_EQ(pointer, nullptr);
  EXPECT_EQ(cudaFree(nullptr), cudaSuccess);
  EXPECT_EQ(cudaFreeHost(nullptr), cudaSuccess);
}

TEST_F(HostDeviceMemory, CopiesAndFillsReachTheDeviceAndBack) {
  std::vector<uint32_t> host(100);
  // The product wraps modulo 2^32, and because the multiplier is odd each index gives a different
  // word. A copy shifted by a word or cut short thus shows up in the comparison.
  for (uint32_t i = 0; i < host.size(); ++i) host[i] = i * 2654435761u;
  uint32_t* a = nullptr;
  uint32_t* b = nullptr;
  ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&a), 400), cudaSuccess);
  ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&b), 400), cudaSuccess);
  ASSERT_EQ(cudaMemcpy(a, host.data(), 400, cudaMemcpyHostToDevice), cudaSuccess);
  ASSERT_EQ(cudaMemcpy(b, a, 400, cudaMemcpyDeviceToDevice), cudaSuccess);
  // Fill sizes count bytes, while b + 99 counts 4-byte words. The second fill covers bytes 396 to
  // 399, exactly the end of the 400-byte block, and repeating the byte 0x5a four times gives the
  // word 0x5a5a5a5a expected below.
  ASSERT_EQ(cudaMemset(b, 0, 4), cudaSuccess);
  ASSERT_EQ(cudaMemset(b + 99, 0x5a, 4), cudaSuccess);

  // Prefilled with 7 so that words the copy did not reach would stay visible.
  std::vector<uint32_t> back(100, 7);
  ASSERT_EQ(cudaMemcpy(back.data(), b, 400, cudaMemcpyDeviceToHost), cudaSuccess);
  std::vector<uint32_t> expected = host;
  expected[0] = 0;
  expected[99] = 0x5a5a5a5a;
  EXPECT_EQ(back, expected);

  // The runtime infers the direction from the pointers.
  std::vector<uint32_t> tail(10);
  // Word 90 begins at byte 360, so 40 bytes end exactly at the end of the block. The fills went to
  // b only, which is why a still matches the host data here.
  ASSERT_EQ(cudaMemcpy(tail.data(), a + 90, 40, cudaMemcpyDefault), cudaSuccess);
  EXPECT_EQ(tail, std::vector<uint32_t>(host.begin() + 90, host.end()));
  EXPECT_EQ(cudaFree(a), cudaSuccess);
  EXPECT_EQ(cudaFree(b), cudaSuccess);
}

TEST_F(HostDeviceMemory, PageLockedMemoryHoldsTheResultBuffer) {
  uint32_t* h_RES = nullptr;
  ASSERT_EQ(cudaHostAlloc(reinterpret_cast<void**>(&h_RES), 400, cudaHostAllocDefault), cudaSuccess);
  ASSERT_NE(h_RES, nullptr);
  for (int i = 0; i < 100; ++i) h_RES[i] = static_cast<uint32_t>(i);
  uint32_t* d_RES = nullptr;
  ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&d_RES), 400), cudaSuccess);
  ASSERT_EQ(cudaMemcpy(d_RES, h_RES, 400, cudaMemcpyHostToDevice), cudaSuccess);
  // Clearing the host side means that whatever is found in it afterwards came back from the
  // device.
  std::memset(h_RES, 0, 400);
  // Copies 80 bytes, which is words 80 to 99, to the same offset on the host. Word 79 must keep
  // the zero from the memset, which shows that the copy does not start early.
  ASSERT_EQ(cudaMemcpy(h_RES + 80, d_RES + 80, 80, cudaMemcpyDeviceToHost), cudaSuccess);
  EXPECT_EQ(h_RES[79], 0u);
  EXPECT_EQ(h_RES[80], 80u);
  EXPECT_EQ(h_RES[99], 99u);
  EXPECT_EQ(cudaFree(d_RES), cudaSuccess);
  EXPECT_EQ(cudaFreeHost(h_RES), cudaSuccess);
}

// One wrong call and the code it must give. The test passes the three buffers in this fixed order,
// and the expected code is checked twice: as the return value and as the recorded error.
struct MisuseCase {
  std::string what;
  std::function<cudaError_t(char* device, char* pinned, char* host)> call;
  cudaError_t expected;
};

// `device` is a live 64-byte allocation, `pinned` a live 64-byte page-locked one,
// `host` 64 bytes of ordinary memory; each failure leaves all three intact.
TEST_F(HostDeviceMemory, MisuseGetsCudasCodeAndIsRecorded) {
  // The range cases miss the 64-byte limit by little: device + 1 with 64 bytes and device + 63
  // with 2 bytes both end at 65, and device + 60 with 8 bytes ends at 68. The cases that free the
  // wrong kind of pointer must not release anything, since later rows use the same buffers.
  const std::vector<MisuseCase> cases = {
      {"cudaMalloc without a place for the pointer", [](char*, char*, char*) { return cudaMalloc(nullptr, 16); },
       cudaErrorInvalidValue},
      {"cudaMalloc of more than the machine has",
       [](char*, char*, char*) {
         void* p = nullptr;
         // Close to the top of size_t but 4096 below it, so rounding the size up to a multiple of
         // 256 would not wrap round to a small, satisfiable request.
         return cudaMalloc(&p, SIZE_MAX - 4096);
       },
       cudaErrorMemoryAllocation},
      {"cudaHostAlloc with unknown flags",
       [](char*, char*, char*) {
         void* p = nullptr;
         return cudaHostAlloc(&p, 16, 0x100);
       },
       cudaErrorInvalidValue},
      {"cudaFree of host memory", [](char*, char*, char* host) { return cudaFree(host); }, cudaErrorInvalidValue},
      {"cudaFree inside an allocation", [](char* device, char*, char*) { return cudaFree(device + 1); },
       cudaErrorInvalidValue},
      {"cudaFree of page-locked memory", [](char*, char* pinned, char*) { return cudaFree(pinned); },
       cudaErrorInvalidValue},
      {"cudaFreeHost of device memory", [](char* device, char*, char*) { return cudaFreeHost(device); },
       cudaErrorInvalidValue},
      {"cudaFreeHost of ordinary memory", [](char*, char*, char* host) { return cudaFreeHost(host); },
       cudaErrorInvalidValue},
      {"copy to the device past the end",
       [](char* device, char*, char* host) { return cudaMemcpy(device + 1, host, 64, cudaMemcpyHostToDevice); },
       cudaErrorInvalidValue},
      {"copy from the device past the end",
       [](char* device, char*, char* host) { return cudaMemcpy(host, device, 65, cudaMemcpyDeviceToHost); },
       cudaErrorInvalidValue},
      {"copy to ordinary memory named as device",
       [](char*, char*, char* host) { return cudaMemcpy(host, host + 32, 8, cudaMemcpyHostToDevice); },
       cudaErrorInvalidValue},
      {"copy from page-locked memory named as device",
       [](char* device, char* pinned, char*) { return cudaMemcpy(device, pinned, 8, cudaMemcpyDeviceToDevice); },
       cudaErrorInvalidValue},
      {"copy from a null host pointer",
       [](char* device, char*, char*) { return cudaMemcpy(device, nullptr, 8, cudaMemcpyHostToDevice); },
       cudaErrorInvalidValue},
      {"inferred copy that runs past the device allocation",
       [](char* device, char*, char* host) { return cudaMemcpy(host, device + 60, 8, cudaMemcpyDefault); },
       cudaErrorInvalidValue},
      {"copy of an unknown kind",
       [](char* device, char*, char* host) {
         // Both pointers and the length are valid, so the kind is the one thing wrong and the
         // direction error must be the answer.
         return cudaMemcpy(device, host, 8, static_cast<cudaMemcpyKind>(7));
       },
       cudaErrorInvalidMemcpyDirection},
      {"fill past the end", [](char* device, char*, char*) { return cudaMemset(device + 63, 1, 2); },
       cudaErrorInvalidValue},
      {"fill of ordinary memory", [](char*, char*, char* host) { return cudaMemset(host, 1, 8); },
       cudaErrorInvalidValue},
  };
  char* device = nullptr;
  char* pinned = nullptr;
  ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&device), 64), cudaSuccess);
  ASSERT_EQ(cudaHostAlloc(reinterpret_cast<void**>(&pinned), 64, cudaHostAllocDefault), cudaSuccess);
  char host[64];
  for (const MisuseCase& c : cases) {
    // Refilled before each case, with a different byte per buffer, so a stray write is charged to
    // the case that made it and a copy between two buffers cannot go unnoticed.
    std::memset(device, 0x11, 64);
    std::memset(pinned, 0x22, 64);
    std::memset(host, 0x33, 64);
    EXPECT_EQ(c.call(device, pinned, host), c.expected) << c.what;
    // Besides checking the record, this read clears it, so the next case and TearDown start
    // without an error.
    EXPECT_EQ(cudaGetLastError(), c.expected) << c.what;
    EXPECT_EQ(std::string(device, 64), std::string(64, '\x11')) << c.what;
    EXPECT_EQ(std::string(pinned, 64), std::string(64, '\x22')) << c.what;
    EXPECT_EQ(std::string(host, 64), std::string(64, '\x33')) << c.what;
  }
  // Both allocations are still live.
  EXPECT_EQ(cudaFree(device), cudaSuccess);
  EXPECT_EQ(cudaFreeHost(pinned), cudaSuccess);
}

TEST_F(HostDeviceMemory, FreedPointerIsNoLongerDeviceMemory) {
  char* device = nullptr;
  ASSERT_EQ(cudaMalloc(reinterpret_cast<void**>(&device), 64), cudaSuccess);
  ASSERT_EQ(cudaFree(device), cudaSuccess);
  char host[8] = {};
  // The test uses the freed pointer as a value to look up and never dereferences it. The fill, the
  // copy and the second free must each be refused.
  EXPECT_EQ(cudaMemset(device, 0, 8), cudaErrorInvalidValue);
  EXPECT_EQ(cudaMemcpy(host, device, 8, cudaMemcpyDeviceToHost), cudaErrorInvalidValue);
  EXPECT_EQ(cudaFree(device), cudaErrorInvalidValue);
  // A single read is enough after three failures, because it clears the record for TearDown.
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

TEST_F(HostDeviceMemory, EmptyCopiesAndFillsSucceedWithoutTouchingAnything) {
  // With a count of zero even null pointers are accepted, whereas copying 8 bytes from a null host
  // pointer is an error in the misuse table above.
  EXPECT_EQ(cudaMemcpy(nullptr, nullptr, 0, cudaMemcpyHostToDevice), cudaSuccess);
  EXPECT_EQ(cudaMemset(nullptr, 0, 0), cudaSuccess);
}

}  // namespace

// The device language of device_code.h and the launcher of launch.h, written as
// grel's kernels use them: built by nvcc in the cuda build (run where a GPU is) and
// by the host compiler in the host build, with the same expectations.
#include "hostgpu/device_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hostgpu/launch.h"

namespace {

constexpr unsigned threads = 256;

}  // namespace

// Reverses each block's slice through static shared memory and counts the odd
// values through a shared atomic; the dynamic shared array holds a second copy.
__global__ void __launch_bounds__(256, 3) reverse_count(const unsigned* in, unsigned* out, unsigned* odd) {
  __shared__ unsigned slice[threads];
  __shared__ unsigned odd_in_block;
  GREL_DYNAMIC_SHARED(unsigned, copy);
  const unsigned id = blockIdx.x * blockDim.x + threadIdx.x;
  if (threadIdx.x == 0) odd_in_block = 0;
  slice[threadIdx.x] = in[id];
  copy[threadIdx.x] = in[id] ^ 1u;
  __syncthreads();
  if (slice[threadIdx.x] & 1u) atomicAdd(&odd_in_block, 1u);
  out[id] = slice[blockDim.x - 1 - threadIdx.x] + (copy[blockDim.x - 1 - threadIdx.x] ^ 1u);
  __syncthreads();
  if (threadIdx.x == 0) atomicAdd(odd, odd_in_block);
}
GREL_REGISTER_KERNEL(hostgpu_cuda_test, reverse_count);

__device__ __forceinline__ unsigned bit_summary(unsigned x) {
  return static_cast<unsigned>(__popc(x) + 64 * __clz(static_cast<int>(x)) + 4096 * __ffs(static_cast<int>(x)));
}

// Integer intrinsics of one word each: high product, bit counts, reversal.
__global__ void word_intrinsics(const unsigned* in, unsigned* out) {
  const unsigned id = blockIdx.x * blockDim.x + threadIdx.x;
  const unsigned x = in[id];
  const unsigned y = in[(id + 1) % (gridDim.x * blockDim.x)];
  out[4 * id] = __umulhi(x, y);
  out[4 * id + 1] = bit_summary(x);
  out[4 * id + 2] = __brev(x);
  out[4 * id + 3] = static_cast<unsigned>(__umul64hi((static_cast<unsigned long long>(x) << 32) | y,
                                                     (static_cast<unsigned long long>(y) << 32) | x) >> 32);
}
GREL_REGISTER_KERNEL(hostgpu_cuda_test, word_intrinsics);

namespace {

class DeviceKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (cudaSetDevice(0) != cudaSuccess) {
      cudaGetLastError();
      GTEST_SKIP() << "no device to run kernels on";
    }
  }
};

std::vector<unsigned> words(std::size_t count) {
  std::vector<unsigned> values(count);
  std::uint32_t state = 2024;
  for (unsigned& value : values) value = state = state * 1664525u + 1013904223u;
  values[0] = 0;
  values[1] = 0xffffffffu;
  values[2] = 0x80000000u;
  return values;
}

template <typename T>
T* device_copy(const std::vector<T>& host) {
  T* device = nullptr;
  EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&device), host.size() * sizeof(T)), cudaSuccess);
  EXPECT_EQ(cudaMemcpy(device, host.data(), host.size() * sizeof(T), cudaMemcpyHostToDevice), cudaSuccess);
  return device;
}

template <typename T>
std::vector<T> host_copy(const T* device, std::size_t count) {
  std::vector<T> host(count);
  EXPECT_EQ(cudaMemcpy(host.data(), device, count * sizeof(T), cudaMemcpyDeviceToHost), cudaSuccess);
  return host;
}

TEST_F(DeviceKernels, SharedMemoryBarriersAndAtomicsAsWrittenForTheGpu) {
  const unsigned blocks = 512;
  const std::vector<unsigned> input = words(blocks * threads);
  unsigned* in = device_copy(input);
  unsigned* out = device_copy(std::vector<unsigned>(input.size(), 0));
  unsigned* odd = device_copy(std::vector<unsigned>(1, 0));
  ASSERT_EQ(launch_kernel(reverse_count, dim3(blocks), dim3(threads), threads * sizeof(unsigned), in, out, odd),
            cudaSuccess);
  ASSERT_EQ(cudaThreadSynchronize(), cudaSuccess);

  const std::vector<unsigned> got = host_copy(out, input.size());
  unsigned expected_odd = 0;
  for (unsigned b = 0; b < blocks; ++b) {
    for (unsigned t = 0; t < threads; ++t) {
      const unsigned mirrored = input[b * threads + threads - 1 - t];
      ASSERT_EQ(got[b * threads + t], 2 * mirrored) << "block " << b << " thread " << t;
      expected_odd += input[b * threads + t] & 1u;
    }
  }
  EXPECT_EQ(host_copy(odd, 1)[0], expected_odd);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
  cudaFree(in);
  cudaFree(out);
  cudaFree(odd);
}

unsigned serial_bit_summary(unsigned x) {
  unsigned ones = 0, leading = 0, first = 0;
  for (int bit = 0; bit < 32; ++bit) ones += (x >> bit) & 1u;
  for (int bit = 31; bit >= 0 && ((x >> bit) & 1u) == 0; --bit) ++leading;
  for (int bit = 0; bit < 32 && first == 0; ++bit) {
    if ((x >> bit) & 1u) first = static_cast<unsigned>(bit) + 1;
  }
  return ones + 64 * leading + 4096 * first;
}

TEST_F(DeviceKernels, IntegerIntrinsicsMatchSerialArithmetic) {
  const unsigned blocks = 16;
  const std::vector<unsigned> input = words(blocks * threads);
  unsigned* in = device_copy(input);
  unsigned* out = device_copy(std::vector<unsigned>(4 * input.size(), 0));
  ASSERT_EQ(launch_kernel(word_intrinsics, dim3(blocks), dim3(threads), 0, in, out), cudaSuccess);
  const std::vector<unsigned> got = host_copy(out, 4 * input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const unsigned x = input[i];
    const unsigned y = input[(i + 1) % input.size()];
    unsigned reversed = 0;
    for (int bit = 0; bit < 32; ++bit) reversed |= ((x >> bit) & 1u) << (31 - bit);
    // Bits 96..127 of the 128-bit product, from 32-bit limbs.
    const uint64_t a[2] = {y, x}, b[2] = {x, y};
    uint64_t limbs[4] = {0, 0, 0, 0};
    for (int p = 0; p < 2; ++p) {
      uint64_t carry = 0;
      for (int q = 0; q < 2; ++q) {
        const uint64_t sum = a[p] * b[q] + limbs[p + q] + carry;
        limbs[p + q] = sum & 0xffffffffu;
        carry = sum >> 32;
      }
      limbs[p + 2] += carry;
    }
    ASSERT_EQ(got[4 * i], static_cast<unsigned>((uint64_t{x} * y) >> 32)) << x << " " << y;
    ASSERT_EQ(got[4 * i + 1], serial_bit_summary(x)) << x;
    ASSERT_EQ(got[4 * i + 2], reversed) << x;
    ASSERT_EQ(got[4 * i + 3], static_cast<unsigned>(limbs[3])) << x << " " << y;
  }
  cudaFree(in);
  cudaFree(out);
}

}  // namespace

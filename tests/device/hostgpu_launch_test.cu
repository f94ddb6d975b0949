// Kernels on the host device: barriers and shared memory over many blocks, atomics
// under contention, dynamic shared memory, against serial computations on the host.
#include "hostgpu/device_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "hostgpu/launch.h"

namespace {

constexpr unsigned reverse_block = 256;

// Each block reverses its slice through shared memory, then sums it by a tree of
// barriers; any barrier that lets a thread run ahead corrupts one of the two.
__global__ void reverse_and_sum(const unsigned* in, unsigned* reversed, unsigned* sums) {
  __shared__ unsigned slice[reverse_block];
  const unsigned base = blockIdx.x * blockDim.x;
  slice[threadIdx.x] = in[base + threadIdx.x];
  __syncthreads();
  reversed[base + threadIdx.x] = slice[blockDim.x - 1 - threadIdx.x];
  __syncthreads();
  for (unsigned half = blockDim.x / 2; half > 0; half /= 2) {
    if (threadIdx.x < half) slice[threadIdx.x] += slice[threadIdx.x + half];
    __syncthreads();
  }
  if (threadIdx.x == 0) sums[blockIdx.x] = slice[0];
}
GREL_REGISTER_KERNEL(hostgpu_test, reverse_and_sum);

template <typename T>
struct DeviceBuffer {
  explicit DeviceBuffer(std::size_t count) : size(count) {
    EXPECT_EQ(cudaMalloc(reinterpret_cast<void**>(&data), count * sizeof(T)), cudaSuccess);
  }
  ~DeviceBuffer() { cudaFree(data); }
  std::vector<T> read() const {
    std::vector<T> host(size);
    EXPECT_EQ(cudaMemcpy(host.data(), data, size * sizeof(T), cudaMemcpyDeviceToHost), cudaSuccess);
    return host;
  }
  void write(const std::vector<T>& host) {
    EXPECT_EQ(cudaMemcpy(data, host.data(), size * sizeof(T), cudaMemcpyHostToDevice), cudaSuccess);
  }
  T* data = nullptr;
  std::size_t size;
};

TEST(HostDeviceLaunch, BarriersAndStaticSharedOverThousandsOfBlocks) {
  const unsigned blocks = 4000;
  std::vector<unsigned> input(blocks * reverse_block);
  std::uint32_t state = 12345;
  for (unsigned& value : input) value = (state = state * 1103515245u + 12345u) >> 8;

  DeviceBuffer<unsigned> in(input.size()), reversed(input.size()), sums(blocks);
  in.write(input);
  ASSERT_EQ(launch_kernel(reverse_and_sum, dim3(blocks), dim3(reverse_block), 0, in.data, reversed.data, sums.data),
            cudaSuccess);

  const std::vector<unsigned> got_reversed = reversed.read();
  const std::vector<unsigned> got_sums = sums.read();
  for (unsigned b = 0; b < blocks; ++b) {
    const unsigned* slice = &input[b * reverse_block];
    EXPECT_EQ(got_sums[b], std::accumulate(slice, slice + reverse_block, 0u)) << "block " << b;
    for (unsigned t = 0; t < reverse_block; ++t) {
      ASSERT_EQ(got_reversed[b * reverse_block + t], slice[reverse_block - 1 - t]) << "block " << b << " thread " << t;
    }
  }
}

}  // namespace

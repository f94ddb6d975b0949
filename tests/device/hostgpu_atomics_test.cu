// Atomics on the host device under contention: device memory hit by blocks on all
// workers at once, and shared memory hit by the fibers of one block, against serial
// computations on the host.
#include "hostgpu/device_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hostgpu/launch.h"
#include "hostgpu_test_buffer.h"

using hostgpu_test::DeviceBuffer;

namespace {

constexpr unsigned bins = 97;
constexpr unsigned shared_bins = 32;

GREL_HD unsigned mix(unsigned id) {
  id ^= id >> 16;
  id *= 0x7feb352du;
  id ^= id >> 15;
  return id;
}

}  // namespace

// counters: 0 count, 1 sum (mod 2^32), 2 a ring of 1000 by atomicInc, 3 maximum,
// 4 minimum, 5 or of one bit each, 6 and of one cleared bit each, 7 repeated
// subtraction, 8 histogram slots claimed by CAS.
__global__ void hammer_device_memory(unsigned* counters, unsigned* histogram, int* signed_extremes) {
  const unsigned id = blockIdx.x * blockDim.x + threadIdx.x;
  const unsigned value = mix(id);
  atomicAdd(&counters[0], 1u);
  atomicAdd(&counters[1], value);
  atomicInc(&counters[2], 999u);
  atomicMax(&counters[3], value);
  atomicMin(&counters[4], value);
  atomicOr(&counters[5], 1u << (value % 32));
  atomicAnd(&counters[6], ~(1u << (value % 31)));
  atomicSub(&counters[7], 3u);
  atomicAdd(&histogram[value % bins], 1u);
  const int signed_value = static_cast<int>(value);
  atomicMax(&signed_extremes[0], signed_value);
  atomicMin(&signed_extremes[1], signed_value);
  // Claim slot `value % bins` once: only the first CAS from 0 succeeds.
  if (atomicCAS(reinterpret_cast<int*>(&signed_extremes[2 + value % bins]), 0, 1) == 0) atomicAdd(&counters[8], 1u);
}
GREL_REGISTER_KERNEL(hostgpu_test, hammer_device_memory);

// A per-block histogram in shared memory, then added to the device histogram.
__global__ void shared_histogram(const unsigned* values, unsigned* histogram, unsigned* ring) {
  __shared__ unsigned local[shared_bins];
  __shared__ unsigned local_ring;
  if (threadIdx.x < shared_bins) local[threadIdx.x] = 0;
  if (threadIdx.x == 0) local_ring = 0;
  __syncthreads();
  const unsigned value = values[blockIdx.x * blockDim.x + threadIdx.x];
  atomicAdd(&local[value % shared_bins], 1u);
  atomicInc(&local_ring, 6u);
  __syncthreads();
  if (threadIdx.x < shared_bins) atomicAdd(&histogram[threadIdx.x], local[threadIdx.x]);
  if (threadIdx.x == 0) ring[blockIdx.x] = local_ring;
}
GREL_REGISTER_KERNEL(hostgpu_test, shared_histogram);

namespace {

TEST(HostDeviceAtomics, DeviceMemoryUnderContentionFromAllWorkers) {
  const unsigned blocks = 2048;
  const unsigned threads = 256;
  const unsigned total = blocks * threads;

  std::vector<unsigned> expected(9, 0);
  expected[3] = 0;
  expected[4] = 0xffffffffu;
  expected[6] = 0xffffffffu;
  std::vector<unsigned> expected_histogram(bins, 0);
  std::vector<int> expected_signed = {INT32_MIN, INT32_MAX};
  std::vector<bool> claimed(bins, false);
  for (unsigned id = 0; id < total; ++id) {
    const unsigned value = mix(id);
    expected[0] += 1;
    expected[1] += value;
    expected[2] = expected[2] >= 999 ? 0 : expected[2] + 1;
    expected[3] = std::max(expected[3], value);
    expected[4] = std::min(expected[4], value);
    expected[5] |= 1u << (value % 32);
    expected[6] &= ~(1u << (value % 31));
    expected[7] -= 3;
    expected_histogram[value % bins] += 1;
    expected_signed[0] = std::max(expected_signed[0], static_cast<int>(value));
    expected_signed[1] = std::min(expected_signed[1], static_cast<int>(value));
    if (!claimed[value % bins]) {
      claimed[value % bins] = true;
      expected[8] += 1;
    }
  }

  std::vector<unsigned> initial(9, 0);
  initial[4] = 0xffffffffu;
  initial[6] = 0xffffffffu;
  std::vector<int> initial_signed(2 + bins, 0);
  initial_signed[0] = INT32_MIN;
  initial_signed[1] = INT32_MAX;
  DeviceBuffer<unsigned> counters(initial), histogram(bins);
  DeviceBuffer<int> signed_extremes(initial_signed);
  histogram.fill_zero();
  ASSERT_EQ(launch_kernel(hammer_device_memory, dim3(blocks), dim3(threads), 0, counters.data(), histogram.data(),
                          signed_extremes.data()),
            cudaSuccess);

  EXPECT_EQ(counters.read(), expected);
  EXPECT_EQ(histogram.read(), expected_histogram);
  const std::vector<int> got_signed = signed_extremes.read();
  EXPECT_EQ(got_signed[0], expected_signed[0]);
  EXPECT_EQ(got_signed[1], expected_signed[1]);
}

TEST(HostDeviceAtomics, SharedMemoryUnderContentionFromTheThreadsOfABlock) {
  const unsigned blocks = 1000;
  const unsigned threads = 512;
  std::vector<unsigned> values(blocks * threads);
  for (unsigned i = 0; i < values.size(); ++i) values[i] = mix(i * 7 + 1);
  std::vector<unsigned> expected_histogram(shared_bins, 0);
  for (unsigned value : values) expected_histogram[value % shared_bins] += 1;
  // 512 increments of a ring of 7 (0..6) from 0.
  const unsigned expected_ring = 512 % 7;

  DeviceBuffer<unsigned> in(values), histogram(shared_bins), ring(blocks);
  histogram.fill_zero();
  ASSERT_EQ(launch_kernel(shared_histogram, dim3(blocks), dim3(threads), 0, in.data(), histogram.data(), ring.data()),
            cudaSuccess);
  EXPECT_EQ(histogram.read(), expected_histogram);
  EXPECT_EQ(ring.read(), std::vector<unsigned>(blocks, expected_ring));
}

}  // namespace

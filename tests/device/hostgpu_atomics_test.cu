// Atomics on the host device under contention: device memory hit by blocks on all
// workers at once, and shared memory (static and dynamic, which the host device
// updates with plain read-modify-writes) hit by the fibers of one block, against
// serial computations on the host; and which addresses count as shared memory.
#include "hostgpu/device_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "hostgpu/launch.h"
#include "hostgpu/shared_memory.h"
#include "hostgpu_test_buffer.h"

using hostgpu_test::DeviceBuffer;

namespace {

constexpr unsigned bins = 97;
constexpr unsigned shared_bins = 32;

// Blocks and words of the shared-memory runs of every atomic function: 11 unsigned
// results, then the signed maximum and minimum, then one CAS slot.
constexpr unsigned shared_blocks = 48;
constexpr unsigned shared_threads = 384;
constexpr unsigned unsigned_results = 11;
constexpr unsigned results = unsigned_results + 2;
constexpr unsigned dynamic_words = results + 1;

GREL_HD unsigned mix(unsigned id) {
  id ^= id >> 16;
  id *= 0x7feb352du;
  id ^= id >> 15;
  return id;
}

// counters: 0 count, 1 sum (mod 2^32), 2 a ring of 1000 by atomicInc, 3 maximum,
// 4 minimum, 5 or of one bit each, 6 and of one cleared bit each, 7 repeated
// subtraction; extremes: the signed maximum and minimum.
__device__ void apply_common_atomics(unsigned* counters, int* extremes, unsigned value) {
  atomicAdd(&counters[0], 1u);
  atomicAdd(&counters[1], value);
  atomicInc(&counters[2], 999u);
  atomicMax(&counters[3], value);
  atomicMin(&counters[4], value);
  atomicOr(&counters[5], 1u << (value % 32));
  atomicAnd(&counters[6], ~(1u << (value % 31)));
  atomicSub(&counters[7], 3u);
  atomicMax(&extremes[0], static_cast<int>(value));
  atomicMin(&extremes[1], static_cast<int>(value));
}

// The common atomics, then 8 claims of the slot by CAS (one), 9 a word every thread
// sets to 1 by atomicExch, 10 the sum of the old values the exchange returned (all
// but one thread see 1). Thread 0 starts the words and copies them out.
__device__ void every_atomic_of_a_block(unsigned* counters, int* extremes, unsigned* slot, unsigned* out) {
  if (threadIdx.x == 0) {
    for (unsigned i = 0; i < unsigned_results; ++i) counters[i] = 0;
    counters[4] = 0xffffffffu;
    counters[6] = 0xffffffffu;
    extremes[0] = INT_MIN;
    extremes[1] = INT_MAX;
    *slot = 0;
  }
  __syncthreads();
  const unsigned value = mix(blockIdx.x * blockDim.x + threadIdx.x);
  apply_common_atomics(counters, extremes, value);
  if (atomicCAS(slot, 0u, value | 1u) == 0u) atomicAdd(&counters[8], 1u);
  atomicAdd(&counters[10], atomicExch(&counters[9], 1u));
  __syncthreads();
  if (threadIdx.x != 0) return;
  unsigned* block_out = out + results * blockIdx.x;
  for (unsigned i = 0; i < unsigned_results; ++i) block_out[i] = counters[i];
  block_out[unsigned_results] = static_cast<unsigned>(extremes[0]);
  block_out[unsigned_results + 1] = static_cast<unsigned>(extremes[1]);
}

}  // namespace

// The common atomics, then counter 8: histogram slots claimed by CAS.
__global__ void hammer_device_memory(unsigned* counters, unsigned* histogram, int* signed_extremes) {
  const unsigned id = blockIdx.x * blockDim.x + threadIdx.x;
  const unsigned value = mix(id);
  apply_common_atomics(counters, signed_extremes, value);
  atomicAdd(&histogram[value % bins], 1u);
  // Claim slot `value % bins` once: only the first CAS from 0 succeeds.
  if (atomicCAS(reinterpret_cast<int*>(&signed_extremes[2 + value % bins]), 0, 1) == 0) atomicAdd(&counters[8], 1u);
}
GREL_REGISTER_KERNEL(hostgpu_test, hammer_device_memory);

__global__ void atomics_on_static_shared(unsigned* out) {
  __shared__ unsigned counters[unsigned_results];
  __shared__ int extremes[2];
  __shared__ unsigned slot;
  every_atomic_of_a_block(counters, extremes, &slot, out);
}
GREL_REGISTER_KERNEL(hostgpu_test, atomics_on_static_shared);

__global__ void atomics_on_dynamic_shared(unsigned* out) {
  GREL_DYNAMIC_SHARED(unsigned, words);
  every_atomic_of_a_block(words, reinterpret_cast<int*>(words + unsigned_results), words + results, out);
}
GREL_REGISTER_KERNEL(hostgpu_test, atomics_on_dynamic_shared);

// 1 where the host device takes the address for block shared memory: a static shared
// word, a dynamic shared word, a word of device memory, a local variable.
__global__ void classify_addresses(unsigned* out, unsigned* device_word) {
  __shared__ unsigned shared_word;
  GREL_DYNAMIC_SHARED(unsigned, words);
  unsigned local = 0;
  out[0] = grel::hostgpu::in_block_shared_memory(&shared_word);
  out[1] = grel::hostgpu::in_block_shared_memory(&words[dynamic_words - 1]);
  out[2] = grel::hostgpu::in_block_shared_memory(device_word);
  out[3] = grel::hostgpu::in_block_shared_memory(&local);
}
GREL_REGISTER_KERNEL(hostgpu_test, classify_addresses);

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

// What apply_common_atomics does with one value, serially.
void apply_common_serially(std::vector<unsigned>& expected, int& maximum, int& minimum, unsigned value) {
  expected[0] += 1;
  expected[1] += value;
  expected[2] = expected[2] >= 999 ? 0 : expected[2] + 1;
  expected[3] = std::max(expected[3], value);
  expected[4] = std::min(expected[4], value);
  expected[5] |= 1u << (value % 32);
  expected[6] &= ~(1u << (value % 31));
  expected[7] -= 3;
  maximum = std::max(maximum, static_cast<int>(value));
  minimum = std::min(minimum, static_cast<int>(value));
}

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
    apply_common_serially(expected, expected_signed[0], expected_signed[1], value);
    expected_histogram[value % bins] += 1;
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

// What one block of every_atomic_of_a_block leaves in its results, computed serially.
std::vector<unsigned> expected_block_results(unsigned block) {
  std::vector<unsigned> expected(results, 0);
  expected[4] = 0xffffffffu;
  expected[6] = 0xffffffffu;
  int maximum = INT_MIN;
  int minimum = INT_MAX;
  for (unsigned t = 0; t < shared_threads; ++t) {
    apply_common_serially(expected, maximum, minimum, mix(block * shared_threads + t));
  }
  expected[8] = 1;
  expected[9] = 1;
  expected[10] = shared_threads - 1;
  expected[unsigned_results] = static_cast<unsigned>(maximum);
  expected[unsigned_results + 1] = static_cast<unsigned>(minimum);
  return expected;
}

std::vector<unsigned> expected_results_of_all_blocks() {
  std::vector<unsigned> all;
  for (unsigned block = 0; block < shared_blocks; ++block) {
    const std::vector<unsigned> one = expected_block_results(block);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

TEST(HostDeviceAtomics, EveryFunctionOnStaticSharedMemoryOfEveryBlock) {
  DeviceBuffer<unsigned> out(results * shared_blocks);
  ASSERT_EQ(launch_kernel(atomics_on_static_shared, dim3(shared_blocks), dim3(shared_threads), 0, out.data()),
            cudaSuccess);
  EXPECT_EQ(out.read(), expected_results_of_all_blocks());
}

TEST(HostDeviceAtomics, EveryFunctionOnDynamicSharedMemoryOfEveryBlock) {
  DeviceBuffer<unsigned> out(results * shared_blocks);
  ASSERT_EQ(launch_kernel(atomics_on_dynamic_shared, dim3(shared_blocks), dim3(shared_threads),
                          dynamic_words * sizeof(unsigned), out.data()),
            cudaSuccess);
  EXPECT_EQ(out.read(), expected_results_of_all_blocks());
}

TEST(HostDeviceAtomics, OnlyBlockSharedMemoryCountsAsShared) {
  DeviceBuffer<unsigned> out(4), device_word(1);
  ASSERT_EQ(launch_kernel(classify_addresses, dim3(1), dim3(1), dynamic_words * sizeof(unsigned), out.data(),
                          device_word.data()),
            cudaSuccess);
  EXPECT_EQ(out.read(), (std::vector<unsigned>{1, 1, 0, 0}));
  // Outside a worker nothing is.
  unsigned host_word = 0;
  EXPECT_FALSE(grel::hostgpu::in_block_shared_memory(&host_word));
}

}  // namespace

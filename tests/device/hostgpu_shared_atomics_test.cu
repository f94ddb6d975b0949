// Atomics on block shared memory, which the host device does as plain read-modify-writes:
// the addresses it takes for shared memory (static and dynamic, and no others), and
// every atomic function on both kinds of shared memory under the contention of a whole
// block, against serial computations on the host.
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

constexpr unsigned threads = 384;
constexpr unsigned blocks = 48;
constexpr unsigned dynamic_words = 64;
// Words of results per block: 11 unsigned results, then 2 signed ones.
constexpr unsigned unsigned_results = 11;
constexpr unsigned results = unsigned_results + 2;

GREL_HD unsigned mix(unsigned id) {
  id ^= id >> 16;
  id *= 0x7feb352du;
  id ^= id >> 15;
  return id;
}

// Results 0 count, 1 sum, 2 a ring of 1000 by atomicInc, 3 maximum, 4 minimum, 5 or of
// one bit each, 6 and of one cleared bit each, 7 repeated subtraction, 8 claims of the
// slot by CAS (one), 9 a word every thread sets to 1 by atomicExch, 10 the sum of the
// old values that exchange returned (all but one thread see 1); then the signed maximum
// and minimum.
__device__ void apply_every_atomic(unsigned* counters, int* extremes, unsigned* slot, unsigned value) {
  atomicAdd(&counters[0], 1u);
  atomicAdd(&counters[1], value);
  atomicInc(&counters[2], 999u);
  atomicMax(&counters[3], value);
  atomicMin(&counters[4], value);
  atomicOr(&counters[5], 1u << (value % 32));
  atomicAnd(&counters[6], ~(1u << (value % 31)));
  atomicSub(&counters[7], 3u);
  if (atomicCAS(slot, 0u, value | 1u) == 0u) atomicAdd(&counters[8], 1u);
  atomicAdd(&counters[10], atomicExch(&counters[9], 1u));
  atomicMax(&extremes[0], static_cast<int>(value));
  atomicMin(&extremes[1], static_cast<int>(value));
}

__device__ void initialise(unsigned* counters, int* extremes, unsigned* slot) {
  for (unsigned i = 0; i < unsigned_results; ++i) counters[i] = 0;
  counters[4] = 0xffffffffu;
  counters[6] = 0xffffffffu;
  extremes[0] = INT_MIN;
  extremes[1] = INT_MAX;
  *slot = 0;
}

__device__ void copy_out(const unsigned* counters, const int* extremes, unsigned* out) {
  for (unsigned i = 0; i < unsigned_results; ++i) out[i] = counters[i];
  out[unsigned_results] = static_cast<unsigned>(extremes[0]);
  out[unsigned_results + 1] = static_cast<unsigned>(extremes[1]);
}

}  // namespace

__global__ void atomics_on_static_shared(unsigned* out) {
  __shared__ unsigned counters[unsigned_results];
  __shared__ int extremes[2];
  __shared__ unsigned slot;
  if (threadIdx.x == 0) initialise(counters, extremes, &slot);
  __syncthreads();
  apply_every_atomic(counters, extremes, &slot, mix(blockIdx.x * blockDim.x + threadIdx.x));
  __syncthreads();
  if (threadIdx.x == 0) copy_out(counters, extremes, out + results * blockIdx.x);
}
GREL_REGISTER_KERNEL(hostgpu_test, atomics_on_static_shared);

__global__ void atomics_on_dynamic_shared(unsigned* out) {
  GREL_DYNAMIC_SHARED(unsigned, words);
  unsigned* counters = words;
  int* extremes = reinterpret_cast<int*>(words + unsigned_results);
  unsigned* slot = words + results;
  if (threadIdx.x == 0) initialise(counters, extremes, slot);
  __syncthreads();
  apply_every_atomic(counters, extremes, slot, mix(blockIdx.x * blockDim.x + threadIdx.x));
  __syncthreads();
  if (threadIdx.x == 0) copy_out(counters, extremes, out + results * blockIdx.x);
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

namespace {

// What one block's threads leave in its results, computed serially.
std::vector<unsigned> expected_results(unsigned block) {
  std::vector<unsigned> expected(results, 0);
  expected[4] = 0xffffffffu;
  expected[6] = 0xffffffffu;
  int maximum = INT_MIN;
  int minimum = INT_MAX;
  for (unsigned t = 0; t < threads; ++t) {
    const unsigned value = mix(block * threads + t);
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
  expected[8] = 1;
  expected[9] = 1;
  expected[10] = threads - 1;
  expected[unsigned_results] = static_cast<unsigned>(maximum);
  expected[unsigned_results + 1] = static_cast<unsigned>(minimum);
  return expected;
}

std::vector<unsigned> expected_all_blocks() {
  std::vector<unsigned> all;
  for (unsigned block = 0; block < blocks; ++block) {
    const std::vector<unsigned> one = expected_results(block);
    all.insert(all.end(), one.begin(), one.end());
  }
  return all;
}

TEST(HostDeviceSharedAtomics, OnlyBlockSharedMemoryIsTakenForShared) {
  DeviceBuffer<unsigned> out(4), device_word(1);
  ASSERT_EQ(launch_kernel(classify_addresses, dim3(1), dim3(1), dynamic_words * sizeof(unsigned), out.data(),
                          device_word.data()),
            cudaSuccess);
  EXPECT_EQ(out.read(), (std::vector<unsigned>{1, 1, 0, 0}));
  // Outside a worker nothing is shared memory.
  unsigned host_word = 0;
  EXPECT_FALSE(grel::hostgpu::in_block_shared_memory(&host_word));
}

TEST(HostDeviceSharedAtomics, EveryAtomicOnStaticSharedMemoryOfEveryBlock) {
  DeviceBuffer<unsigned> out(results * blocks);
  ASSERT_EQ(launch_kernel(atomics_on_static_shared, dim3(blocks), dim3(threads), 0, out.data()), cudaSuccess);
  EXPECT_EQ(out.read(), expected_all_blocks());
}

TEST(HostDeviceSharedAtomics, EveryAtomicOnDynamicSharedMemoryOfEveryBlock) {
  DeviceBuffer<unsigned> out(results * blocks);
  ASSERT_EQ(launch_kernel(atomics_on_dynamic_shared, dim3(blocks), dim3(threads), dynamic_words * sizeof(unsigned),
                          out.data()),
            cudaSuccess);
  EXPECT_EQ(out.read(), expected_all_blocks());
}

}  // namespace

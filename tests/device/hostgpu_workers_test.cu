// The worker pool: any number of workers gives the same results, and a block runs
// from its start to its end on one worker.
#include "hostgpu/device_code.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "hostgpu/kernel_registry.h"
#include "hostgpu/worker_pool.h"

namespace {

constexpr unsigned block_threads = 128;

}  // namespace

// A prefix sum per block through shared memory (one barrier per step), with each
// block's total added to a device-wide counter.
__global__ void block_prefix_sums(const unsigned* in, unsigned* out, unsigned* total) {
  __shared__ unsigned sums[block_threads];
  const unsigned id = blockIdx.x * blockDim.x + threadIdx.x;
  sums[threadIdx.x] = in[id];
  __syncthreads();
  for (unsigned step = 1; step < blockDim.x; step *= 2) {
    const unsigned add = threadIdx.x >= step ? sums[threadIdx.x - step] : 0;
    __syncthreads();
    sums[threadIdx.x] += add;
    __syncthreads();
  }
  out[id] = sums[threadIdx.x];
  if (threadIdx.x == blockDim.x - 1) atomicAdd(total, sums[threadIdx.x]);
}
GREL_REGISTER_KERNEL(workers_test, block_prefix_sums);

// Where this thread's static shared memory lies, before and after two barriers.
__global__ void shared_memory_addresses(unsigned long long* out) {
  __shared__ unsigned marker;
  const unsigned id = blockIdx.x * blockDim.x + threadIdx.x;
  out[3 * id] = reinterpret_cast<std::uintptr_t>(&marker);
  __syncthreads();
  out[3 * id + 1] = reinterpret_cast<std::uintptr_t>(&marker);
  __syncthreads();
  out[3 * id + 2] = reinterpret_cast<std::uintptr_t>(&marker);
}
GREL_REGISTER_KERNEL(workers_test, shared_memory_addresses);

namespace {

using grel::hostgpu::GridLaunch;
using grel::hostgpu::LaunchOutcome;
using grel::hostgpu::WorkerPool;

grel::hostgpu::KernelTrampoline trampoline_of(const void* kernel) {
  return grel::hostgpu::find_kernel(kernel).value().trampoline;
}

struct PrefixResult {
  std::vector<unsigned> sums;
  unsigned total;
  bool ok;
};

PrefixResult prefix_sums_with(WorkerPool& pool, const std::vector<unsigned>& input) {
  std::vector<unsigned> in = input;
  PrefixResult result{std::vector<unsigned>(input.size()), 0, false};
  unsigned* in_pointer = in.data();
  unsigned* out_pointer = result.sums.data();
  unsigned* total_pointer = &result.total;
  void* args[] = {&in_pointer, &out_pointer, &total_pointer};
  const GridLaunch launch{trampoline_of(reinterpret_cast<const void*>(&block_prefix_sums)), args,
                          dim3(static_cast<unsigned>(input.size() / block_threads)), dim3(block_threads), 0};
  result.ok = pool.run(launch) == grel::hostgpu::LaunchOutcome::ran;
  return result;
}

TEST(HostDeviceWorkers, OneWorkerAndManyGiveTheSameResults) {
  const unsigned blocks = 1000;
  std::vector<unsigned> input(blocks * block_threads);
  std::uint32_t state = 99;
  for (unsigned& value : input) value = (state = state * 747796405u + 2891336453u) >> 20;

  // Serial computation of the same.
  std::vector<unsigned> expected(input.size());
  unsigned expected_total = 0;
  for (unsigned b = 0; b < blocks; ++b) {
    unsigned running = 0;
    for (unsigned t = 0; t < block_threads; ++t) {
      running += input[b * block_threads + t];
      expected[b * block_threads + t] = running;
    }
    expected_total += running;
  }

  for (unsigned workers : {1u, 2u, 7u, 16u}) {
    WorkerPool pool(workers);
    ASSERT_EQ(pool.worker_count(), workers);
    // Twice on the same pool (fibers and shared memory are reused), with a launch
    // of fewer blocks than workers in between.
    for (int round = 0; round < 2; ++round) {
      const PrefixResult result = prefix_sums_with(pool, input);
      ASSERT_TRUE(result.ok) << workers << " workers";
      EXPECT_EQ(result.total, expected_total) << workers << " workers";
      ASSERT_EQ(result.sums, expected) << workers << " workers, round " << round;

      const std::vector<unsigned> few_blocks(input.begin(), input.begin() + 3 * block_threads);
      const PrefixResult small = prefix_sums_with(pool, few_blocks);
      ASSERT_TRUE(small.ok) << workers << " workers";
      ASSERT_EQ(small.sums, std::vector<unsigned>(expected.begin(), expected.begin() + 3 * block_threads))
          << workers << " workers, 3 blocks";
    }
  }
}

TEST(HostDeviceWorkers, ABlockStaysOnOneWorkerFromStartToEnd) {
  const unsigned blocks = 500;
  const unsigned workers = 4;
  std::vector<unsigned long long> addresses(3 * blocks * block_threads);
  unsigned long long* out = addresses.data();
  void* args[] = {&out};
  WorkerPool pool(workers);
  ASSERT_EQ(pool.run(GridLaunch{trampoline_of(reinterpret_cast<const void*>(&shared_memory_addresses)), args,
                                dim3(blocks), dim3(block_threads), 0}),
            LaunchOutcome::ran);
  std::set<unsigned long long> distinct;
  for (unsigned b = 0; b < blocks; ++b) {
    const unsigned long long first = addresses[3 * b * block_threads];
    for (unsigned i = 0; i < 3 * block_threads; ++i) {
      ASSERT_EQ(addresses[3 * b * block_threads + i], first) << "block " << b << " moved at entry " << i;
    }
    distinct.insert(first);
  }
  EXPECT_LE(distinct.size(), workers);
}

// Tasks: each worker runs one, and the launches a task makes run on its worker alone
// (one static shared memory for all their blocks), side by side with the other tasks,
// with the same results; the pool launches as before afterwards.
TEST(HostDeviceWorkers, EachWorkerRunsATaskWhoseLaunchesStayOnIt) {
  const unsigned workers = 4;
  const unsigned blocks = 50;
  std::vector<unsigned> input(blocks * block_threads);
  for (unsigned i = 0; i < input.size(); ++i) input[i] = i % 7;
  WorkerPool pool(workers);
  const PrefixResult expected = prefix_sums_with(pool, input);
  ASSERT_TRUE(expected.ok);

  std::vector<unsigned> runs(workers);
  std::vector<PrefixResult> sums(workers);
  std::vector<std::vector<unsigned long long>> addresses(workers);
  pool.start_tasks([&](unsigned worker) {
    ++runs[worker];
    std::vector<unsigned> in = input;
    sums[worker] = PrefixResult{std::vector<unsigned>(input.size()), 0, false};
    unsigned* in_pointer = in.data();
    unsigned* out_pointer = sums[worker].sums.data();
    unsigned* total_pointer = &sums[worker].total;
    void* sum_args[] = {&in_pointer, &out_pointer, &total_pointer};
    const GridLaunch sum_launch{trampoline_of(reinterpret_cast<const void*>(&block_prefix_sums)), sum_args,
                                dim3(blocks), dim3(block_threads), 0};
    LaunchOutcome ran = LaunchOutcome::failed;
    sums[worker].ok = WorkerPool::run_in_task(sum_launch, ran) && ran == LaunchOutcome::ran;

    addresses[worker].resize(3 * blocks * block_threads);
    unsigned long long* out = addresses[worker].data();
    void* address_args[] = {&out};
    const GridLaunch address_launch{trampoline_of(reinterpret_cast<const void*>(&shared_memory_addresses)),
                                    address_args, dim3(blocks), dim3(block_threads), 0};
    if (!WorkerPool::run_in_task(address_launch, ran) || ran != LaunchOutcome::ran) addresses[worker].clear();
  });
  pool.wait_tasks();

  std::set<unsigned long long> per_worker;
  for (unsigned worker = 0; worker < workers; ++worker) {
    EXPECT_EQ(runs[worker], 1u) << "worker " << worker;
    ASSERT_TRUE(sums[worker].ok) << "worker " << worker;
    EXPECT_EQ(sums[worker].sums, expected.sums) << "worker " << worker;
    EXPECT_EQ(sums[worker].total, expected.total) << "worker " << worker;
    ASSERT_FALSE(addresses[worker].empty()) << "worker " << worker;
    const std::set<unsigned long long> distinct(addresses[worker].begin(), addresses[worker].end());
    EXPECT_EQ(distinct.size(), 1u) << "worker " << worker;
    per_worker.insert(*distinct.begin());
  }
  EXPECT_EQ(per_worker.size(), workers);

  LaunchOutcome ran = LaunchOutcome::ran;
  EXPECT_FALSE(WorkerPool::run_in_task(GridLaunch{}, ran)) << "outside a task";
  const PrefixResult after = prefix_sums_with(pool, input);
  ASSERT_TRUE(after.ok);
  EXPECT_EQ(after.sums, expected.sums);
}

}  // namespace

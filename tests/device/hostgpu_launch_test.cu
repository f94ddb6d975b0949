// Kernels on the host device: barriers with static and dynamic shared memory over
// many blocks, every launch shape's indices, threads that return early, launch
// errors and kernels that throw; all against serial computations on the host.
#include "hostgpu/device_code.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostgpu/host_threads.h"
#include "hostgpu/launch.h"
#include "hostgpu/worker_tasks.h"
#include "hostgpu_test_buffer.h"

using hostgpu_test::DeviceBuffer;

namespace {

constexpr unsigned reverse_block = 256;

std::vector<unsigned> pseudo_random(std::size_t count, std::uint32_t seed) {
  std::vector<unsigned> values(count);
  for (unsigned& value : values) value = (seed = seed * 1103515245u + 12345u) >> 8;
  return values;
}

}  // namespace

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

// Every thread keeps `words` words in dynamic shared memory, then reads those of
// the thread `blockDim.x / 2` places on.
__global__ void rotate_through_dynamic_shared(unsigned words, unsigned* out) {
  GREL_DYNAMIC_SHARED(unsigned, kept);
  const unsigned id = blockIdx.x * blockDim.x + threadIdx.x;
  for (unsigned w = 0; w < words; ++w) kept[threadIdx.x * words + w] = id * 1000 + w;
  __syncthreads();
  const unsigned other = (threadIdx.x + blockDim.x / 2) % blockDim.x;
  unsigned sum = 0;
  for (unsigned w = 0; w < words; ++w) sum += kept[other * words + w];
  out[id] = sum;
}
GREL_REGISTER_KERNEL(hostgpu_test, rotate_through_dynamic_shared);

// Records each thread's indices and the launch shape at its global position.
__global__ void record_indices(unsigned* slots, unsigned* visits) {
  const unsigned block = (blockIdx.z * gridDim.y + blockIdx.y) * gridDim.x + blockIdx.x;
  const unsigned thread = (threadIdx.z * blockDim.y + threadIdx.y) * blockDim.x + threadIdx.x;
  const unsigned id = block * (blockDim.x * blockDim.y * blockDim.z) + thread;
  __syncthreads();
  unsigned* slot = slots + 6 * id;
  slot[0] = threadIdx.x;
  slot[1] = threadIdx.y;
  slot[2] = threadIdx.z;
  slot[3] = blockIdx.x;
  slot[4] = blockIdx.y;
  slot[5] = blockIdx.z;
  atomicAdd(&visits[id], 1u);
  if (id == 0) {
    visits[gridDim.x * gridDim.y * gridDim.z * blockDim.x * blockDim.y * blockDim.z] =
        blockDim.x + 1000 * blockDim.y + 1000000 * blockDim.z;
  }
}
GREL_REGISTER_KERNEL(hostgpu_test, record_indices);

// Odd threads return at once; the even ones pass two barriers and read what the
// other even threads wrote: exited threads count as arrived.
__global__ void even_threads_exchange(unsigned* out) {
  __shared__ unsigned values[reverse_block];
  if (threadIdx.x % 2 == 1) return;
  values[threadIdx.x] = threadIdx.x * 3 + blockIdx.x;
  __syncthreads();
  const unsigned partner = (threadIdx.x + 2) % blockDim.x;
  const unsigned seen = values[partner];
  __syncthreads();
  out[blockIdx.x * blockDim.x + threadIdx.x] = seen;
}
GREL_REGISTER_KERNEL(hostgpu_test, even_threads_exchange);

__global__ void set_flag(unsigned* flag) { atomicExch(flag, 1u); }
GREL_REGISTER_KERNEL(hostgpu_test, set_flag);

// One thread of one block throws while the others of its block wait at a barrier.
__global__ void throw_in_one_thread(unsigned failing_block, unsigned failing_thread, unsigned* passed) {
  __syncthreads();
  if (blockIdx.x == failing_block && threadIdx.x == failing_thread) throw std::runtime_error("kernel fault");
  __syncthreads();
  atomicAdd(passed, 1u);
}
GREL_REGISTER_KERNEL(hostgpu_test, throw_in_one_thread);

__global__ void count_after_barrier(unsigned* passed) {
  __syncthreads();
  atomicAdd(passed, 1u);
}
GREL_REGISTER_KERNEL(hostgpu_test, count_after_barrier);

// Where a 16-byte-aligned local of a kernel thread really lies; the empty asm hides
// the address from the compiler, which would otherwise take the alignment on trust.
__global__ void aligned_local_offset(unsigned* offsets) {
  alignas(16) unsigned char local[16];
  std::uintptr_t address = 0;
  asm volatile("" : "=r"(address) : "0"(reinterpret_cast<std::uintptr_t>(local)) : "memory");
  offsets[blockIdx.x * blockDim.x + threadIdx.x] = static_cast<unsigned>(address % 16);
}
GREL_REGISTER_KERNEL(hostgpu_test, aligned_local_offset);

// A kernel function that is not registered with the host device.
__global__ void not_registered(unsigned* flag) { *flag = 2; }

namespace {

TEST(HostDeviceLaunch, BarriersAndStaticSharedOverThousandsOfBlocks) {
  const unsigned blocks = 4000;
  const std::vector<unsigned> input = pseudo_random(blocks * reverse_block, 12345);
  DeviceBuffer<unsigned> in(input), reversed(input.size()), sums(blocks);
  ASSERT_EQ(launch_kernel(reverse_and_sum, dim3(blocks), dim3(reverse_block), 0, in.data(), reversed.data(),
                          sums.data()),
            cudaSuccess);

  const std::vector<unsigned> got_reversed = reversed.read();
  const std::vector<unsigned> got_sums = sums.read();
  for (unsigned b = 0; b < blocks; ++b) {
    const unsigned* slice = &input[b * reverse_block];
    ASSERT_EQ(got_sums[b], std::accumulate(slice, slice + reverse_block, 0u)) << "block " << b;
    for (unsigned t = 0; t < reverse_block; ++t) {
      ASSERT_EQ(got_reversed[b * reverse_block + t], slice[reverse_block - 1 - t]) << "block " << b << " thread " << t;
    }
  }
}

TEST(HostDeviceLaunch, DynamicSharedMemoryIsSizedByEachLaunch) {
  struct Case {
    unsigned threads;
    unsigned words;  // per thread
  };
  // Growing, shrinking and the full 48 KiB of a block.
  for (const Case c : {Case{64, 4}, Case{256, 48}, Case{32, 1}, Case{1024, 12}, Case{128, 2}}) {
    const unsigned blocks = 37;
    DeviceBuffer<unsigned> out(blocks * c.threads);
    ASSERT_EQ(launch_kernel(rotate_through_dynamic_shared, dim3(blocks), dim3(c.threads),
                            c.threads * c.words * sizeof(unsigned), c.words, out.data()),
              cudaSuccess)
        << c.threads << " threads, " << c.words << " words";
    const std::vector<unsigned> got = out.read();
    for (unsigned b = 0; b < blocks; ++b) {
      for (unsigned t = 0; t < c.threads; ++t) {
        const unsigned other_id = b * c.threads + (t + c.threads / 2) % c.threads;
        unsigned expected = 0;
        for (unsigned w = 0; w < c.words; ++w) expected += other_id * 1000 + w;
        ASSERT_EQ(got[b * c.threads + t], expected) << c.threads << "x" << c.words << " block " << b << " thread " << t;
      }
    }
  }
}

TEST(HostDeviceLaunch, EveryShapeGivesEachThreadItsOwnIndices) {
  struct Shape {
    dim3 grid;
    dim3 block;
  };
  const Shape shapes[] = {
      {dim3(1), dim3(1)},         {dim3(3, 4, 5), dim3(4, 2, 8)}, {dim3(2, 1, 3), dim3(1, 1, 64)},
      {dim3(5), dim3(1024)},      {dim3(1, 7), dim3(32, 32)},     {dim3(1, 1, 9), dim3(3, 5, 7)},
      {dim3(1, 2000), dim3(2)},
  };
  for (const Shape& s : shapes) {
    const unsigned blocks = s.grid.x * s.grid.y * s.grid.z;
    const unsigned threads = s.block.x * s.block.y * s.block.z;
    const unsigned total = blocks * threads;
    const std::string name = "grid " + std::to_string(s.grid.x) + "x" + std::to_string(s.grid.y) + "x" +
                             std::to_string(s.grid.z) + ", block " + std::to_string(s.block.x) + "x" +
                             std::to_string(s.block.y) + "x" + std::to_string(s.block.z);
    DeviceBuffer<unsigned> slots(6 * total), visits(total + 1);
    visits.fill_zero();
    ASSERT_EQ(launch_kernel(record_indices, s.grid, s.block, 0, slots.data(), visits.data()), cudaSuccess) << name;
    const std::vector<unsigned> got = slots.read();
    const std::vector<unsigned> counts = visits.read();
    EXPECT_EQ(counts[total], s.block.x + 1000 * s.block.y + 1000000 * s.block.z) << name;
    unsigned id = 0;
    for (unsigned bz = 0; bz < s.grid.z; ++bz)
      for (unsigned by = 0; by < s.grid.y; ++by)
        for (unsigned bx = 0; bx < s.grid.x; ++bx)
          for (unsigned tz = 0; tz < s.block.z; ++tz)
            for (unsigned ty = 0; ty < s.block.y; ++ty)
              for (unsigned tx = 0; tx < s.block.x; ++tx, ++id) {
                ASSERT_EQ(counts[id], 1u) << name << " thread " << id;
                const std::vector<unsigned> expected = {tx, ty, tz, bx, by, bz};
                ASSERT_EQ(std::vector<unsigned>(got.begin() + 6 * id, got.begin() + 6 * id + 6), expected)
                    << name << " thread " << id;
              }
  }
}

TEST(HostDeviceLaunch, ThreadsThatReturnCountAsArrivedAtTheBarrier) {
  const unsigned blocks = 300;
  DeviceBuffer<unsigned> out(std::vector<unsigned>(blocks * reverse_block, 0xdeadbeef));
  ASSERT_EQ(launch_kernel(even_threads_exchange, dim3(blocks), dim3(reverse_block), 0, out.data()), cudaSuccess);
  const std::vector<unsigned> got = out.read();
  for (unsigned b = 0; b < blocks; ++b) {
    for (unsigned t = 0; t < reverse_block; ++t) {
      const unsigned partner = (t + 2) % reverse_block;
      const unsigned expected = t % 2 == 1 ? 0xdeadbeef : partner * 3 + b;
      ASSERT_EQ(got[b * reverse_block + t], expected) << "block " << b << " thread " << t;
    }
  }
}

struct BadLaunch {
  const char* what;
  const void* function;
  dim3 grid;
  dim3 block;
  size_t shared_bytes;
  cudaStream_t stream;
  cudaError_t expected;
};

// SSE code on the stack needs the alignment the ABI promises every function.
TEST(HostDeviceLaunch, KernelThreadsRunOnAlignedStacks) {
  constexpr unsigned blocks = 4;
  constexpr unsigned threads = 64;
  DeviceBuffer<unsigned> offsets(blocks * threads);
  ASSERT_EQ(launch_kernel(aligned_local_offset, dim3(blocks), dim3(threads), 0, offsets.data()), cudaSuccess);
  for (unsigned offset : offsets.read()) EXPECT_EQ(offset, 0u);
}

// None of these runs the kernel; each error is returned, recorded, read once.
TEST(HostDeviceLaunch, BadLaunchesFailWithCudasCodes) {
  const void* kernel = reinterpret_cast<const void*>(&set_flag);
  const BadLaunch cases[] = {
      {"1025 threads", kernel, dim3(1), dim3(1025), 0, nullptr, cudaErrorInvalidConfiguration},
      {"32x32x2 threads", kernel, dim3(1), dim3(32, 32, 2), 0, nullptr, cudaErrorInvalidConfiguration},
      {"block z of 65", kernel, dim3(1), dim3(1, 1, 65), 0, nullptr, cudaErrorInvalidConfiguration},
      {"block y of 1025", kernel, dim3(1), dim3(1, 1025), 0, nullptr, cudaErrorInvalidConfiguration},
      {"empty block", kernel, dim3(1), dim3(0), 0, nullptr, cudaErrorInvalidConfiguration},
      {"empty grid", kernel, dim3(0), dim3(32), 0, nullptr, cudaErrorInvalidConfiguration},
      {"grid y of 0", kernel, dim3(4, 0), dim3(32), 0, nullptr, cudaErrorInvalidConfiguration},
      {"grid x of 2^31", kernel, dim3(2147483648u), dim3(32), 0, nullptr, cudaErrorInvalidConfiguration},
      {"grid y of 65536", kernel, dim3(1, 65536), dim3(32), 0, nullptr, cudaErrorInvalidConfiguration},
      {"grid z of 65536", kernel, dim3(1, 1, 65536), dim3(32), 0, nullptr, cudaErrorInvalidConfiguration},
      {"48 KiB + 1 of dynamic shared memory", kernel, dim3(1), dim3(32), 49153, nullptr, cudaErrorInvalidValue},
      {"an unregistered function", reinterpret_cast<const void*>(&not_registered), dim3(1), dim3(1), 0, nullptr,
       cudaErrorInvalidDeviceFunction},
      {"a host address", reinterpret_cast<const void*>(&pseudo_random), dim3(1), dim3(1), 0, nullptr,
       cudaErrorInvalidDeviceFunction},
      {"a stream the device never made", kernel, dim3(1), dim3(1), 0, reinterpret_cast<cudaStream_t>(0x40),
       cudaErrorInvalidResourceHandle},
  };
  ASSERT_EQ(cudaGetLastError(), cudaSuccess);
  DeviceBuffer<unsigned> flag(1);
  for (const BadLaunch& c : cases) {
    flag.fill_zero();
    unsigned* flag_pointer = flag.data();
    void* args[] = {&flag_pointer};
    EXPECT_EQ(cudaLaunchKernel(c.function, c.grid, c.block, args, c.shared_bytes, c.stream), c.expected) << c.what;
    EXPECT_EQ(cudaPeekAtLastError(), c.expected) << c.what;
    EXPECT_EQ(cudaGetLastError(), c.expected) << c.what;
    EXPECT_EQ(cudaGetLastError(), cudaSuccess) << c.what;
    EXPECT_EQ(flag.read()[0], 0u) << c.what;
  }
  // A kernel with parameters needs an argument array.
  EXPECT_EQ(cudaLaunchKernel(reinterpret_cast<const void*>(&set_flag), dim3(1), dim3(1), nullptr, 0, nullptr),
            cudaErrorInvalidValue);
  EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
}

TEST(HostDeviceLaunch, LargestShapesAndSharedMemoryAreAccepted) {
  DeviceBuffer<unsigned> flag(1);
  for (const dim3 block : {dim3(1024), dim3(1, 1024), dim3(1, 1, 64), dim3(16, 4, 16)}) {
    flag.fill_zero();
    EXPECT_EQ(launch_kernel(set_flag, dim3(1), block, 49152, flag.data()), cudaSuccess);
    EXPECT_EQ(flag.read()[0], 1u);
  }
  EXPECT_EQ(launch_kernel(set_flag, dim3(1, 65535), dim3(1), 0, flag.data()), cudaSuccess);
  EXPECT_EQ(launch_kernel(set_flag, dim3(1, 1, 65535), dim3(1), 0, flag.data()), cudaSuccess);
  EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

TEST(HostDeviceLaunch, KernelThatThrowsIsALaunchFailureNotACrash) {
  ASSERT_EQ(cudaGetLastError(), cudaSuccess);
  struct Case {
    unsigned blocks;
    unsigned failing_block;
    unsigned failing_thread;
  };
  for (const Case c : {Case{1, 0, 0}, Case{1, 0, 255}, Case{500, 123, 77}, Case{500, 499, 128}}) {
    DeviceBuffer<unsigned> passed(1);
    passed.fill_zero();
    EXPECT_EQ(launch_kernel(throw_in_one_thread, dim3(c.blocks), dim3(256), 0, c.failing_block, c.failing_thread,
                            passed.data()),
              cudaErrorLaunchFailure);
    // The failure is reported at the next synchronisation too, until it is read.
    EXPECT_EQ(cudaDeviceSynchronize(), cudaErrorLaunchFailure);
    EXPECT_EQ(cudaThreadSynchronize(), cudaErrorLaunchFailure);
    EXPECT_STREQ(cudaGetErrorString(cudaGetLastError()), "unspecified launch failure");
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(cudaDeviceSynchronize(), cudaSuccess);
    // The rest of the failing block still ran to its end.
    EXPECT_GE(passed.read()[0], 255u);
  }
  // The device works on afterwards.
  DeviceBuffer<unsigned> passed(1);
  passed.fill_zero();
  EXPECT_EQ(launch_kernel(throw_in_one_thread, dim3(64), dim3(256), 0, 64u, 0u, passed.data()), cudaSuccess);
  EXPECT_EQ(passed.read()[0], 64u * 256u);
}

// The bytes of address space this process has mapped.
std::uint64_t mapped_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// Every thread of a 1024-thread block waits at the barrier, so a worker needs 1024
// fibers; with the address space capped it cannot make them. The launch fails with
// "out of memory", the process goes on, and so does the device once memory is back.
TEST(HostDeviceLaunch, NoMemoryForFibersFailsTheLaunchNotTheProcess) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than any cap allows";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("GREL_HOST_THREADS", "2", 1);
        DeviceBuffer<unsigned> passed(1);
        passed.fill_zero();
        const bool started = launch_kernel(count_after_barrier, dim3(2), dim3(32), 0, passed.data()) == cudaSuccess;
        rlimit original{};
        getrlimit(RLIMIT_AS, &original);
        rlimit capped = original;
        capped.rlim_cur = mapped_bytes() + (8 << 20);
        setrlimit(RLIMIT_AS, &capped);
        passed.fill_zero();
        const cudaError_t capped_launch = launch_kernel(count_after_barrier, dim3(8), dim3(1024), 0, passed.data());
        const bool some_threads_skipped = passed.read()[0] < 8 * 1024;
        setrlimit(RLIMIT_AS, &original);
        const bool recorded = cudaGetLastError() == cudaErrorMemoryAllocation;
        passed.fill_zero();
        const bool recovered = launch_kernel(count_after_barrier, dim3(8), dim3(1024), 0, passed.data()) ==
                                   cudaSuccess &&
                               passed.read()[0] == 8 * 1024;
        std::exit(started && capped_launch == cudaErrorMemoryAllocation && some_threads_skipped && recorded && recovered
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The memory mappings this process holds: vm.max_map_count (65530 by default) caps them.
int mapping_count() {
  std::ifstream maps("/proc/self/maps");
  int lines = 0;
  for (std::string line; std::getline(maps, line);) ++lines;
  return lines;
}

// The most workers the host device accepts, each making fibers for a block whose threads
// all wait at a barrier: 40 fibers a worker, whose stacks mapped one by one with a guard
// page took twice the mapping limit. A task on every worker launches there; then one
// launch spreads over them all.
TEST(HostDeviceLaunch, TheMostWorkersRunKernelsWithBarriers) {
  if (sizeof(void*) == 4) GTEST_SKIP() << "1024 worker stacks of 8 MiB do not fit 32-bit address space";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow of 1024 threads is more than a test may take";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr unsigned workers = grel::hostgpu::max_host_threads;
  constexpr unsigned threads = 40;
  constexpr unsigned blocks = 4 * workers;
  EXPECT_EXIT(
      {
        setenv("GREL_HOST_THREADS", std::to_string(workers).c_str(), 1);
        DeviceBuffer<unsigned> per_task(workers);
        per_task.fill_zero();
        std::vector<cudaError_t> task_results(workers, cudaErrorLaunchFailure);
        const bool started = grel::hostgpu::start_worker_tasks([&](unsigned task) {
          task_results[task] = launch_kernel(count_after_barrier, dim3(1), dim3(threads), 0, per_task.data() + task);
        });
        if (started) grel::hostgpu::wait_worker_tasks();
        DeviceBuffer<unsigned> spread(1);
        spread.fill_zero();
        const cudaError_t spread_result = launch_kernel(count_after_barrier, dim3(blocks), dim3(threads), 0, spread.data());
        const int mappings = mapping_count();
        int failed_tasks = 0;
        for (cudaError_t result : task_results) failed_tasks += result != cudaSuccess;
        const std::vector<unsigned> counts = per_task.read();
        const bool counted = std::all_of(counts.begin(), counts.end(), [](unsigned n) { return n == threads; }) &&
                             spread.read()[0] == blocks * threads;
        std::printf("%d tasks failed, spread launch: %s, %d mappings\n", failed_tasks,
                    cudaGetErrorString(spread_result), mappings);
        std::fflush(stdout);
        std::exit(started && failed_tasks == 0 && spread_result == cudaSuccess && counted && mappings < 16384 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

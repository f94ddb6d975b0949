// Launch overhead of the host device: 16384 blocks of 256 threads of a kernel that
// does nothing, and of one passing three barriers, on one worker and on all of them,
// reported per kernel thread; and the fixed cost of one launch through the runtime.
#include "hostgpu/device_code.h"

#include <benchmark/benchmark.h>

#include "hostgpu/host_machine.h"
#include "hostgpu/launch.h"
#include "hostgpu/kernel_registry.h"
#include "hostgpu/worker_pool.h"

__global__ void empty_kernel() {}
GREL_REGISTER_KERNEL(hostgpu_bench, empty_kernel);

__global__ void three_barriers() {
  __syncthreads();
  __syncthreads();
  __syncthreads();
}
GREL_REGISTER_KERNEL(hostgpu_bench, three_barriers);

namespace {

constexpr unsigned blocks = 16384;
constexpr unsigned threads = 256;

void run_grid(benchmark::State& state, const void* kernel) {
  const unsigned workers = state.range(0) == 0 ? grel::hostgpu::usable_core_count() : 1;
  grel::hostgpu::WorkerPool pool(workers);
  const grel::hostgpu::GridLaunch launch{grel::hostgpu::find_kernel(kernel).value().trampoline, nullptr,
                                         dim3(blocks), dim3(threads), 0};
  pool.run(launch);  // fibers made once, outside the measurement
  for (auto _ : state) {
    if (pool.run(launch) != grel::hostgpu::LaunchOutcome::ran) state.SkipWithError("launch failed");
  }
  state.counters["workers"] = workers;
  // Seconds per kernel thread, shown with an SI prefix ("n" for ns).
  state.counters["per_thread"] = benchmark::Counter(
      double{blocks} * threads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EmptyKernel(benchmark::State& state) { run_grid(state, reinterpret_cast<const void*>(&empty_kernel)); }
void BM_ThreeBarriers(benchmark::State& state) { run_grid(state, reinterpret_cast<const void*>(&three_barriers)); }

// A one-thread launch through cudaLaunchKernel: registry lookup, checks, waking the
// workers and waiting for them.
void BM_LaunchOneThread(benchmark::State& state) {
  for (auto _ : state) {
    if (launch_kernel(empty_kernel, dim3(1), dim3(1), 0) != cudaSuccess) state.SkipWithError("launch failed");
  }
}

// Argument 1: one worker; 0: one worker per usable core.
BENCHMARK(BM_EmptyKernel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreeBarriers)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LaunchOneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

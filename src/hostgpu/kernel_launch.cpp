// cudaLaunchKernel and the synchronisation calls: the default stream is synchronous
// on the host device, so a launch has finished when it returns; and the workers' own
// tasks (worker_tasks.h), whose launches each run on their worker.
#include <mutex>

#include "hostgpu/device_limits.h"
#include "hostgpu/device_workers.h"
#include "hostgpu/kernel_registry.h"
#include "hostgpu/last_error.h"
#include "hostgpu/worker_tasks.h"
#include "hostgpu/runtime.h"

namespace grel::hostgpu {
namespace {

bool valid_shape(dim3 grid, dim3 block) {
  const unsigned block_dims[3] = {block.x, block.y, block.z};
  const unsigned grid_dims[3] = {grid.x, grid.y, grid.z};
  for (int i = 0; i < 3; ++i) {
    if (block_dims[i] == 0 || block_dims[i] > max_block_dim[i]) return false;
    if (grid_dims[i] == 0 || grid_dims[i] > max_grid_dim[i]) return false;
  }
  return block.x * block.y * block.z <= max_threads_per_block;
}

std::mutex launch_mutex;

cudaError_t launch_error(LaunchOutcome outcome) {
  switch (outcome) {
    case LaunchOutcome::ran:
      return cudaSuccess;
    case LaunchOutcome::failed:
      return cudaErrorLaunchFailure;
    case LaunchOutcome::out_of_memory:
      return cudaErrorMemoryAllocation;
  }
  return cudaErrorLaunchFailure;
}

}  // namespace

unsigned worker_task_count() {
  const WorkerPool* workers = device_workers();
  return workers == nullptr ? 0 : workers->worker_count();
}

bool start_worker_tasks(std::function<void(unsigned)> task) {
  WorkerPool* workers = device_workers();
  if (workers == nullptr) return false;
  launch_mutex.lock();
  workers->start_tasks(std::move(task));
  return true;
}

void wait_worker_tasks() {
  device_workers()->wait_tasks();
  launch_mutex.unlock();
}

}  // namespace grel::hostgpu

cudaError_t cudaLaunchKernel(const void* func, dim3 gridDim, dim3 blockDim, void** args, size_t sharedMem,
                             cudaStream_t stream) {
  using namespace grel::hostgpu;
  if (stream != nullptr) return record(cudaErrorInvalidResourceHandle);
  const std::optional<RegisteredKernel> kernel = find_kernel(func);
  if (!kernel) return record(cudaErrorInvalidDeviceFunction);
  if (!valid_shape(gridDim, blockDim)) return record(cudaErrorInvalidConfiguration);
  if (sharedMem > shared_memory_per_block) return record(cudaErrorInvalidValue);
  if (args == nullptr && kernel->parameter_count > 0) return record(cudaErrorInvalidValue);
  const GridLaunch launch{kernel->trampoline, args, gridDim, blockDim, sharedMem};
  LaunchOutcome outcome = LaunchOutcome::ran;
  if (!WorkerPool::run_in_task(launch, outcome)) {
    WorkerPool* workers = device_workers();
    if (workers == nullptr) return record(cudaErrorInvalidValue);
    std::lock_guard lock(launch_mutex);
    outcome = workers->run(launch);
  }
  return record(launch_error(outcome));
}

// A kernel that failed is reported again here until its error is read, as a GPU
// reports an asynchronous failure at the next synchronisation.
cudaError_t cudaDeviceSynchronize() {
  return cudaPeekAtLastError() == cudaErrorLaunchFailure ? cudaErrorLaunchFailure : cudaSuccess;
}

cudaError_t cudaThreadSynchronize() { return cudaDeviceSynchronize(); }

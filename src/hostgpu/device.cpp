// The one device, ordinal 0: its properties, flags and the interface versions.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "hostgpu/device_limits.h"
#include "hostgpu/device_workers.h"
#include "hostgpu/host_machine.h"
#include "hostgpu/last_error.h"
#include "hostgpu/runtime.h"

namespace grel::hostgpu {
namespace {

// cudaDeviceScheduleAuto, Spin, Yield and BlockingSync; MapHost and LmemResizeToMax.
bool valid_device_flags(unsigned flags) {
  // The low three bits hold a single schedule choice, so 3 (Spin with Yield) fails. 0x14 passes as
  // BlockingSync with LmemResizeToMax, and 0x20 fails the mask.
  const unsigned schedule = flags & 0x07u;
  const bool one_schedule = schedule == 0 || schedule == 1 || schedule == 2 || schedule == 4;
  return one_schedule && (flags & ~0x1fu) == 0;
}

void copy_name(char (&target)[256], const std::string& name) {
  // A name of 256 or more characters is cut to 255, which leaves room for the terminator.
  const std::size_t length = std::min(name.size(), sizeof(target) - 1);
  std::memcpy(target, name.data(), length);
  target[length] = '\0';
}

cudaError_t report_version(int* version) {
  if (version == nullptr) return record(cudaErrorInvalidValue);
  *version = interface_version;
  return cudaSuccess;
}

}  // namespace
}  // namespace grel::hostgpu

using namespace grel::hostgpu;

cudaError_t cudaSetDevice(int device) {
  if (device != 0) return record(cudaErrorInvalidDevice);
  // Selecting the device starts the worker pool if no earlier call has, so a failed start is
  // reported here as an invalid value.
  return device_workers() ? cudaSuccess : record(cudaErrorInvalidValue);
}

cudaError_t cudaGetDeviceProperties(cudaDeviceProp* prop, int device) {
  if (prop == nullptr) return record(cudaErrorInvalidValue);
  if (device != 0) return record(cudaErrorInvalidDevice);
  // The pool supplies the processor count below. Checking it before the first write leaves the
  // caller's struct untouched on failure.
  const WorkerPool* workers = device_workers();
  if (workers == nullptr) return record(cudaErrorInvalidValue);

  *prop = cudaDeviceProp{};
  copy_name(prop->name, cpu_model_name() + " (grel host device)");
  // With a 32-bit size_t, a larger memory size is reported as the greatest size_t instead of
  // wrapping to a small number.
  prop->totalGlobalMem = static_cast<size_t>(
      std::min<std::uint64_t>(physical_memory_bytes(), std::numeric_limits<size_t>::max()));
  prop->sharedMemPerBlock = shared_memory_per_block;
  prop->warpSize = warp_size;
  prop->maxThreadsPerBlock = static_cast<int>(max_threads_per_block);
  for (int i = 0; i < 3; ++i) {
    prop->maxThreadsDim[i] = static_cast<int>(max_block_dim[i]);
    prop->maxGridSize[i] = static_cast<int>(max_grid_dim[i]);
  }
  prop->clockRate = cpu_clock_khz();
  prop->major = compute_major;
  prop->minor = compute_minor;
  // Each worker stands for one multiprocessor, since it runs one block at a time.
  prop->multiProcessorCount = static_cast<int>(workers->worker_count());
  return cudaSuccess;
}

// The host thread always sleeps while the workers run, which is what grel asks for.
cudaError_t cudaSetDeviceFlags(unsigned int flags) {
  return valid_device_flags(flags) ? cudaSuccess : record(cudaErrorInvalidValue);
}

// Caches are the CPU's; any valid preference is accepted and changes nothing.
cudaError_t cudaThreadSetCacheConfig(cudaFuncCache cacheConfig) {
  // Two bounds are enough because the preferences have consecutive values.
  const bool known = cacheConfig >= cudaFuncCachePreferNone && cacheConfig <= cudaFuncCachePreferEqual;
  return known ? cudaSuccess : record(cudaErrorInvalidValue);
}

// Runtime and driver report the same interface version, 6000.
cudaError_t cudaRuntimeGetVersion(int* runtimeVersion) { return report_version(runtimeVersion); }

cudaError_t cudaDriverGetVersion(int* driverVersion) { return report_version(driverVersion); }

// The host device's worker pool, started on first use with the thread count host_threads chooses.
#include "hostgpu/device_workers.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "hostgpu/host_threads.h"

namespace grel::hostgpu {
namespace {

std::unique_ptr<WorkerPool> start_workers() {
  const HostThreadChoice choice = choose_host_thread_count();
  if (choice.count == 0) {
    std::printf("%s\n", choice.error.c_str());
    std::fflush(stdout);
    return nullptr;
  }
  try {
    return std::make_unique<WorkerPool>(choice.count);
  } catch (const std::exception& failure) {
    std::printf("ERROR: the host device cannot start %u worker threads (%s)\n", choice.count, failure.what());
    std::fflush(stdout);
    return nullptr;
  }
}

}  // namespace

WorkerPool* device_workers() {
  // Concurrent first callers wait for this one initialisation. A null result is kept too, so a
  // failed start is not retried.
  static const std::unique_ptr<WorkerPool> workers = start_workers();
  return workers.get();
}

}  // namespace grel::hostgpu

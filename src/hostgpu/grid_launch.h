// One launch as the workers see it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostgpu/kernel_registry.h"
#include "hostgpu/runtime.h"

namespace grel::hostgpu {

struct GridLaunch {
  KernelTrampoline trampoline;
  void** args;
  dim3 grid;
  dim3 block;
  std::size_t shared_bytes;
};

// How a launch, or a block of it, ended on the workers.
enum class LaunchOutcome {
  ran,
  failed,         // a kernel thread threw, or ran off its stack into the guard page
  out_of_memory,  // the system refused memory for the block's fibers or shared memory
};

inline std::uint64_t block_count(const GridLaunch& launch) {
  return std::uint64_t{launch.grid.x} * launch.grid.y * launch.grid.z;
}

}  // namespace grel::hostgpu

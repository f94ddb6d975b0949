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

inline std::uint64_t block_count(const GridLaunch& launch) {
  return std::uint64_t{launch.grid.x} * launch.grid.y * launch.grid.z;
}

}  // namespace grel::hostgpu

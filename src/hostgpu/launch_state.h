// The launch state of the calling worker thread: the running kernel thread's indices,
// the launch shape and the block's dynamic shared memory. The worker running a block
// sets these (thread_idx at every switch between the block's fibers); kernels read
// them through kernel_context.h.
#pragma once

#include <cstdint>

#include "hostgpu/runtime.h"

namespace grel::hostgpu {

// An index or a shape, kept in 64-bit words. Most kernels store 32-bit words, and by the
// aliasing rules such a store cannot change a 64-bit one: so in them the compiler neither
// reads these again after each store nor works out anew, thread after thread of a block,
// what the kernel derives from its block index and shape alone.
struct LaunchCoordinates {
  std::uint64_t x = 0;
  std::uint64_t y = 0;
  std::uint64_t z = 0;

  constexpr LaunchCoordinates() = default;
  constexpr LaunchCoordinates(uint3 v) : x(v.x), y(v.y), z(v.z) {}
  constexpr LaunchCoordinates(dim3 v) : x(v.x), y(v.y), z(v.z) {}
  constexpr uint3 index() const {
    return uint3{static_cast<unsigned>(x), static_cast<unsigned>(y), static_cast<unsigned>(z)};
  }
  constexpr dim3 shape() const { return dim3(index()); }
};

extern thread_local constinit LaunchCoordinates thread_idx;
extern thread_local constinit LaunchCoordinates block_idx;
extern thread_local constinit LaunchCoordinates block_dim;
extern thread_local constinit LaunchCoordinates grid_dim;
extern thread_local constinit void* dynamic_shared;

}  // namespace grel::hostgpu

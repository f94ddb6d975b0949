// What a kernel thread sees of its launch on the host device: its indices, the
// launch shape, the block's dynamic shared memory (launch_state.h) and the block
// barrier.
#pragma once

#include "hostgpu/launch_state.h"

namespace grel::hostgpu {

// Waits until every thread of the block has arrived (or returned).
void sync_threads();

}  // namespace grel::hostgpu

#define threadIdx (static_cast<const uint3&>(::grel::hostgpu::thread_idx))
#define blockIdx (static_cast<const uint3&>(::grel::hostgpu::block_idx))
#define blockDim (static_cast<const dim3&>(::grel::hostgpu::block_dim))
#define gridDim (static_cast<const dim3&>(::grel::hostgpu::grid_dim))

inline void __syncthreads() { ::grel::hostgpu::sync_threads(); }

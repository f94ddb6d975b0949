// What a kernel thread sees of its launch on the host device: its indices, the
// launch shape, the block's dynamic shared memory (launch_state.h) and the block
// barrier.
#pragma once

#include "hostgpu/launch_state.h"

namespace grel::hostgpu {

// Waits until every thread of the block has arrived (or returned).
void sync_threads();

}  // namespace grel::hostgpu

#define threadIdx (::grel::hostgpu::thread_idx.index())
#define blockIdx (::grel::hostgpu::block_idx.index())
#define blockDim (::grel::hostgpu::block_dim.shape())
#define gridDim (::grel::hostgpu::grid_dim.shape())

inline void __syncthreads() { ::grel::hostgpu::sync_threads(); }

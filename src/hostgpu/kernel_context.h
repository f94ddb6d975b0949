// What a kernel thread sees of its launch on the host device: its indices, the
// launch shape, the block's dynamic shared memory and the block barrier. The worker
// running a block sets these (threadIdx at every switch between the block's fibers).
#pragma once

#include "hostgpu/runtime.h"

namespace grel::hostgpu {

extern thread_local constinit uint3 thread_idx;
extern thread_local constinit uint3 block_idx;
extern thread_local constinit dim3 block_dim;
extern thread_local constinit dim3 grid_dim;
extern thread_local constinit void* dynamic_shared;

// Waits until every thread of the block has arrived (or returned).
void sync_threads();

}  // namespace grel::hostgpu

#define threadIdx (static_cast<const uint3&>(::grel::hostgpu::thread_idx))
#define blockIdx (static_cast<const uint3&>(::grel::hostgpu::block_idx))
#define blockDim (static_cast<const dim3&>(::grel::hostgpu::block_dim))
#define gridDim (static_cast<const dim3&>(::grel::hostgpu::grid_dim))

inline void __syncthreads() { ::grel::hostgpu::sync_threads(); }

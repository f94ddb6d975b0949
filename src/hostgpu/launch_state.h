// The launch state of the calling worker thread: the running kernel thread's indices,
// the launch shape and the block's dynamic shared memory. The worker running a block
// sets these (thread_idx at every switch between the block's fibers); kernels read
// them through kernel_context.h.
#pragma once

#include "hostgpu/runtime.h"

namespace grel::hostgpu {

extern thread_local constinit uint3 thread_idx;
extern thread_local constinit uint3 block_idx;
extern thread_local constinit dim3 block_dim;
extern thread_local constinit dim3 grid_dim;
extern thread_local constinit void* dynamic_shared;

}  // namespace grel::hostgpu

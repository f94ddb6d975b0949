// The host device's one worker pool, started by the first call that needs it.
#pragma once

#include "hostgpu/worker_pool.h"

namespace grel::hostgpu {

// nullptr when GREL_HOST_THREADS is bad or the worker threads cannot start; the
// first call then prints why.
WorkerPool* device_workers();

}  // namespace grel::hostgpu

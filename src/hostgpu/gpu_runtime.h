// The one header host code includes for the CUDA runtime: the toolkit's in the cuda
// build, the host device's in the host build. Both give the same names and codes.
#pragma once

#if defined(GREL_CUDA_DEVICE)
#include <cuda_runtime.h>
#if CUDART_VERSION >= 13000
// CUDA 13 dropped the thread-scoped names grel calls; they were aliases of these.
inline cudaError_t cudaThreadSynchronize() { return cudaDeviceSynchronize(); }
inline cudaError_t cudaThreadSetCacheConfig(cudaFuncCache config) { return cudaDeviceSetCacheConfig(config); }
#endif
#elif defined(GREL_HOST_DEVICE)
#include "hostgpu/runtime.h"
#else
#error "define GREL_HOST_DEVICE or GREL_CUDA_DEVICE (link grel_gpu)"
#endif

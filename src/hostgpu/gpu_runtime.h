// The one header host code includes for the CUDA runtime: the toolkit's in the cuda
// build, the host device's in the host build. Both give the same names and codes.
#pragma once

#if defined(GREL_CUDA_DEVICE)
#include <cuda_runtime.h>
#elif defined(GREL_HOST_DEVICE)
#include "hostgpu/runtime.h"
#else
#error "define GREL_HOST_DEVICE or GREL_CUDA_DEVICE (link grel_gpu)"
#endif

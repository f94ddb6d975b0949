// The host device's last-error record, one per host thread as in CUDA's runtime: every
// failing call records its code, and cudaGetLastError on that thread hands it out once.
#pragma once

#include "hostgpu/runtime.h"

namespace grel::hostgpu {

// Records a failure (anything but cudaSuccess) and returns the code.
cudaError_t record(cudaError_t result);

}  // namespace grel::hostgpu

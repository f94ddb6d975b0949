// The one kernel launcher of grel's host code, for both builds, and GREL_GLOBAL for
// kernel declarations in headers that .cpp and .cu files share.
//
// In the cuda build a .cpp sees a kernel as a plain function: its address is nvcc's
// host stub, which is what cudaLaunchKernel expects. In the host build the address is
// the kernel itself, found in the host device's registry.
#pragma once

#include <cstddef>
#include <utility>

#include "hostgpu/gpu_runtime.h"

#ifdef __CUDACC__
#define GREL_GLOBAL __global__
#else
#define GREL_GLOBAL
#endif

// Runs kernel<<<grid, block, shared_bytes>>>(args...) on the default stream, each
// argument first converted to its parameter's type.
template <typename... Params, typename... Args>
cudaError_t launch_kernel(void (*kernel)(Params...), dim3 grid, dim3 block, std::size_t shared_bytes,
                          Args&&... args) {
  static_assert(sizeof...(Params) == sizeof...(Args), "launch_kernel: one argument per kernel parameter");
  auto launch = [&](Params... values) {
    // One slot more, so that a kernel without parameters still has an array.
    void* slots[sizeof...(Params) + 1] = {const_cast<void*>(static_cast<const void*>(&values))...};
    return cudaLaunchKernel(reinterpret_cast<const void*>(kernel), grid, block, slots, shared_bytes, nullptr);
  };
  return launch(static_cast<Params>(std::forward<Args>(args))...);
}

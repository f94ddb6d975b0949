// Included at the top of every .cu file. Under nvcc it only adds grel's two macros;
// for the host compiler it supplies the CUDA device language grel's kernels use.
//
// Each kernel is a free function at global scope (so that its mangled name is the
// one nvcc gives it), followed once by its registration, for example
//   __global__ void SegSieve(uint8_t* bit_array, uint8_t* pinfo, uint32_t rows) { ... }
//   GREL_REGISTER_KERNEL(gpusieve, SegSieve);
// The module name is a plain identifier. Inside a kernel, GREL_DYNAMIC_SHARED(unsigned,
// words) gives the launch's dynamic shared memory as the array `words`.
#pragma once

#include "hostgpu/host_device.h"

#ifdef __CUDACC__

#define GREL_DYNAMIC_SHARED(type, name) extern __shared__ type name[]
// nvcc's generated code registers every kernel itself.
#define GREL_REGISTER_KERNEL(module_name, kernel)

#else

#include "hostgpu/atomics.h"
#include "hostgpu/intrinsics.h"
#include "hostgpu/kernel_context.h"
#include "hostgpu/kernel_registry.h"
#include "hostgpu/runtime.h"

#define __global__
#define __device__
#define __host__
#define __constant__
// Static shared memory belongs to the worker thread, which runs one block at a time.
#define __shared__ static thread_local
#define __launch_bounds__(...)
#define __forceinline__ inline __attribute__((always_inline))

#define GREL_DYNAMIC_SHARED(type, name) type* const name = static_cast<type*>(::grel::hostgpu::dynamic_shared)

#define GREL_REGISTER_KERNEL(module_name, kernel)                                          \
  static const ::grel::hostgpu::KernelRegistration<&kernel> grel_kernel_registration_##kernel{ \
      #module_name, #kernel}

#endif

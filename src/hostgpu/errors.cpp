// The host device's last error of each host thread, and the calls that read it and name errors.
#include "hostgpu/error_table.h"
#include "hostgpu/last_error.h"
#include "hostgpu/runtime.h"

namespace grel::hostgpu {
namespace {

// A name absent from the table fails the build as well, because its lookup gives -1.
#define GREL_SAME_CODE(name) static_assert(error_code_named(#name) == name, #name " differs from the table")
GREL_SAME_CODE(cudaSuccess);
GREL_SAME_CODE(cudaErrorInvalidValue);
GREL_SAME_CODE(cudaErrorMemoryAllocation);
GREL_SAME_CODE(cudaErrorInvalidConfiguration);
GREL_SAME_CODE(cudaErrorInvalidMemcpyDirection);
GREL_SAME_CODE(cudaErrorInvalidDeviceFunction);
GREL_SAME_CODE(cudaErrorInvalidDevice);
GREL_SAME_CODE(cudaErrorInvalidResourceHandle);
GREL_SAME_CODE(cudaErrorLaunchFailure);
#undef GREL_SAME_CODE

// Each host thread has its own, as with CUDA's runtime.
thread_local constinit cudaError_t last_error = cudaSuccess;

}  // namespace

cudaError_t record(cudaError_t result) {
  // Success leaves an earlier error in place, so it lasts until cudaGetLastError clears it or a
  // later failure replaces it.
  if (result != cudaSuccess) last_error = result;
  return result;
}

}  // namespace grel::hostgpu

cudaError_t cudaGetLastError() {
  const cudaError_t error = grel::hostgpu::last_error;
  grel::hostgpu::last_error = cudaSuccess;
  return error;
}

cudaError_t cudaPeekAtLastError() { return grel::hostgpu::last_error; }

const char* cudaGetErrorString(cudaError_t error) {
  const grel::hostgpu::ErrorInfo* info = grel::hostgpu::find_error(error);
  return info ? info->text : grel::hostgpu::unrecognized_error_text;
}

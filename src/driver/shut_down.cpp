// Frees the sieve's device buffers and the result buffers h_RES and d_RES at the end of a run.
#include "driver/shut_down.h"

#include "gpusieve/gpusieve_init.h"
#include "hostgpu/gpu_runtime.h"

void shut_down(run_state& state) {
  gpusieve_release(state);
  cudaFree(state.d_RES);
  cudaFreeHost(state.h_RES);
  state.d_RES = nullptr;
  state.h_RES = nullptr;
}

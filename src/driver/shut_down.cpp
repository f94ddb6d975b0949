#include "driver/shut_down.h"

#include "hostgpu/gpu_runtime.h"

void shut_down(run_state& state) {
  cudaFree(state.d_RES);
  cudaFree(state.d_bitarray);
  cudaFree(state.d_pinfo);
  cudaFree(state.d_rowinfo);
  cudaFreeHost(state.h_RES);
  state.d_RES = nullptr;
  state.d_bitarray = nullptr;
  state.d_pinfo = nullptr;
  state.d_rowinfo = nullptr;
  state.h_RES = nullptr;
}

// The run state of device tests that run classes through process_class or test_class:
// result buffers on both sides, results lines to nowhere, small sieve segments and no
// screen lines. The test sets the number and the stage.
#pragma once

#include <cstring>

#include "driver/run_state.h"
#include "hostgpu/gpu_runtime.h"

namespace tf_device_test {

inline void init_test_stage_state(run_state& state) {
  run_state_init(state);
  void* host = nullptr;
  void* device = nullptr;
  cudaHostAlloc(&host, RESULT_WORDS * sizeof(uint32_t), cudaHostAllocDefault);
  cudaMalloc(&device, RESULT_WORDS * sizeof(uint32_t));
  state.h_RES = static_cast<uint32_t*>(host);
  state.d_RES = static_cast<uint32_t*>(device);
  std::strcpy(state.results_file, "/dev/null");
  state.gpusieve_size = 4 << 20;
  state.gpusieve_primes = 5000;
  state.gpusieve_process_size = 8 << 10;
  state.verbosity = 0;
}

}  // namespace tf_device_test

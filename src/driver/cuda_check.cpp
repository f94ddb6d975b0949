// Prints the line of a failed CUDA runtime call and the error the runtime holds.
#include "driver/cuda_check.h"

#include <cstdio>

void print_cuda_error_report() {
  const cudaError_t error = cudaGetLastError();
  if (error != cudaSuccess) {
    std::printf("  cudaGetLastError() returned %d: %s\n", static_cast<int>(error), cudaGetErrorString(error));
  }
}

bool cuda_succeeded(cudaError_t result, const std::string& failure_line) {
  if (result == cudaSuccess) return true;
  // fputs prints the line as it is, percent signs included.
  std::fputs(failure_line.c_str(), stdout);
  print_cuda_error_report();
  return false;
}

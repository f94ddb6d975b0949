// Reporting failed CUDA runtime calls.
#pragma once

#include <string>

#include "hostgpu/gpu_runtime.h"

// Prints "  cudaGetLastError() returned ..." when the runtime holds an error, and clears it.
void print_cuda_error_report();

// True when result is cudaSuccess; otherwise prints failure_line and the error report.
bool cuda_succeeded(cudaError_t result, const std::string& failure_line);

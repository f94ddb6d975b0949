// Set-up of the GPU sieve: the prime count, the pinfo and rowinfo tables on the device
// and the sieve bit array.
#pragma once

#include <source_location>

#include "driver/run_state.h"
#include "hostgpu/gpu_runtime.h"

// Builds the tables and buffers on the first call, and again whenever the automatic
// prime count changes; otherwise returns at once. Writes the adjusted prime count back
// to gpusieve_primes. Ends the run (grel_error) when memory cannot be had or a copy fails.
void gpusieve_init(run_state& state);

// Frees the three sieve buffers, nulls their handles and forgets the set-up (tables and
// step inverses), so that the next gpusieve_init builds everything afresh.
void gpusieve_release(run_state& state);

// Unless result is cudaSuccess, ends the run with exit code -1 (grel_error), its line on
// stderr naming the error and the source line of the failed call (where).
void gpusieve_exit_on_cuda_error(cudaError_t result,
                                 std::source_location where = std::source_location::current());

// One class of a stage on the device: sieved and tested segment by segment, the first
// launches checked on the host, then the progress line and the factor lines.
#pragma once

#include <cstdint>

#include "driver/run_state.h"

// Tests k_first, k_first + 4620, ... up to k_last. Returns the number of factors the
// kernels counted in the class; a CUDA failure stays pending for cudaGetLastError.
int process_class(uint64_t k_first, uint64_t k_last, run_state& state);

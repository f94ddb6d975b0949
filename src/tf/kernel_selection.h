// Which of the 51 factor-test kernels serves a stage, and its launch. The assignment run
// and class processing both take the kernel table's choice (tf/kernel_table.h), each
// with its own lines where none fits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/run_state.h"
#include "hostgpu/gpu_runtime.h"
#include "tf/int96.h"

struct factor_test_kernel;

// The assignment run's choice for is_fermat, exponent and bit_max_stage: fills
// kernel_name and prints "Using GPU kernel" at verbosity 1 or more. An unsupported
// double Mersenne exponent names "UNKNOWN kernel"; no kernel for the bit level or the
// Fermat number ends the run with its line and exit code 1 (grel_error).
void choose_stage_kernel(run_state& state);

// Class processing's choice before a launch: the kernel, or, where none fits, the end of
// the run with its own line and exit code 1 (grel_error).
const factor_test_kernel& choose_launch_kernel(const run_state& state);

// Launches the kernel on one segment: `blocks` blocks of THREADS_PER_BLOCK threads,
// shared_bytes of dynamic shared memory, k_base, d_bitarray, gpusieve_process_size,
// d_RES and, where the kernel takes it, shift = bit_min minus the kernel's offset.
cudaError_t launch_factor_test(const factor_test_kernel& kernel, const run_state& state, int96 k_base,
                               uint32_t blocks, std::size_t shared_bytes);

// What the kernel receives as shift in a stage from bit_min: bit_min minus the kernel's
// offset, in 32-bit two's complement; 0 for kernels without the parameter.
uint32_t factor_test_shift(const factor_test_kernel& kernel, int bit_min);

// The kernel's name as the user sees it, for example "plenox_barrett89_M31gs".
const char* factor_test_kernel_name(const factor_test_kernel& kernel);

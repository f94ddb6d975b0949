// The factor-test kernel grel uses for a stage, by name, from the kernel table.
#pragma once

#include <cstdint>

// The kernel grel chooses for stages up to bit_max_stage of the number, or nullptr
// where it has none (it then ends the run).
const char* stage_kernel_name(int is_fermat, uint32_t exponent, int bit_max_stage);

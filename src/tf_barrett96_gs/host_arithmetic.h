// Which arithmetic the factor-test kernels use when the host device runs them.
#pragma once

#include <string>

// For the host device's start-up lines: the word size and, where the processor has
// them, the vector instructions (for example "AVX2 for q up to 62 and 65 to 110 bits,
// 64-bit words above").
std::string host_arithmetic_path();

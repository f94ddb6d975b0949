// Which arithmetic the factor-test kernels use when the host device runs them, and what
// one of their squarings costs there.
#pragma once

#include <cstdint>
#include <string>

// For the host device's start-up lines: the word size and, where the kernels take them,
// the vector instructions (for example "AVX2 for q up to 62 and 65 to 110 bits, 64-bit
// words for the others"), and whether GREL_HOST_ISA forced the path.
std::string host_arithmetic_path();

// The time one modular squaring of the factor test takes on one worker of the host
// device, in nanoseconds, for candidates q of q_bits bits of the number form (for the
// Fermat form q = k·2^E + 1), on the path the kernels take for them (host_isa.h). A
// model with coefficients measured by bench/tf_factor_test_bench (its ns/squaring
// counter); the automatic sieving-prime count weighs it against the sieve's costs.
double host_squaring_ns(int is_fermat, uint32_t exponent, int q_bits);

// The shared memory of a factor-test block, and the process sizes whose blocks fit a
// device.
#pragma once

#include <cstddef>

// The dynamic part: a 32-bit word of the survivors' list for a share of the block's
// bits, a smaller share with more sieving primes, which leave fewer survivors.
std::size_t factor_test_shared_bytes(int process_bits, int sieve_primes);

// The whole block: the dynamic part and the GPU kernel's static counters.
std::size_t factor_test_block_shared_bytes(int process_bits, int sieve_primes);

// The largest process size in bits below process_bits that the settings accept (a
// multiple of 8K bits that divides sieve_bits) and whose blocks need at most
// limit_bytes; 0 when there is none.
int largest_fitting_process_bits(int process_bits, int sieve_bits, int sieve_primes, std::size_t limit_bytes);

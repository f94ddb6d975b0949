// The first primes, from an odd-only sieve of Eratosthenes.
#pragma once

#include <cstdint>

// Fills out[0 .. count - 1] with the first count primes in increasing order, count >= 1
// (grel asks for 54 or more). Ends the run (grel_error) when the sieve's flags cannot be had.
void tiny_soe(uint32_t count, uint32_t* out);

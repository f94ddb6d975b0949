// The k of a factor q of the number of a work line.
#pragma once

#include <cstdint>
#include <string>

// True when the decimal q is 2*k*(2^p - 1) + 1 (double Mersenne) or k*2^e + 1 (Fermat)
// for a whole k below 2^64, which is then stored in k.
bool factor_k(int is_fermat, uint32_t exponent, const std::string& q, uint64_t& k);

// The benchmarks' GMP side: a candidate q of either number form from its k.
#pragma once

#include <gmpxx.h>

#include <cstdint>

namespace bench_gmp {

// From the 64-bit value's bytes, since mpz takes at most a long, 32 bits on 32-bit hosts.
inline mpz_class from_u64(uint64_t k) {
  mpz_class value;
  mpz_import(value.get_mpz_t(), 1, -1, sizeof(k), 0, 0, &k);
  return value;
}

// q = k·2^E + 1 for a Fermat number, 2·k·(2^p - 1) + 1 for MM_p.
inline mpz_class candidate(bool is_fermat, uint32_t exponent, uint64_t k) {
  const mpz_class one = 1;
  if (is_fermat) return from_u64(k) * (one << exponent) + 1;
  return 2 * from_u64(k) * ((one << exponent) - 1) + 1;
}

}  // namespace bench_gmp

// GMP as the oracle of the verify tests: bignum <-> mpz_class, and the scale of
// the randomised runs.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <cstdlib>

namespace verify_test {

inline mpz_class to_mpz(const uint32_t* a) {
  mpz_class value;
  mpz_import(value.get_mpz_t(), a[0], -1, sizeof(uint32_t), 0, 0, a + 1);
  return value;
}

// Writes value as a normalised bignum; the caller's array must hold it.
inline void from_mpz(const mpz_class& value, uint32_t* a) {
  size_t count = 0;
  mpz_export(a + 1, &count, -1, sizeof(uint32_t), 0, 0, value.get_mpz_t());
  a[0] = static_cast<uint32_t>(count);
}

// GREL_TEST_ITERATIONS multiplies the randomised runs (default 1).
inline int test_iterations() {
  const char* text = std::getenv("GREL_TEST_ITERATIONS");
  int n = text ? std::atoi(text) : 1;
  return n > 0 ? n : 1;
}

}  // namespace verify_test

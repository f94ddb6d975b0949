// Primes for the sieve-table tests, from a plain sieve over all integers (not the odd-only
// sieve under test), checked against GMP and the published prime count pi(2^24).
#pragma once

#include <cstdint>
#include <vector>

namespace gpusieve_test {

// Every prime below limit, in increasing order.
inline std::vector<uint32_t> primes_below(uint32_t limit) {
  std::vector<bool> composite(limit, false);
  std::vector<uint32_t> primes;
  for (uint64_t n = 2; n < limit; ++n) {
    if (composite[n]) continue;
    primes.push_back(static_cast<uint32_t>(n));
    for (uint64_t m = n * n; m < limit; m += n) composite[m] = true;
  }
  return primes;
}

// The first 1,100,000 primes (enough for rowinfo's 4224 rows), computed once.
inline const std::vector<uint32_t>& reference_primes() {
  static const std::vector<uint32_t> primes = [] {
    std::vector<uint32_t> all = primes_below(18000000);
    all.resize(1100000);
    return all;
  }();
  return primes;
}

}  // namespace gpusieve_test

// Oracles of the sieve tests, independent of the kernels: primes from a plain sieve of
// Eratosthenes, candidates and steps in GMP, and each prime's bit to clear from GMP
// residues and an inverse by Fermat's little theorem.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace gpusieve_oracle {

// GREL_TEST_ITERATIONS multiplies the randomised runs (default 1); GREL_TEST_SEED
// repeats a run whose seed a failure printed.
inline int test_iterations() {
  const char* text = std::getenv("GREL_TEST_ITERATIONS");
  const int n = text ? std::atoi(text) : 1;
  return n > 0 ? n : 1;
}

inline unsigned test_seed() {
  const char* text = std::getenv("GREL_TEST_SEED");
  return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : std::random_device{}();
}

// The first count primes (2, 3, 5, ...).
inline std::vector<uint32_t> first_primes(uint32_t count) {
  std::vector<uint32_t> primes;
  for (uint32_t limit = 1024;; limit *= 2) {
    std::vector<bool> composite(limit, false);
    primes.clear();
    for (uint32_t n = 2; n < limit && primes.size() < count; ++n) {
      if (composite[n]) continue;
      primes.push_back(n);
      for (uint64_t m = static_cast<uint64_t>(n) * n; m < limit; m += n) composite[m] = true;
    }
    if (primes.size() == count) return primes;
  }
}

inline mpz_class from_u64(uint64_t value) {
  mpz_class high = static_cast<unsigned long>(value >> 32);
  return (high << 32) + static_cast<unsigned long>(value & 0xFFFFFFFFu);
}

inline uint64_t to_u64(const mpz_class& value) {
  const mpz_class high = value >> 32;
  const mpz_class low = value - (high << 32);
  return (static_cast<uint64_t>(high.get_ui()) << 32) | low.get_ui();
}

struct number {
  int is_fermat;
  uint32_t exponent;
};

// q(k) = 2·k·(2^p - 1) + 1, or k·2^E + 1.
inline mpz_class candidate(const number& n, const mpz_class& k) {
  mpz_class power = 1;
  power <<= n.exponent;
  if (n.is_fermat) return k * power + 1;
  return 2 * k * (power - 1) + 1;
}

inline mpz_class candidate(const number& n, uint64_t k) { return candidate(n, from_u64(k)); }

// q(k + 4620) - q(k).
inline mpz_class step(const number& n) { return candidate(n, 4620) - candidate(n, 0); }

inline uint32_t power_mod(uint32_t base, uint32_t exponent, uint32_t p) {
  uint64_t result = 1;
  uint64_t square = base % p;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = result * square % p;
    square = square * square % p;
  }
  return static_cast<uint32_t>(result);
}

// The least b >= 0 with p | q0 + b·step, for a prime p that does not divide step.
inline uint32_t bit_to_clear(const mpz_class& q0, const mpz_class& step, uint32_t p) {
  const uint32_t q_mod = static_cast<uint32_t>(mpz_fdiv_ui(q0.get_mpz_t(), p));
  const uint32_t step_mod = static_cast<uint32_t>(mpz_fdiv_ui(step.get_mpz_t(), p));
  const uint64_t inverse = power_mod(step_mod, p - 2, p);
  return static_cast<uint32_t>((p - q_mod) % p * inverse % p);
}

// Whether p divides q0 + b·step, in GMP.
inline bool divides(uint32_t p, const mpz_class& q0, const mpz_class& step, uint32_t b) {
  const mpz_class q = q0 + step * b;
  return mpz_divisible_ui_p(q.get_mpz_t(), p) != 0;
}

}  // namespace gpusieve_oracle

// Arithmetic of the segment sieve, written once for host and device so that tests
// call it directly.
#pragma once

#include <cstdint>

#include "gpusieve/sieve_layout.h"
#include "hostgpu/host_device.h"

namespace segsieve {

// One SegSieve thread block builds one sieve block of the segment.
inline constexpr uint32_t block_bits = 65536;
inline constexpr uint32_t block_words = block_bits / 32;
inline constexpr uint32_t block_threads = 256;
// The primes 13 to 251 are sieved by each thread over its own run of the block's words.
inline constexpr uint32_t thread_bits = block_bits / block_threads;
inline constexpr uint32_t thread_words = thread_bits / 32;

inline constexpr uint32_t small_prime_count =
    sieve_layout::row_free_primes - sieve_layout::first_sieved_position;

// Word of the reserved block of pinfo that holds the bit to clear of prime position
// 5..53 (the primes 13 to 251): the word with the position's own number.
GREL_HD constexpr uint32_t reserved_word(uint32_t position) { return position; }

GREL_HD inline uint32_t mul_hi(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>((static_cast<uint64_t>(a) * b) >> 32);
}

// value mod p from p's 32-bit reciprocal, in the ceiling or the nearest form. For
// value < 2^31 either form gives a quotient at most one off, so one correction step
// makes the remainder exact.
GREL_HD inline uint32_t reduce(uint32_t value, uint32_t p, uint32_t reciprocal) {
  const uint32_t quotient = mul_hi(value, reciprocal);
  int32_t remainder = static_cast<int32_t>(value - quotient * p);
  if (remainder < 0) {
    remainder += static_cast<int32_t>(p);
  } else if (remainder >= static_cast<int32_t>(p)) {
    remainder -= static_cast<int32_t>(p);
  }
  return static_cast<uint32_t>(remainder);
}

// Offset from start (< 2^31) of the first bit at or after start that the prime with bit
// to clear b (b < p, counted from bit 0 of the segment) clears: (b - start) mod p.
GREL_HD inline uint32_t first_offset(uint32_t b, uint32_t start, uint32_t p, uint32_t reciprocal) {
  const uint32_t passed = reduce(start, p, reciprocal);
  return b >= passed ? b - passed : b + p - passed;
}

// A prime of a sieve row, as SegSieve needs it.
struct row_prime {
  uint32_t prime;
  uint32_t reciprocal;
  uint32_t bit_to_clear;
};

// The prime of a group-1 word and its reciprocal word.
GREL_HD inline row_prime group1_prime(uint32_t word, uint32_t reciprocal) {
  const uint32_t field = sieve_layout::bit_field_mask(1);
  return {word >> sieve_layout::bit_field_bits(1), reciprocal, word & field};
}

// The prime of compressed word `word` of group g, decoded against the base prime of
// its run.
GREL_HD inline row_prime compressed_prime(uint32_t g, uint32_t word, uint32_t base_prime,
                                          uint32_t base_reciprocal) {
  return {base_prime + 2 * sieve_layout::compressed_gap(g, word),
          base_reciprocal - sieve_layout::compressed_delta(g, word),
          word & sieve_layout::bit_field_mask(g)};
}

// The primes 13 to 251 with their ceiling-form reciprocals, for SegSieve's constant table.
struct small_prime_table {
  uint32_t prime[small_prime_count];
  uint32_t reciprocal[small_prime_count];
};

GREL_HD constexpr small_prime_table make_small_prime_table() {
  constexpr uint32_t primes[small_prime_count] = {
      13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,  71,  73,  79,
      83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167,
      173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};
  small_prime_table table{};
  for (uint32_t i = 0; i < small_prime_count; ++i) {
    table.prime[i] = primes[i];
    table.reciprocal[i] = sieve_layout::reciprocal_ceiling(primes[i]);
  }
  return table;
}

}  // namespace segsieve

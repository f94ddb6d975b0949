// Arithmetic of the bit-to-clear kernels modulo one sieving prime p (13 <= p < 2^24),
// written once for host and device. Candidates: q = 2·k·(2^e - 1) + 1 for a double
// Mersenne number, q = k·2^E + 1 for a Fermat number; one bit of the sieve further on,
// k grows by 4620 and q by the step 9240·(2^e - 1), respectively 4620·2^E. And a hint
// that the kernels' loads take from the host device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostgpu/host_device.h"

namespace bit_to_clear {

inline constexpr uint32_t class_count = 4620;

// Operands below p < 2^24, so the product fits 64 bits.
GREL_HD inline uint32_t mul_mod(uint32_t a, uint32_t b, uint32_t p) {
  return static_cast<uint32_t>(static_cast<uint64_t>(a) * b % p);
}

GREL_HD inline uint32_t pow2_mod(uint32_t exponent, uint32_t p) {
  uint32_t result = 1;
  uint32_t square = 2;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = mul_mod(result, square, p);
    square = mul_mod(square, square, p);
  }
  return result;
}

// a^-1 mod p for a prime p and 1 <= a < p, by the extended Euclidean algorithm.
GREL_HD inline uint32_t inverse_mod(uint32_t a, uint32_t p) {
  int32_t t = 0;
  int32_t next_t = 1;
  uint32_t r = p;
  uint32_t next_r = a;
  while (next_r != 0) {
    const uint32_t quotient = r / next_r;
    const int32_t t_step = t - static_cast<int32_t>(quotient) * next_t;
    t = next_t;
    next_t = t_step;
    const uint32_t r_step = r - quotient * next_r;
    r = next_r;
    next_r = r_step;
  }
  return t < 0 ? static_cast<uint32_t>(t + static_cast<int32_t>(p)) : static_cast<uint32_t>(t);
}

// q = factor·k + 1: factor 2·(2^e - 1) for MM_e.
GREL_HD inline uint32_t mersenne_factor_mod(uint32_t exponent, uint32_t p) {
  const uint32_t mersenne = (pow2_mod(exponent, p) + p - 1) % p;
  return mul_mod(2, mersenne, p);
}

// q = factor·k + 1: factor 2^E for the Fermat form.
GREL_HD inline uint32_t fermat_factor_mod(uint32_t exponent, uint32_t p) { return pow2_mod(exponent, p); }

GREL_HD inline uint32_t form_factor_mod(bool is_fermat, uint32_t exponent, uint32_t p) {
  return is_fermat ? fermat_factor_mod(exponent, p) : mersenne_factor_mod(exponent, p);
}

// The step of q from one bit of the sieve to the next, 4620·factor, mod p.
GREL_HD inline uint32_t step_mod(uint32_t factor, uint32_t p) { return mul_mod(class_count % p, factor, p); }

// 4620^-1 mod p: the step is 4620·factor, so its inverse times the factor.
GREL_HD inline uint32_t class_count_inverse(uint32_t step_inverse, uint32_t factor, uint32_t p) {
  return mul_mod(step_inverse, factor, p);
}

// The least b >= 0 with p | q(k + 4620·b). With q(k) = factor·k + 1 and the step
// 4620·factor, b = -q(k) / step = -(k / 4620 + 1 / step) mod p: the form enters only
// through the step inverse. k / 4620 mod p is that of k's quotient by 4620 plus its
// remainder times 4620^-1. The step inverse joins the sum before the one remainder that
// reduces it (below 2^52: 2^64 / 4620 + 4620 · 2^24 + 2^24), which saves a correction;
// the quotient is the same for every prime and the step inverse comes with p, so their
// sum is ready early.
GREL_HD inline uint32_t first_bit_to_clear(uint64_t k, uint32_t step_inverse, uint32_t p,
                                           uint32_t class_count_inverse) {
  const uint64_t quotient = k / class_count;
  const auto remainder = static_cast<uint32_t>(k - quotient * class_count);
  const uint64_t sum = (quotient + step_inverse) + static_cast<uint64_t>(remainder) * class_count_inverse;
  const auto reduced = static_cast<uint32_t>(sum % p);
  return reduced == 0 ? 0 : p - reduced;
}

// Asks for the cache line `bytes` after `address`, which a thread of a later block will
// read. The host device runs a block's threads one after another, and the few loads the
// CPU keeps in flight do not cover a cache miss on every thread (a group's prime pairs
// lie a whole column apart from thread to thread); on a GPU the other warps cover it,
// and the hint is nothing. A prefetch never faults, so the line may lie past the array.
GREL_HD inline void prefetch_ahead(const void* address, size_t bytes) {
#ifdef __CUDA_ARCH__
  (void)address;
  (void)bytes;
#else
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(address) + bytes), 0, 2);
#endif
}

// The bit to clear after the segment start moved on by `bits` candidates.
GREL_HD inline uint32_t advanced_bit_to_clear(uint32_t b, uint32_t bits, uint32_t p) {
  const uint32_t passed = bits % p;
  return b >= passed ? b - passed : b + p - passed;
}

}  // namespace bit_to_clear

// The two number forms the factor-test kernels serve, and what each asks of a
// candidate q. The arithmetic (residue.cuh) and the kernel logic share them.
#pragma once

#include <cstdint>

#include "hostgpu/host_device.h"

// MM_p = 2^(2^p - 1) - 1: candidates q = 2·k·(2^p - 1) + 1; q divides MM_p exactly when
// 2^(2^p) mod q is 2.
struct mersenne_form {
  uint32_t p;

  GREL_HD uint32_t squarings() const { return p; }
};

// Candidates q = k·2^E + 1 for F_(E-2): q divides it exactly when 2^(2^(E-2)) mod q is
// q - 1; a residue of 1 means q divides a smaller Fermat number.
struct fermat_form {
  uint32_t E;

  GREL_HD uint32_t squarings() const { return E - 2; }
};

GREL_HD inline int bit_length(uint64_t x) {
  int bits = 0;
  while (x != 0) {
    ++bits;
    x >>= 1;
  }
  return bits;
}

// An upper bound on the bit length of q for any k' ≤ k: 2·k·(2^p - 1) + 1 < k·2^(p+1)
// and k·2^E + 1 < 2^(bits(k) + E).
GREL_HD inline int candidate_bits(mersenne_form form, uint64_t k) {
  return bit_length(k) + static_cast<int>(form.p) + 1;
}
GREL_HD inline int candidate_bits(fermat_form form, uint64_t k) {
  return bit_length(k) + static_cast<int>(form.E);
}

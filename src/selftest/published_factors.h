// The published factors that the self-test looks for, built into grel from the
// repository's list (tests/data/known_factors.csv) when grel is built.
#pragma once

#include <cstdint>
#include <span>

struct published_factor {
  int is_fermat;
  uint32_t exponent;  // p of MM_p, or E of q = k·2^E + 1
  int fermat_m;       // the Fermat number F_m that q divides; -1 for MM_p
  uint64_t k;
  const char* q;  // decimal
  int bit_level;  // 2^bit_level <= q < 2^(bit_level + 1)
};

std::span<const published_factor> published_factors();

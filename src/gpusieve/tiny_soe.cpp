#include "gpusieve/tiny_soe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

void tiny_soe(uint32_t count, uint32_t* out) {
  // Flag j stands for 2j + 1; the odd numbers below 40·count hold at least count primes.
  const uint32_t flag_count = count * 20;
  std::unique_ptr<uint8_t[]> flags(new (std::nothrow) uint8_t[flag_count]);
  if (!flags) {
    std::printf("error allocating tiny_soe flags\n");
    std::exit(1);
  }
  std::fill_n(flags.get(), flag_count, uint8_t{1});

  out[0] = 2;
  uint32_t stored = 1;
  const auto limit = static_cast<uint32_t>(std::sqrt(40.0 * count));
  uint32_t j = 1;
  for (; j < limit; ++j) {
    if (!flags[j]) continue;
    const uint32_t p = 2 * j + 1;
    for (uint32_t multiple = j + p; multiple < flag_count; multiple += p) flags[multiple] = 0;
    // Only small counts reach count here; grel never asks for those.
    if (stored < count) out[stored++] = p;
  }
  for (; stored < count; ++j) {
    if (flags[j]) out[stored++] = 2 * j + 1;
  }
}

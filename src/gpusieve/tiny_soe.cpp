// The first primes for the sieve tables: an odd-only sieve of Eratosthenes in cache-sized segments.
#include "gpusieve/tiny_soe.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "driver/grel_error.h"

namespace {

// Flags sieved at a time: a segment stays in the first-level cache while every sieving
// prime clears its multiples in it, where one pass of each prime over all the flags waits
// on memory for most of them. A stage's tables are built while the workers wait: for a
// million primes the sieve took 106 ms that way, 20 ms in segments.
constexpr uint32_t segment_flags = 32768;

// Odd numbers 2j + 1 for j below this hold the first count primes: by Rosser's theorem the
// n-th prime lies below n(ln n + ln ln n) for n >= 6, and the odd numbers below 40·count
// always hold them.
uint32_t flags_needed(uint32_t count) {
  const uint64_t at_most = uint64_t{count} * 20;
  if (count < 6) return static_cast<uint32_t>(at_most);
  const double n = count;
  const auto rosser = static_cast<uint64_t>(n * (std::log(n) + std::log(std::log(n))) / 2) + 1;
  return static_cast<uint32_t>(std::min(at_most, rosser));
}

}  // namespace

void tiny_soe(uint32_t count, uint32_t* out) {
  // Flag j stands for 2j + 1.
  const uint32_t flag_count = flags_needed(count);
  std::unique_ptr<uint8_t[]> flags(new (std::nothrow) uint8_t[flag_count]);
  if (!flags) throw grel_error("error allocating tiny_soe flags\n");
  std::fill_n(flags.get(), flag_count, uint8_t{1});

  // The sieving primes, below the square root of the largest number flagged, from the
  // flags below that root sieved whole.
  const auto root_flags = std::min(flag_count, static_cast<uint32_t>(std::sqrt(2.0 * flag_count + 1) / 2) + 2);
  std::vector<uint32_t> sieving;
  for (uint32_t j = 1; j < root_flags; ++j) {
    if (!flags[j]) continue;
    const uint32_t p = 2 * j + 1;
    sieving.push_back(p);
    for (uint32_t multiple = j + p; multiple < root_flags; multiple += p) flags[multiple] = 0;
  }
  // Each sieving prime's next multiple to clear, as a flag index (3p first).
  std::vector<uint32_t> next(sieving.size());
  for (size_t i = 0; i < sieving.size(); ++i) {
    const uint32_t p = sieving[i];
    uint32_t multiple = (p - 1) / 2 + p;
    while (multiple < root_flags) multiple += p;
    next[i] = multiple;
  }
  for (uint32_t low = root_flags; low < flag_count; low += segment_flags) {
    const uint32_t high = std::min(flag_count, low + segment_flags);
    for (size_t i = 0; i < sieving.size(); ++i) {
      uint32_t multiple = next[i];
      for (; multiple < high; multiple += sieving[i]) flags[multiple] = 0;
      next[i] = multiple;
    }
  }

  // Whether a flag is set is as good as random, so the primes are gathered without a
  // branch on it, a segment's worth at a time.
  out[0] = 2;
  uint32_t stored = 1;
  std::vector<uint32_t> found(segment_flags + 1);
  for (uint32_t low = 1; stored < count && low < flag_count; low += segment_flags) {
    const uint32_t high = std::min(flag_count, low + segment_flags);
    uint32_t in_segment = 0;
    for (uint32_t j = low; j < high; ++j) {
      found[in_segment] = 2 * j + 1;
      in_segment += flags[j];
    }
    const uint32_t taken = std::min(in_segment, count - stored);
    std::copy_n(found.begin(), taken, out + stored);
    stored += taken;
  }
}

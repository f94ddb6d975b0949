// A stage's candidates: k bounds of a bit level, which of the 4620 classes are tested, k ranges.
#include "tf/candidate_space.h"

#include <cassert>
#include <cstdint>
#include <string>

#include "driver/grel_error.h"

namespace {

constexpr uint32_t SMALL_PRIMES[] = {3, 5, 7, 11};

uint64_t pow2(int n) {
  assert(n >= 0 && n < 64);
  return uint64_t{1} << n;
}

// The leading terms of 2^b / (2 * (2^p - 1)) = 2^(b-1-p) + 2^(b-1-2p) + ...,
// as far as they are whole numbers. False for an unsupported p.
bool double_mersenne_k_min(uint32_t p, int b, uint64_t& k) {
  switch (p) {
    case 31:
      k = pow2(b - 32) + (b >= 63 ? pow2(b - 63) : 0) + (b >= 94 ? pow2(b - 94) : 0);
      return true;
    case 61:
      k = pow2(b - 62) + (b >= 123 ? pow2(b - 123) : 0);
      return true;
    case 89:
      k = pow2(b - 90);
      return true;
    case 107:
      k = pow2(b - 108);
      return true;
    case 127:
      k = pow2(b - 128);
      return true;
    default:
      return false;
  }
}

[[noreturn]] void bad_call(const char* function) {
  throw grel_error(std::string("Bad ") + function + " call\n");
}

// 2^e mod r for a small prime r; 2^(r-1) = 1 mod r keeps the loop short.
uint32_t pow2_mod(uint32_t e, uint32_t r) {
  uint32_t result = 1;
  for (uint32_t i = 0; i < e % (r - 1); ++i) result = result * 2 % r;
  return result;
}

// q mod r = (multiplier * k + 1) mod r, with multiplier = 2*(2^p - 1) or 2^e mod r.
uint32_t q_multiplier_mod(int is_fermat, uint32_t exponent, uint32_t r) {
  uint32_t power = pow2_mod(exponent, r);
  return is_fermat ? power : 2 * (power + r - 1) % r;
}

}  // namespace

uint64_t calculate_k_min(int is_fermat, uint32_t exponent, int bits) {
  if (is_fermat) {
    int d = bits - static_cast<int>(exponent);
    return d == 64 ? UINT64_MAX : pow2(d);  // 2^64 does not fit: clamped
  }
  uint64_t k;
  if (!double_mersenne_k_min(exponent, bits, k)) bad_call("calculate_k_min");
  return k;
}

uint64_t calculate_k_max(int is_fermat, uint32_t exponent, int bits) {
  if (is_fermat) {
    int d = bits - static_cast<int>(exponent);
    return d == 64 ? UINT64_MAX : pow2(d) - 1;
  }
  uint64_t k;
  if (!double_mersenne_k_min(exponent, bits, k)) bad_call("calculate_k_max");
  return k - 1;
}

bool class_is_tested(int is_fermat, uint32_t exponent, uint64_t k_lo, int class_index) {
  // k = k_lo + class_index, taken mod small numbers only: near 2^64 the sum itself
  // would not fit.
  const auto c = static_cast<uint64_t>(class_index);
  const auto k_mod = [k_lo, c](uint64_t m) { return (k_lo % m + c % m) % m; };
  // A factor of MM_p is +-1 mod 8, so k is 0 or 1 mod 4. An even Fermat k is a
  // candidate of a larger exponent, whose own assignment covers it.
  bool parity_ok = is_fermat ? k_mod(2) == 1 : k_mod(4) <= 1;
  if (!parity_ok) return false;
  for (uint32_t r : SMALL_PRIMES) {
    uint64_t q_mod_r = (q_multiplier_mod(is_fermat, exponent, r) * k_mod(r) + 1) % r;
    if (q_mod_r == 0) return false;
  }
  return true;
}

k_range effective_k_range(int is_fermat, uint32_t exponent, int bit_lo, int bit_hi, uint64_t k_min,
                          uint64_t k_max) {
  k_range range{calculate_k_min(is_fermat, exponent, bit_lo), calculate_k_max(is_fermat, exponent, bit_hi)};
  if (k_min > range.lo) range.lo = k_min;
  if (k_max != 0 && k_max < range.hi) range.hi = k_max;
  return range;
}

k_range class_k_range(const k_range& stage, int class_index) {
  const auto c = static_cast<uint64_t>(class_index);
  // A first k past 2^64 - 1 does not fit: an empty range stands for the class.
  if (stage.lo > UINT64_MAX - c) return {1, 0};
  return {stage.lo + c, stage.hi};
}

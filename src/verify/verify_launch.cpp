// Checks a launch's verification record on the host, and writes the record a stage starts with.
#include "verify/verify_launch.h"

#include <cstdio>
#include <string>

#include "driver/grel_error.h"
#include "driver/result_layout.h"
#include "hostgpu/gpu_runtime.h"
#include "verify/bignum.h"

namespace {

using result_layout::verification_word;
using result_layout::verification_words;

constexpr uint64_t fewest_candidates_checked = 16;
constexpr uint32_t last_sieved_divisor = 251;
constexpr uint32_t first_warned_divisor = 257;
constexpr uint32_t last_warned_divisor = 1999;

// A record number of Lv words: element 0 the length, then the words.
void read_number(const uint32_t* words, uint32_t length, uint32_t* number) {
  number[0] = length;
  for (uint32_t i = 0; i < length; ++i) number[1 + i] = words[i];
}

// True when q can belong to a class that the class choice lets through.
bool class_keeps(uint32_t* q) {
  bignum_normalize(q);
  if (q[0] == 0 || q[1] % 2 == 0) return false;
  for (uint32_t d : {3u, 5u, 7u, 11u}) {
    if (bignum_mod_u32(q, d) == 0) return false;
  }
  return true;
}

// The smallest sieved prime that divides q, or 0; at verbosity 3 a warning for every
// divisor above them up to 1999.
uint32_t sieve_divisor(uint32_t* q, int verbosity) {
  for (uint32_t d = 13; d <= last_sieved_divisor; ++d) {
    if (bignum_mod_u32(q, d) == 0) return d;
  }
  if (verbosity < 3) return 0;
  for (uint32_t d = first_warned_divisor; d <= last_warned_divisor; ++d) {
    if (bignum_mod_u32(q, d) == 0) {
      std::printf("WARNING: Factor divisible by %i.  Only occasionally should GPU sieve let small factors slip through\n",
                  static_cast<int>(d));
    }
  }
  return 0;
}

// x = 2^(2^n) mod q, from 2^(2^4) by squarings.
void power_of_power_of_two(uint32_t n, uint32_t* q, uint32_t* x) {
  x[0] = 1;
  x[1] = 65536;
  for (uint32_t i = 4; i < n; ++i) {
    bignum_mul(x, x, x);
    bignum_mod(x, q, x);
  }
}

// A value below 2^96 as a bignum of three words.
void three_words(uint32_t low, uint32_t middle, uint32_t high, uint32_t* number) {
  number[0] = 3;
  number[1] = low;
  number[2] = middle;
  number[3] = high;
  bignum_normalize(number);
}

// q = 2k·2^p - (2k - 1) for MM_p, k·2^E + 1 for the Fermat form, as a bignum.
void candidate_number(int is_fermat, uint32_t exponent, uint64_t k, uint32_t* q) {
  const auto k_low = static_cast<uint32_t>(k);
  const auto k_high = static_cast<uint32_t>(k >> 32);
  uint32_t multiplier[4];
  if (is_fermat) {
    three_words(k_low, k_high, 0, multiplier);
  } else {
    three_words(k_low << 1, (k_high << 1) | (k_low >> 31), k_high >> 31, multiplier);
  }
  uint32_t power[BIGNUM_ELEMENTS] = {};
  power[0] = exponent / 32 + 1;
  power[power[0]] = 1u << (exponent % 32);
  bignum_mul(multiplier, power, q);
  bignum_normalize(q);
  if (is_fermat) {
    q[1] |= 1;  // k·2^E is even
    return;
  }
  // 2k - 1, from 2k >= 2 by one borrow through its words.
  uint32_t* word = multiplier + 1;
  while (*word == 0) *word++ = 0xFFFFFFFFu;
  --*word;
  bignum_sub(q, multiplier, q);
  bignum_normalize(q);
}

bool sieve_keeps(uint32_t* q) {
  for (uint32_t d = 2; d <= last_sieved_divisor; ++d) {
    if (bignum_mod_u32(q, d) == 0) return false;
  }
  return true;
}

}  // namespace

launch_check_outcome check_launch(run_state& state, uint64_t av) {
  cudaMemcpy(state.h_RES + verification_word, state.d_RES + verification_word, verification_words * sizeof(uint32_t),
             cudaMemcpyDeviceToHost);
  const uint32_t length = result_layout::verified_length(state.h_RES);
  uint32_t q[32];
  uint32_t r[32];
  read_number(state.h_RES + result_layout::verified_candidate_word, length, q);
  read_number(state.h_RES + result_layout::verified_residue_word(length), length, r);
  bignum_normalize(r);
  if (r[0] == 0 && av < fewest_candidates_checked) return {launch_check_result::skipped, 0};

  if (state.verbosity >= 3) {
    char q_text[BIGNUM_DECIMAL_CHARS];
    char r_text[BIGNUM_DECIMAL_CHARS];
    bignum_to_decimal(q, q_text);
    bignum_to_decimal(r, r_text);
    std::printf("Verifying (2^(2^%d)) %% %s = %s\n", static_cast<int>(state.exponent), q_text, r_text);
  }
  if (!class_keeps(q)) return {launch_check_result::class_problem, 0};
  if (const uint32_t d = sieve_divisor(q, state.verbosity); d != 0) return {launch_check_result::sieve_problem, d};

  const uint32_t n = state.is_fermat ? state.exponent - 2 : state.exponent;
  uint32_t x[BIGNUM_ELEMENTS];
  power_of_power_of_two(n, q, x);
  bignum_normalize(x);
  if (!bignum_equal(x, r)) return {launch_check_result::exponentiation_failure, 0};
  return {launch_check_result::passed, 0};
}

std::string launch_check_error(const launch_check_outcome& outcome) {
  switch (outcome.result) {
    case launch_check_result::class_problem:
      return "ERROR: Class problems.  Factor divisible by 2, 3, 5, 7, or 11\n";
    case launch_check_result::sieve_problem:
      return "ERROR: GPU sieve problems.  Factor divisible by " + std::to_string(outcome.divisor) + "\n";
    case launch_check_result::exponentiation_failure:
      return "ERROR: Exponentiation failure\n";
    case launch_check_result::passed:
    case launch_check_result::skipped:
      break;
  }
  return {};
}

void verify_launch(run_state& state, uint64_t av) {
  const launch_check_outcome outcome = check_launch(state, av);
  if (outcome.result == launch_check_result::passed || outcome.result == launch_check_result::skipped) return;
  throw grel_error(launch_check_error(outcome));
}

void write_stage_verification_record(run_state& state, uint64_t k_first) {
  uint32_t q[BIGNUM_ELEMENTS];
  // Any k of the number gives a record of it: past 2^64 - 1 the search goes on from 1.
  for (uint64_t k = k_first;; k = k == UINT64_MAX ? 1 : k + 1) {
    candidate_number(state.is_fermat, state.exponent, k, q);
    if (sieve_keeps(q)) break;
  }
  uint32_t x[BIGNUM_ELEMENTS];
  power_of_power_of_two(state.is_fermat ? state.exponent - 2 : state.exponent, q, x);
  bignum_normalize(x);
  uint32_t words[RESULT_WORDS] = {};
  words[verification_word] = q[0];
  for (uint32_t i = 0; i < q[0]; ++i) {
    words[result_layout::verified_candidate_word + i] = q[1 + i];
    words[result_layout::verified_residue_word(q[0]) + i] = i < x[0] ? x[1 + i] : 0;
  }
  cudaMemcpy(state.d_RES + verification_word, words + verification_word, verification_words * sizeof(uint32_t),
             cudaMemcpyHostToDevice);
}

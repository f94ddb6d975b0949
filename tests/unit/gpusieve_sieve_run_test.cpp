// SegSieve's per-thread helpers against plain arithmetic: a thread's run of words
// sieved by the primes 13 to 251 (each bit of the run tested with %), and the share of
// a block's words that each thread takes (every word taken exactly once).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "device/gpusieve_sieve_oracle.h"
#include "gpusieve/segsieve.cuh"

namespace {

using segsieve::small_prime_count;
using segsieve::small_primes;
using segsieve::thread_bits;
using segsieve::thread_words;

// Sieves the run at `start` with the given bits to clear and compares every bit with
// "bit start + j of the segment is cleared iff some p has start + j = b (mod p)".
void expect_run(uint32_t start, const std::vector<uint32_t>& bits_to_clear, const std::string& what) {
  uint32_t own[thread_words];
  for (uint32_t& word : own) word = 0x5A5A5A5Au;  // the run is set first, whatever it held
  segsieve::sieve_run(own, bits_to_clear.data(), start, std::make_index_sequence<small_prime_count>());
  for (uint32_t j = 0; j < thread_bits; ++j) {
    bool divisible = false;
    for (uint32_t i = 0; i < small_prime_count; ++i) divisible |= (start + j) % small_primes[i] == bits_to_clear[i];
    ASSERT_EQ((own[j / 32] >> (j % 32)) & 1, divisible ? 0u : 1u) << what << ", bit " << j;
  }
}

TEST(SieveRun, ClearsExactlyTheHitsOfEverySmallPrime) {
  struct edge {
    const char* name;
    uint32_t start;
    bool last;  // every b = p - 1, else every b = 0
  };
  // First hits at the run's first bit and as late as they can be, in the first run and
  // in the last run of the largest segment.
  const edge edges[] = {{"b 0 at 0", 0, false},
                        {"b p-1 at 0", 0, true},
                        {"b 0 at end", (1u << 27) - thread_bits, false},
                        {"b p-1 at end", (1u << 27) - thread_bits, true}};
  for (const edge& e : edges) {
    std::vector<uint32_t> b(small_prime_count);
    for (uint32_t i = 0; i < small_prime_count; ++i) b[i] = e.last ? small_primes[i] - 1 : 0;
    expect_run(e.start, b, e.name);
  }
  const unsigned seed = gpusieve_oracle::test_seed();
  std::mt19937 random(seed);
  for (int n = 0; n < 200 * gpusieve_oracle::test_iterations(); ++n) {
    const uint32_t start = random() % ((1u << 27) / thread_bits) * thread_bits;
    std::vector<uint32_t> b(small_prime_count);
    for (uint32_t i = 0; i < small_prime_count; ++i) b[i] = random() % small_primes[i];
    expect_run(start, b, "start " + std::to_string(start) + " seed " + std::to_string(seed));
  }
}

TEST(WordShare, EveryWordGoesToExactlyOneThread) {
  const uint32_t counts[] = {0, 1, 255, 256, 257, 6400, 256 * 268, 256 * 3884 + 17};
  for (uint32_t count : counts) {
    std::vector<uint32_t> taken(count, 0);
    for (uint32_t thread = 0; thread < segsieve::block_threads; ++thread) {
      const segsieve::word_share share = segsieve::share_of_words(count, thread);
      ASSERT_GT(share.stride, 0u);
      ASSERT_LE(share.end, count) << "count " << count << " thread " << thread;
      for (uint32_t w = share.first; w < share.end; w += share.stride) ++taken[w];
    }
    for (uint32_t w = 0; w < count; ++w) ASSERT_EQ(taken[w], 1u) << "count " << count << " word " << w;
  }
}

}  // namespace

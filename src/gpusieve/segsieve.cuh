// Arithmetic of the segment sieve, written once for host and device so that tests
// call it directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "gpusieve/sieve_layout.h"
#include "hostgpu/host_device.h"
#ifndef __CUDACC__
#include "hostgpu/atomics.h"
#endif

namespace segsieve {

// One SegSieve thread block builds one sieve block of the segment.
inline constexpr uint32_t block_bits = 65536;
inline constexpr uint32_t block_words = block_bits / 32;
inline constexpr uint32_t block_threads = 256;
// The primes 13 to 251 are sieved by each thread over its own run of the block's words.
inline constexpr uint32_t thread_bits = block_bits / block_threads;
inline constexpr uint32_t thread_words = thread_bits / 32;

// Compressed rows per phase of a column walk, after which the block's threads wait for
// each other: a phase of rows (256 KiB) stays in a CPU core's second-level cache while
// all threads read their words of it; many more rows would be evicted, since the rows
// lie 1 KiB apart and so fill only a sixteenth of the cache's sets, before the
// neighbouring threads read the same lines. A multiple of the run length.
inline constexpr uint32_t walk_phase_rows = 256;

inline constexpr uint32_t small_prime_count =
    sieve_layout::row_free_primes - sieve_layout::first_sieved_position;

// Word of the reserved block of pinfo that holds the bit to clear of prime position
// 5..53 (the primes 13 to 251): the word with the position's own number.
GREL_HD constexpr uint32_t reserved_word(uint32_t position) { return position; }

// Clears the zero bits of `keep` in a word of the block's shared sieve bits. On a GPU
// other threads of the block may clear bits of the same word at the same time, and
// atomicAnd loses none of them; the host device runs a block's threads one at a time,
// switching only at __syncthreads, so there a plain read-modify-write loses none either
// and skips the atomics' check of where the word lies. GREL_GPU_ARITHMETIC takes the
// GPU's path on the host as well.
GREL_HD inline void clear_shared_bits(uint32_t* word, uint32_t keep) {
#if defined(__CUDA_ARCH__) || defined(GREL_GPU_ARITHMETIC)
  atomicAnd(word, keep);
#else
  *word &= keep;
#endif
}

// The words [first, end) in steps of stride that thread `thread` of a block takes when
// the block's threads share out `count` words in any order. On a GPU neighbouring
// threads take neighbouring words, which a warp reads at once; the host device runs a
// block's threads one after another, so there each thread takes a run of its own and
// reads whole cache lines, where the GPU's order would have each thread touch a line
// for every word.
struct word_share {
  uint32_t first;
  uint32_t end;
  uint32_t stride;
};

GREL_HD inline word_share share_of_words(uint32_t count, uint32_t thread) {
#if defined(__CUDA_ARCH__) || defined(GREL_GPU_ARITHMETIC)
  return {thread, count, block_threads};
#else
  const uint32_t run = (count + block_threads - 1) / block_threads;
  const uint32_t first = thread * run < count ? thread * run : count;
  return {first, first + run < count ? first + run : count, 1};
#endif
}

GREL_HD inline uint32_t mul_hi(uint32_t a, uint32_t b) {
  return static_cast<uint32_t>((static_cast<uint64_t>(a) * b) >> 32);
}

// value mod p for value < 2^31 from p's 32-bit reciprocal. The ceiling form gives a
// quotient at most one too big, the nearest form one at most one too small, so one
// correction makes the remainder exact. Whether the quotient errs is as good as random
// from prime to prime, so the correction is a select (a conditional move), not a branch.
template <bool nearest>
GREL_HD inline uint32_t reduce(uint32_t value, uint32_t p, uint32_t reciprocal) {
  const uint32_t quotient = mul_hi(value, reciprocal);
  const uint32_t remainder = value - quotient * p;
  if constexpr (nearest) return remainder >= p ? remainder - p : remainder;
  return static_cast<int32_t>(remainder) < 0 ? remainder + p : remainder;
}

// (b - passed) mod p for b, passed < p, again through a select.
GREL_HD inline uint32_t offset_after(uint32_t b, uint32_t passed, uint32_t p) {
  const uint32_t offset = b - passed;
  return b < passed ? offset + p : offset;
}

// Offset from start (< 2^31) of the first bit at or after start that the prime with bit
// to clear b (b < p, counted from bit 0 of the segment) clears: (b - start) mod p.
template <bool nearest>
GREL_HD inline uint32_t first_offset(uint32_t b, uint32_t start, uint32_t p, uint32_t reciprocal) {
  return offset_after(b, reduce<nearest>(start, p, reciprocal), p);
}

// Where a sieve block starts in its segment, for a row prime's first hit in it. The
// first block starts at bit 0, where the first hit is the bit to clear itself: a
// segment of one block, all that a small class needs, takes no reductions at all.
struct first_block {};
struct later_block {
  uint32_t start;
};

template <bool nearest>
GREL_HD inline uint32_t first_hit(uint32_t b, first_block, uint32_t, uint32_t) {
  return b;
}

template <bool nearest>
GREL_HD inline uint32_t first_hit(uint32_t b, later_block block, uint32_t p, uint32_t reciprocal) {
  return first_offset<nearest>(b, block.start, p, reciprocal);
}

// The same for one of the primes 13 to 251, a compile-time constant, whose remainder
// the compiler takes with a multiplication.
template <uint32_t p>
GREL_HD inline uint32_t small_prime_offset(uint32_t b, uint32_t start) {
  return offset_after(b, start % p, p);
}

// Hits of a prime p < 2^17 with ceiling reciprocal r in every sieve block,
// floor(65536 / p); a block holds at most one more. (r - 1) / 2^16 is that count or
// one less.
GREL_HD inline uint32_t sure_block_hits(uint32_t p, uint32_t reciprocal) {
  const uint32_t estimate = (reciprocal - 1) >> 16;
  return (estimate + 1) * p <= block_bits ? estimate + 1 : estimate;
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

// The primes 13 to 251, at positions 5 to 53 of the prime list.
inline constexpr uint32_t small_primes[small_prime_count] = {
    13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,  71,  73,  79,
    83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167,
    173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};

// Hits of prime p in every run of thread_bits bits; a run has at most one more.
GREL_HD constexpr uint32_t sure_hits(uint32_t p) { return thread_bits / p; }

// Prime p (13 to 251) over a thread's run of words: its sure hits, then the one more
// that the run may hold, cleared through a mask so that no branch depends on it.
template <uint32_t p>
GREL_HD inline void clear_small_prime_hits(uint32_t* own, uint32_t b, uint32_t start) {
  uint32_t j = small_prime_offset<p>(b, start);
  for (uint32_t hit = 0; hit < sure_hits(p); ++hit, j += p) own[j / 32] &= ~(1u << (j % 32));
  const uint32_t last = j < thread_bits ? 1u : 0u;
  own[j / 32 % thread_words] &= ~(last << (j % 32));
}

// A run as 64-bit words, bit j of the run in bit j % 64 of word j / 64.
inline constexpr uint32_t run_longs = thread_bits / 64;

// The bits 0, p, 2p, ... below 64.
template <uint32_t p>
GREL_HD constexpr uint64_t multiples_below_64() {
  uint64_t multiples = 0;
  for (uint32_t j = 0; j < 64; j += p) multiples |= uint64_t{1} << j;
  return multiples;
}

// Prime p below 64 over a run held in 64-bit words: each word's hits at once, its
// multiples shifted to the word's first hit.
template <uint32_t p>
GREL_HD inline void clear_small_prime_pattern(uint64_t* run, uint32_t b, uint32_t start) {
  constexpr uint32_t step = 64 % p;
  uint32_t first = small_prime_offset<p>(b, start);
  for (uint32_t k = 0; k < run_longs; ++k) {
    run[k] &= ~(multiples_below_64<p>() << first);
    first = first >= step ? first - step : first - step + p;
  }
}

// Sets a thread's run of words own[0, thread_words), the bits start to start +
// thread_bits - 1 of the segment, and clears in it the hits of the primes 13 to 251,
// prime i's bit to clear in bits_to_clear[i]. A GPU clears every prime's hits in shared
// memory; the host device holds the run in four 64-bit registers for the primes below
// 64, which hit most often, and clears each of them with one mask a word.
template <size_t... i>
GREL_HD inline void sieve_run(uint32_t* own, const uint32_t* bits_to_clear, uint32_t start,
                              std::index_sequence<i...>) {
#if defined(__CUDA_ARCH__) || defined(GREL_GPU_ARITHMETIC)
  for (uint32_t w = 0; w < thread_words; ++w) own[w] = 0xFFFFFFFFu;
  (clear_small_prime_hits<small_primes[i]>(own, bits_to_clear[i], start), ...);
#else
  uint64_t run[run_longs];
  for (uint32_t k = 0; k < run_longs; ++k) run[k] = ~uint64_t{0};
  ((small_primes[i] < 64 ? clear_small_prime_pattern<small_primes[i]>(run, bits_to_clear[i], start) : void()), ...);
  for (uint32_t k = 0; k < run_longs; ++k) {
    own[2 * k] = static_cast<uint32_t>(run[k]);
    own[2 * k + 1] = static_cast<uint32_t>(run[k] >> 32);
  }
  ((small_primes[i] < 64 ? void() : clear_small_prime_hits<small_primes[i]>(own, bits_to_clear[i], start)), ...);
#endif
}

}  // namespace segsieve

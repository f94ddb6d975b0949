// Device-code module gpusieve: the segment sieve, which builds a segment's bit array
// from every sieving prime's bit to clear (layout and bit order in gpusieve_kernels.h).
#include "hostgpu/device_code.h"

#include <utility>

#include "gpusieve/gpusieve_kernels.h"
#include "gpusieve/segsieve.cuh"
#include "gpusieve/sieve_layout.h"

namespace {

using namespace sieve_layout;
using segsieve::block_bits;
using segsieve::block_threads;
using segsieve::block_words;

// The primes 13 to 251 clear many bits of every word, so each thread sieves them over
// the words it alone owns, without atomics; it also sets those words first. Each prime
// is a constant of its own code, so its hits per run and its remainders are known.
__device__ void sieve_small_primes(uint32_t* bits, const uint32_t* pinfo, uint32_t block_start) {
  uint32_t* own = bits + threadIdx.x * segsieve::thread_words;
  const uint32_t start = block_start + threadIdx.x * segsieve::thread_bits;
  segsieve::sieve_run(own, pinfo + segsieve::reserved_word(first_sieved_position), start,
                      std::make_index_sequence<segsieve::small_prime_count>());
}

// Row primes clear few bits anywhere in the block, so other threads may clear bits of
// the same word at the same time: clear_shared_bits loses none of them.

// Clears bit j of the block if j lies in it, through a mask (all ones when it does
// not) rather than a branch, for hits that are as good as random.
__device__ __forceinline__ void clear_if_in_block(uint32_t* bits, uint32_t j) {
  const uint32_t hit = j < block_bits ? 1u : 0u;
  segsieve::clear_shared_bits(&bits[j % block_bits / 32], ~(hit << (j % 32)));
}

// A prime of group 1 or row 25 (below 67369, ceiling reciprocal): its sure hits, as
// many for every block, then the one more that a block may hold.
template <typename Block>
__device__ __forceinline__ void sieve_row_prime(uint32_t* bits, Block block, segsieve::row_prime prime) {
  uint32_t j = segsieve::first_hit<false>(prime.bit_to_clear, block, prime.prime, prime.reciprocal);
  const uint32_t sure = segsieve::sure_block_hits(prime.prime, prime.reciprocal);
  for (uint32_t hit = 0; hit < sure; ++hit, j += prime.prime) {
    segsieve::clear_shared_bits(&bits[j / 32], ~(1u << (j % 32)));
  }
  clear_if_in_block(bits, j);
}

// In the first block a prime's hits are its bit to clear and every p-th bit after it
// up to the block's end, without a reduction or a count of sure hits.
__device__ __forceinline__ void sieve_row_prime(uint32_t* bits, segsieve::first_block, segsieve::row_prime prime) {
  for (uint32_t j = prime.bit_to_clear; j < block_bits; j += prime.prime) {
    segsieve::clear_shared_bits(&bits[j / 32], ~(1u << (j % 32)));
  }
}

// A prime above the block size hits the block at most once.
template <bool nearest, typename Block>
__device__ __forceinline__ void sieve_large_row_prime(uint32_t* bits, Block block, segsieve::row_prime prime) {
  clear_if_in_block(bits, segsieve::first_hit<nearest>(prime.bit_to_clear, block, prime.prime, prime.reciprocal));
}

// A prime of group 5 (above 2^20) hits a block with a chance below 7%: a branch that
// skips the clear is nearly always right.
template <typename Block>
__device__ __forceinline__ void sieve_rare_row_prime(uint32_t* bits, Block block, segsieve::row_prime prime) {
  const uint32_t j = segsieve::first_hit<true>(prime.bit_to_clear, block, prime.prime, prime.reciprocal);
  if (j < block_bits) segsieve::clear_shared_bits(&bits[j / 32], ~(1u << (j % 32)));
}

template <typename Block>
__device__ void sieve_group1(uint32_t* bits, const uint32_t* pinfo, Block block, uint32_t rows) {
  const uint32_t end = group_end_row(1, rows);
  for (uint32_t r = 0; r < end; ++r) {
    const uint32_t* row = pinfo + row_word(r);
    sieve_row_prime(bits, block, segsieve::group1_prime(row[threadIdx.x], row[row_primes + threadIdx.x]));
  }
}

// Row 25 and the group headers: bit to clear, reciprocal and prime in three words.
__device__ segsieve::row_prime header_prime(const uint32_t* row) {
  return {row[2 * row_primes + threadIdx.x], row[row_primes + threadIdx.x], row[threadIdx.x]};
}

// A prime of group 3 or 4 (below 2^20) hits a block with a chance from 6% to 100%,
// too random for a branch; one of group 5 only rarely.
template <uint32_t g, typename Block>
__device__ __forceinline__ void sieve_column_prime(uint32_t* bits, Block block, segsieve::row_prime prime) {
  if constexpr (g == group_count) {
    sieve_rare_row_prime(bits, block, prime);
  } else {
    sieve_large_row_prime<uses_nearest_reciprocal(g)>(bits, block, prime);
  }
}

// Groups 3, 4 and 5: this thread's column is a chain of n primes, the header's then one
// per compressed row, each run of rows decoded against the prime before the run (a
// valid row count gives whole runs). Their primes lie above the block size (row 25
// already reaches 67369). The group is a template argument so that its field widths,
// run length and reciprocal form are constants. Group 5 can have thousands of rows: its
// threads walk them in phases, so that the rows of a phase, which neighbouring threads
// read too, are still in the caches when those threads come to them.
template <uint32_t g, typename Block>
__device__ void sieve_interleaved_group(uint32_t* bits, const uint32_t* pinfo, Block block, uint32_t rows) {
  const uint32_t n = group_rows(g, rows);
  if (n == 0) return;
  const uint32_t* header = pinfo + group_first_word(g);
  segsieve::row_prime base = header_prime(header);
  sieve_column_prime<g>(bits, block, base);
  const uint32_t* word = header + header_row_words + threadIdx.x;
  for (uint32_t t = 1; t < n; t += run_length(g)) {
    segsieve::row_prime prime = base;
    for (uint32_t row = 0; row < run_length(g); ++row, word += compressed_row_words) {
      prime = segsieve::compressed_prime(g, *word, base.prime, base.reciprocal);
      sieve_column_prime<g>(bits, block, prime);
    }
    base = prime;
    if constexpr (g == group_count) {
      if (t % segsieve::walk_phase_rows == segsieve::walk_phase_rows - run_length(g) + 1) __syncthreads();
    }
  }
}

// In the first block a prime's first hit is its bit to clear, whatever the prime, so
// no column needs decoding: after the header's, the group's bits to clear are the fields
// of one run of 256·(n - 1) compressed words, which the block's threads share out in any
// order.
template <uint32_t g>
__device__ void sieve_interleaved_group(uint32_t* bits, const uint32_t* pinfo, segsieve::first_block block,
                                        uint32_t rows) {
  const uint32_t n = group_rows(g, rows);
  if (n == 0) return;
  const uint32_t* header = pinfo + group_first_word(g);
  sieve_column_prime<g>(bits, block, header_prime(header));
  const uint32_t* words = header + header_row_words;
  const segsieve::word_share share = segsieve::share_of_words(row_primes * (n - 1), threadIdx.x);
  for (uint32_t w = share.first; w < share.end; w += share.stride) {
    sieve_column_prime<g>(bits, block, {0, 0, words[w] & bit_field_mask(g)});
  }
}

template <typename Block>
__device__ void sieve_row_primes(uint32_t* bits, const uint32_t* pinfo, Block block, uint32_t rows) {
  sieve_group1(bits, pinfo, block, rows);
  if (rows > row_25) sieve_row_prime(bits, block, header_prime(pinfo + group_first_word(2)));
  sieve_interleaved_group<3>(bits, pinfo, block, rows);
  sieve_interleaved_group<4>(bits, pinfo, block, rows);
  sieve_interleaved_group<5>(bits, pinfo, block, rows);
}

}  // namespace

__global__ void SegSieve(uint8_t* bit_array, uint8_t* pinfo, uint32_t rows) {
  __shared__ uint32_t bits[block_words];
  const uint32_t* words = reinterpret_cast<const uint32_t*>(pinfo);
  const uint32_t block_start = blockIdx.x * block_bits;

  sieve_small_primes(bits, words, block_start);
  __syncthreads();
  if (blockIdx.x == 0) {
    sieve_row_primes(bits, words, segsieve::first_block{}, rows);
  } else {
    sieve_row_primes(bits, words, segsieve::later_block{block_start}, rows);
  }
  __syncthreads();

  uint32_t* out = reinterpret_cast<uint32_t*>(bit_array) + blockIdx.x * block_words;
  for (uint32_t w = threadIdx.x; w < block_words; w += block_threads) out[w] = bits[w];
}
GREL_REGISTER_KERNEL(gpusieve, SegSieve);

__global__ void ClrSieve(uint32_t* bit_array, int first, int end) {
  if (end <= first) return;
  const uint32_t lo = static_cast<uint32_t>(first);
  const uint32_t hi = static_cast<uint32_t>(end);
  for (uint32_t w = lo / 32 + threadIdx.x; w <= (hi - 1) / 32; w += blockDim.x) {
    const uint32_t word_lo = 32 * w;
    const uint32_t word_hi = word_lo + 32;
    uint32_t cleared = 0xFFFFFFFFu;
    if (word_lo < lo) cleared &= 0xFFFFFFFFu << (lo - word_lo);
    if (word_hi > hi) cleared &= 0xFFFFFFFFu >> (word_hi - hi);
    bit_array[w] &= ~cleared;
  }
}
GREL_REGISTER_KERNEL(gpusieve, ClrSieve);


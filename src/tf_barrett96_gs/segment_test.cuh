// What one block of a factor-test launch does, for every kernel of the module: collect
// the set bits of its process_bits bits into the launch's dynamic shared memory, test
// each candidate with 2^(2^n) mod q, record the factors and, in block 0, leave the
// launch's verification record. The kernels differ only in form and bound.
#pragma once

#include <cstdint>

#include "driver/result_layout.h"
#include "driver/run_state.h"
#include "hostgpu/device_code.h"
#include "tf/int96.h"
#include "tf_barrett96_gs/kernel_list.h"
#include "tf_barrett96_gs/number_form.cuh"
#include "tf_barrett96_gs/residue.cuh"

namespace segment_test {

// The host gives each block at least 22% of its bits as 32-bit words of dynamic shared
// memory (more with fewer sieving primes); the list never counts on more.
GREL_HD inline uint32_t list_capacity(uint32_t process_bits) { return process_bits * 22u / 25u / 4u; }

// 32-bit words of a factor record and of each number of the verification record.
GREL_HD constexpr uint32_t record_words(int bound) { return static_cast<uint32_t>((bound + 31) / 32); }

template <int W>
__device__ bool divides(mersenne_form, const tf_arith::number<W>& q, const tf_arith::number<W>& r) {
  (void)q;
  return tf_arith::is_small(r, 2);
}

// A residue of 1 marks a factor of a smaller Fermat number, which the host names.
template <int W>
__device__ bool divides(fermat_form, const tf_arith::number<W>& q, const tf_arith::number<W>& r) {
  return tf_arith::is_minus_one(r, q) || tf_arith::is_small(r, 1);
}

// The count goes on past the records that fit below the verification record.
template <int bound, int W>
__device__ void record_factor(const tf_arith::number<W>& q, uint32_t* RES) {
  constexpr uint32_t L = record_words(bound);
  const uint32_t j = atomicAdd(&RES[result_layout::count_word], 1u);
  if (!result_layout::record_fits(j, L)) return;
  RES[result_layout::record_length_word] = L;
  tf_arith::to_words32(q, &RES[result_layout::record_word(j, L)], static_cast<int>(L));
}

template <int bound, int W>
__device__ void record_verification(const tf_arith::number<W>& q, const tf_arith::number<W>& r, uint32_t* RES) {
  constexpr uint32_t Lv = record_words(bound);
  static_assert(Lv <= result_layout::longest_verified_number, "the verification record fits its area");
  RES[result_layout::verification_word] = Lv;
  tf_arith::to_words32(q, &RES[result_layout::verified_candidate_word], static_cast<int>(Lv));
  tf_arith::to_words32(r, &RES[result_layout::verified_residue_word(Lv)], static_cast<int>(Lv));
}

// Tests the candidates k_base + 4620·bit[i] for i < count (1..lanes); with `verify`, the
// first of them becomes the launch's verification record.
template <int bound, int W, class Form>
__device__ void test_group(Form form, uint64_t k_base, const uint32_t* bit, int count, bool verify, uint32_t* RES) {
  // Unused lanes repeat the last candidate, so that every lane holds a valid one.
  uint64_t k[tf_arith::lanes];
  for (int i = 0; i < tf_arith::lanes; ++i) {
    k[i] = k_base + static_cast<uint64_t>(NUM_CLASSES) * bit[i < count ? i : count - 1];
  }
  tf_arith::number<W> q[tf_arith::lanes];
  tf_arith::number<W> r[tf_arith::lanes];
  tf_arith::power_residues<W>(form, k, count, q, r);
  for (int i = 0; i < count; ++i) {
    if (divides(form, q[i], r[i])) record_factor<bound>(q[i], RES);
  }
  if (verify) record_verification<bound>(q[0], r[0], RES);
}

// Appends the bit indices of a word's set bits to out; returns how many.
__device__ inline uint32_t list_bits(uint32_t word, uint32_t first_bit, uint32_t* out) {
  uint32_t count = 0;
  for (; word != 0; word &= word - 1) {
    out[count++] = first_bit + static_cast<uint32_t>(__ffs(static_cast<int>(word)) - 1);
  }
  return count;
}

// The candidates of one word of the bit array, tested by its own thread: the path of the
// words that found no room in the block's list.
template <int bound, int W, class Form>
__device__ void test_word(Form form, uint64_t k_base, uint32_t word, uint32_t first_bit, uint32_t* RES) {
  uint32_t bits[32];
  const uint32_t count = list_bits(word, first_bit, bits);
  for (uint32_t i = 0; i < count; i += tf_arith::lanes) {
    const uint32_t left = count - i;
    test_group<bound, W>(form, k_base, bits + i, static_cast<int>(left < tf_arith::lanes ? left : tf_arith::lanes),
                         false, RES);
  }
}

// The candidates of the list's entries [0, length), a group of lanes a step of a
// thread-stride loop; the first group of block 0 leaves the verification record.
template <int bound, int W, class Form>
__device__ void test_list(Form form, uint64_t k_base, const uint32_t* list, uint32_t length, uint32_t thread,
                          uint32_t threads, uint32_t* RES) {
  const uint32_t lanes = tf_arith::lanes;
  for (uint32_t first = thread * lanes; first < length; first += threads * lanes) {
    const uint32_t left = length - first;
    const bool verify = blockIdx.x == 0 && first == 0;
    test_group<bound, W>(form, k_base, list + first, static_cast<int>(left < lanes ? left : lanes), verify, RES);
  }
}

#if !defined(__CUDA_ARCH__) && !defined(GREL_GPU_ARITHMETIC)
// The host device runs a block's threads one after another, and a __syncthreads costs it
// a fiber switch a thread: there the block's first thread lists every word and tests
// the whole list, the same candidates in the same groups of lanes, with no barrier, and
// the other threads have nothing to do. GREL_GPU_ARITHMETIC takes the GPU's path.
template <int bound, int W, class Form>
__device__ void test_block(Form form, uint64_t k_base, const uint32_t* bit_array, uint32_t process_bits,
                           uint32_t* RES) {
  if (threadIdx.x != 0) return;
  GREL_DYNAMIC_SHARED(uint32_t, list);
  const uint32_t capacity = list_capacity(process_bits);
  const uint32_t words = process_bits / 32;
  const uint32_t first_word = blockIdx.x * words;
  uint32_t length = 0;
  for (uint32_t w = 0; w < words; ++w) {
    const uint32_t word = bit_array[first_word + w];
    const auto count = static_cast<uint32_t>(__popc(word));
    if (count == 0) continue;
    if (length + count > capacity) {
      test_word<bound, W>(form, k_base, word, (first_word + w) * 32, RES);
      continue;
    }
    length += list_bits(word, (first_word + w) * 32, list + length);
  }
  test_list<bound, W>(form, k_base, list, length, 0, 1, RES);
}
#else
template <int bound, int W, class Form>
__device__ void test_block(Form form, uint64_t k_base, const uint32_t* bit_array, uint32_t process_bits,
                           uint32_t* RES) {
  // [0]: list entries claimed, [1]: entries written. Claims come in one order, so the
  // claims that fit are the first ones, and the written entries form the list's head.
  __shared__ uint32_t block_state[FACTOR_TEST_STATE_WORDS];
  GREL_DYNAMIC_SHARED(uint32_t, list);
  const uint32_t capacity = list_capacity(process_bits);
  const uint32_t words = process_bits / 32;
  const uint32_t first_word = blockIdx.x * words;

  if (threadIdx.x == 0) {
    block_state[0] = 0;
    block_state[1] = 0;
  }
  __syncthreads();

  uint32_t overflowed_words = 0;  // bit w / blockDim.x: this thread's word w found no room
  for (uint32_t w = threadIdx.x; w < words; w += blockDim.x) {
    const uint32_t word = bit_array[first_word + w];
    const uint32_t count = static_cast<uint32_t>(__popc(word));
    if (count == 0) continue;
    const uint32_t at = atomicAdd(&block_state[0], count);
    if (at + count > capacity) {
      overflowed_words |= 1u << (w / blockDim.x);
      continue;
    }
    list_bits(word, (first_word + w) * 32, list + at);
    atomicAdd(&block_state[1], count);
  }
  __syncthreads();

  test_list<bound, W>(form, k_base, list, block_state[1], threadIdx.x, blockDim.x, RES);
  for (uint32_t w = threadIdx.x; overflowed_words != 0; w += blockDim.x, overflowed_words >>= 1) {
    if (overflowed_words & 1u) test_word<bound, W>(form, k_base, bit_array[first_word + w], (first_word + w) * 32, RES);
  }
}
#endif

// Calls test_block with the fewest words that hold every q of the launch.
template <int bound, int W, class Form>
__device__ void test_block_in_words(int words, Form form, uint64_t k_base, const uint32_t* bit_array,
                                    uint32_t process_bits, uint32_t* RES) {
  if constexpr (W < tf_arith::max_words(bound)) {
    if (words > W) {
      test_block_in_words<bound, W + 1>(words, form, k_base, bit_array, process_bits, RES);
      return;
    }
  }
  test_block<bound, W>(form, k_base, bit_array, process_bits, RES);
}

// The body of every factor-test kernel, whose candidates lie from 2^lowest_bits up to
// 2^bound. The launch's largest q, from its last bit, decides the width.
template <int bound, int lowest_bits, class Form>
__device__ void test_segment(Form form, int96 k_base, const uint32_t* bit_array, uint32_t process_bits,
                             uint32_t* RES) {
  const uint64_t k_first = int96_low64(k_base);
  const uint64_t last_bit = static_cast<uint64_t>(gridDim.x) * process_bits - 1;
  // The bits past the class's last k are clear, so a k beyond 2^64 is none to test.
  const uint64_t span = NUM_CLASSES * last_bit;
  const uint64_t k_last = k_first > UINT64_MAX - span ? UINT64_MAX : k_first + span;
  const int bits = candidate_bits(form, k_last);
  test_block_in_words<bound, tf_arith::words_for_bits(lowest_bits)>(tf_arith::words_for_bits(bits), form, k_first, bit_array, process_bits, RES);
}

}  // namespace segment_test

// One class: segments sieved and tested, the first launches checked, its progress and factor lines.
#include "tf/process_class.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

#include "driver/result_layout.h"
#include "driver/timer.h"
#include "gpusieve/gpusieve_init.h"
#include "gpusieve/gpusieve_launch.h"
#include "hostgpu/gpu_runtime.h"
#include "report/progress_line.h"
#include "report/results.h"
#include "tf/factor_test_shared.h"
#include "tf/kernel_selection.h"
#include "verify/bignum.h"
#include "verify/verify_launch.h"

namespace {

void report_class_factors(run_state& state, int count) {
  const int shown = result_layout::records_shown(state.h_RES);
  for (int i = 0; i < shown; ++i) report_factor(state, i, factor_record_text(state, i).c_str());
  // The count can exceed the records held, so a full area gets one more call without a factor
  // text.
  if (count >= FACTORS_SHOWN) report_factor(state, count, nullptr);
}

// Sieves and tests the segments of the class; returns the blocks launched, or -1 when
// `abandon` ended the class between two segments.
int test_segments(uint64_t k_first, uint64_t k_last, run_state& state, int checked_launches,
                  const launch_checker& check, const class_abandon& abandon) {
  const uint64_t segment_bits = static_cast<uint64_t>(state.gpusieve_size);
  const std::size_t shared_bytes = factor_test_shared_bytes(state.gpusieve_process_size, state.gpusieve_primes);
  int verify_countdown = checked_launches;
  int block_total = 0;
  uint64_t k = k_first;
  while (true) {
    const auto [av, blocks, n, last] = plan_segment(k, k_last, state);
    // Taken only on the first pass, when k_first lies above k_last; later passes follow a plan
    // that was not the last.
    if (av == 0) break;
    gpusieve_sieve_segment(state, n);
    // The bits past k_last in the last block.
    if (av != n) gpusieve_clear_tail(state, static_cast<uint32_t>(av), static_cast<uint32_t>(n));

    const factor_test_kernel& kernel = choose_launch_kernel(state);
    // A failed launch stays pending for the check after the class.
    launch_factor_test(kernel, state, int96_from_k(k), blocks, shared_bytes);
    // The check must see the finished launch, and the next pass sieves anew, so the device has to
    // be idle here.
    cudaThreadSynchronize();
    block_total += static_cast<int>(blocks);

    if (verify_countdown > 0) {
      --verify_countdown;
      check(state, av);
      // A short run ends the class after its last checked launch. With checked_launches 0 the
      // countdown never runs and the whole class is tested.
      if (verify_countdown == 0 && state.verbosity == VERBOSITY_SHORT_RUN) break;
    }
    // The last segment of a class at the top of the k space has no next k below 2^64.
    if (last) break;
    // Bit i of a segment stands for k + i * NUM_CLASSES, so the next segment begins segment_bits
    // such steps on.
    k += segment_bits * NUM_CLASSES;
    // Asked before the sieve advances; an empty function tests false and lets the class run to its
    // end.
    if (abandon && abandon()) return -1;
    gpusieve_advance(state);
  }
  return block_total;
}

}  // namespace

std::string factor_record_text(const run_state& state, int index) {
  const uint32_t record_words = result_layout::record_length(state.h_RES);
  // A shown record lies below word 80, so it fits whatever its length.
  uint32_t factor[1 + FACTOR_AREA_WORDS];
  // The number handed to bignum_to_decimal starts with its length in words, which the record
  // lacks, hence the one extra word of the array.
  factor[0] = record_words;
  std::copy_n(result_layout::factor_record(state.h_RES, static_cast<uint32_t>(index)), record_words, factor + 1);
  char text[BIGNUM_DECIMAL_CHARS];
  bignum_to_decimal(factor, text);
  return text;
}

segment_plan plan_segment(uint64_t k, uint64_t k_last, const run_state& state) {
  // The first k counts too: k = 5 and k_last = 9245 give 9240 / 4620 + 1 = 3 candidates. The
  // comparison comes first because the unsigned difference would wrap.
  const uint64_t av = k > k_last ? 0 : (k_last - k) / NUM_CLASSES + 1;
  const uint64_t segment_bits = static_cast<uint64_t>(state.gpusieve_size);
  const auto process_bits = static_cast<uint32_t>(state.gpusieve_process_size);
  const bool last = av <= segment_bits;
  if (!last || av == segment_bits) return {av, static_cast<uint32_t>(segment_bits / process_bits), av, last};
  // Rounds up to whole blocks: with process_bits 8192, 10000 candidates take 2 blocks and 16384
  // bits, and test_segments clears the tail from bit 10000. Here av is below segment_bits, and av
  // = 0 gives no blocks and no bits.
  const uint32_t blocks = (process_bits - 1 + static_cast<uint32_t>(av)) / process_bits;
  return {av, blocks, static_cast<uint64_t>(blocks) * process_bits, true};
}

int test_class(uint64_t k_first, uint64_t k_last, run_state& state, int checked_launches,
               const launch_checker& check, const class_abandon& abandon) {
  // Cleared once a class and not per segment, so the kernels' count adds up over all its launches.
  cudaMemset(state.d_RES, 0, sizeof(uint32_t));
  gpusieve_init_class(state, k_first);
  const int block_total = test_segments(k_first, k_last, state, checked_launches, check, abandon);
  // An abandoned class skips the copy, so h_RES does not hold its results and must not be
  // reported.
  if (block_total < 0) return block_total;
  cudaMemcpy(state.h_RES, state.d_RES, FACTOR_AREA_WORDS * sizeof(uint32_t), cudaMemcpyDeviceToHost);
  return block_total;
}

// Reads the sieve bits on the device, so it must be called before the next segment is sieved over
// them.
uint64_t tested_candidates(const run_state& state, uint64_t av) {
  const uint64_t bits = std::min<uint64_t>(av, static_cast<uint64_t>(state.gpusieve_size));
  std::vector<uint32_t> words((bits + 31) / 32);
  cudaMemcpy(words.data(), state.d_bitarray, words.size() * sizeof(uint32_t), cudaMemcpyDeviceToHost);
  // Drops the bits from av on in the last word: 70 bits fill 3 words, and the last keeps its low
  // 6. With no bits the vector is empty, but the remainder is 0 and back() is not reached.
  if (bits % 32 != 0) words.back() &= (1u << (bits % 32)) - 1;
  uint64_t count = 0;
  for (uint32_t word : words) count += static_cast<uint64_t>(std::popcount(word));
  return count;
}

int verified_launches(const run_state& state) { return state.verbosity >= 3 ? 10 : 2; }

int report_class(run_state& state, int block_total, uint64_t class_ms) {
  state.class_blocks = block_total;
  // A class that took under a millisecond is stored as 1, so the time is never zero.
  state.class_time_ms = class_ms == 0 ? 1 : class_ms;
  state.cpu_wait = -2.0f;
  print_progress_line(state);

  const int count = result_layout::factor_count(state.h_RES);
  report_class_factors(state, count);
  return count;
}

int process_class(uint64_t k_first, uint64_t k_last, run_state& state) {
  gpusieve_init(state);
  gpusieve_init_exponent(state);

  timer_value class_timer;
  timer_start(class_timer);
  // The timer starts after the two set-up calls and so covers only the class. No abandon is
  // passed, so the block count cannot be -1 here.
  const int block_total = test_class(k_first, k_last, state, verified_launches(state), verify_launch);
  return report_class(state, block_total, static_cast<uint64_t>(timer_elapsed_us(class_timer)) / 1000);
}

// The shared memory a factor-test block needs, and the largest process size that fits a limit.
#include "tf/factor_test_shared.h"

#include <cstdint>

#include "tf_barrett96_gs/kernel_list.h"

namespace {

constexpr int PROCESS_SIZE_STEP_BITS = 8 * 1024;

// Percent of a block's bits that get a word of dynamic shared memory.
uint64_t shared_memory_percent(int sieve_primes) {
  if (sieve_primes <= 309) return 50;
  if (sieve_primes <= 1845) return 38;
  if (sieve_primes <= 21813) return 30;
  if (sieve_primes <= 67893) return 24;
  return 22;
}

}  // namespace

std::size_t factor_test_shared_bytes(int process_bits, int sieve_primes) {
  return static_cast<std::size_t>(static_cast<uint64_t>(process_bits) * shared_memory_percent(sieve_primes) / 25);
}

std::size_t factor_test_block_shared_bytes(int process_bits, int sieve_primes) {
  return factor_test_shared_bytes(process_bits, sieve_primes) + FACTOR_TEST_STATE_WORDS * sizeof(uint32_t);
}

int largest_fitting_process_bits(int process_bits, int sieve_bits, int sieve_primes, std::size_t limit_bytes) {
  for (int bits = process_bits - PROCESS_SIZE_STEP_BITS; bits > 0; bits -= PROCESS_SIZE_STEP_BITS) {
    if (sieve_bits % bits == 0 && factor_test_block_shared_bytes(bits, sieve_primes) <= limit_bytes) return bits;
  }
  return 0;
}

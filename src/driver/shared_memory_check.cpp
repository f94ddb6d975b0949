// Before the first stage: whether the factor-test blocks of grel.ini's sieve sizes fit the device.
#include "driver/shared_memory_check.h"

#include <cstdio>

#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_tables.h"
#include "hostgpu/gpu_runtime.h"
#include "tf/factor_test_shared.h"
#include "tf/sieve_primes_choice.h"

namespace {

// The count the sieve set-up will use; of the automatic counts the fewest, since fewer
// primes ask for more shared memory.
int sieving_primes_in_force(const run_state& state, std::size_t limit) {
  if (state.gpusieve_primes_auto) return fewest_automatic_sieve_primes(state.gpusieve_process_size, limit);
  return static_cast<int>(sieve_layout::sieve_primes(gpusieve_row_count(state.gpusieve_primes)));
}

}  // namespace

bool factor_test_blocks_fit(const run_state& state, int device) {
  cudaDeviceProp deviceinfo{};
  cudaGetDeviceProperties(&deviceinfo, device);
  const std::size_t limit = deviceinfo.sharedMemPerBlock;
  const int primes = sieving_primes_in_force(state, limit);
  const int process_bits = state.gpusieve_process_size;
  const std::size_t needed = factor_test_block_shared_bytes(process_bits, primes);
  if (needed <= limit) return true;

  std::printf("ERROR: GPUSieveProcessSize=%d asks for %zu bytes of shared memory per block with %d sieving primes, "
              "more than the %zu bytes the device allows; ",
              process_bits / 1024, needed, primes, limit);
  const int fitting = largest_fitting_process_bits(process_bits, state.gpusieve_size, primes, limit);
  if (fitting > 0) {
    std::printf("set GPUSieveProcessSize=%d (or lower) in grel.ini\n", fitting / 1024);
  } else {
    std::printf("no GPUSieveProcessSize fits this device\n");
  }
  return false;
}

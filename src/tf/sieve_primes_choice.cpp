// Chooses a stage's automatic count of sieving primes: the GPU's table, or on the host
// device the count at which the modelled cost of a class is least.
#include "tf/sieve_primes_choice.h"

#include <cmath>

#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_tables.h"
#include "hostgpu/gpu_runtime.h"
#include "settings/settings.h"
#include "tf/candidate_space.h"
#include "tf/factor_test_shared.h"
#include "tf_barrett96_gs/host_arithmetic.h"

namespace {

// The blocks of the GPU sieve: a prime passes over each block of a segment.
constexpr uint64_t SIEVE_BLOCK_BITS = 65536;

// A factor-test block of GPUSieveProcessSize 32 lists its survivors in the 48 KiB of
// shared memory from 1846 primes on (factor_test_shared).
constexpr int FEWEST_HOST_PRIMES = 1846;

// The n-th prime, n >= 6, after Cipolla; within a few per cent from the 54th prime on.
double nth_prime(double n) {
  const double ln = std::log(n);
  const double lnln = std::log(ln);
  return n * (ln + lnln - 1 + (lnln - 2) / ln);
}

// The share of a class's candidates that no prime from 13 to p divides (the classes deal
// with 2 to 11), by Mertens' product: e^-gamma / ln p over the product for 2 to 11.
double survivor_share(double p) { return 2.7021 / std::log(p); }

// The sum of 1/q over the primes q from 13 to p, by Mertens' second theorem.
double reciprocal_sum(double p) { return std::log(std::log(p)) - 1.0056; }

uint32_t rows_for(int primes) { return gpusieve_row_count(primes); }

}  // namespace

double class_cost_ns(const class_work& work, const sieve_costs& costs, uint32_t primes) {
  const double bits = static_cast<double>(work.bits);
  const uint64_t blocks = (work.bits + SIEVE_BLOCK_BITS - 1) / SIEVE_BLOCK_BITS;
  const uint64_t later_blocks = blocks > work.segments ? blocks - work.segments : 0;
  const double per_prime = costs.set_up_ns + static_cast<double>(work.segments) * costs.first_block_ns +
                           static_cast<double>(later_blocks) * costs.block_ns;
  const double largest = nth_prime(primes);
  return primes * per_prime + bits * costs.clear_ns * reciprocal_sum(largest) +
         bits * survivor_share(largest) * work.test_ns;
}

int cheapest_sieve_primes(const class_work& work, const sieve_costs& costs, int fewest_primes) {
  uint32_t best = sieve_layout::sieve_primes(rows_for(fewest_primes));
  double best_cost = class_cost_ns(work, costs, best);
  for (uint32_t rows = rows_for(fewest_primes) + 1; rows <= rows_for(SIEVE_PRIMES_MAX); ++rows) {
    if (!sieve_layout::is_valid_row_count(rows)) continue;
    const uint32_t primes = sieve_layout::sieve_primes(rows);
    const double cost = class_cost_ns(work, costs, primes);
    if (cost < best_cost) {
      best = primes;
      best_cost = cost;
    }
  }
  return static_cast<int>(best);
}

int fewest_automatic_sieve_primes(int process_bits, std::size_t limit_bytes) {
#ifdef GREL_HOST_DEVICE
  for (uint32_t rows = rows_for(FEWEST_HOST_PRIMES); rows <= rows_for(SIEVE_PRIMES_MAX); ++rows) {
    if (!sieve_layout::is_valid_row_count(rows)) continue;
    const auto primes = static_cast<int>(sieve_layout::sieve_primes(rows));
    if (factor_test_block_shared_bytes(process_bits, primes) <= limit_bytes) return primes;
  }
  return static_cast<int>(sieve_layout::sieve_primes(rows_for(FEWEST_HOST_PRIMES)));
#else
  (void)process_bits;
  (void)limit_bytes;
  return static_cast<int>(sieve_layout::sieve_primes(rows_for(gpusieve_auto_primes(0, 0))));
#endif
}

#ifdef GREL_HOST_DEVICE
class_work host_class_work(const run_state& state) {
  const k_range range = effective_k_range(state.is_fermat, state.exponent, state.bit_min, state.bit_max_stage,
                                          state.k_min, state.k_max);
  const uint64_t bits = range.hi < range.lo ? 0 : (range.hi - range.lo) / NUM_CLASSES + 1;
  const auto segment_bits = static_cast<uint64_t>(state.gpusieve_size);
  const uint32_t squarings = state.is_fermat ? state.exponent - 2 : state.exponent;
  return {bits, (bits + segment_bits - 1) / segment_bits,
          squarings * host_squaring_ns(state.is_fermat, state.exponent, state.bit_max_stage)};
}
#endif

int stage_sieve_primes(const run_state& state) {
#ifdef GREL_HOST_DEVICE
  cudaDeviceProp device{};
  cudaGetDeviceProperties(&device, 0);
  const int fewest = fewest_automatic_sieve_primes(state.gpusieve_process_size, device.sharedMemPerBlock);
  return cheapest_sieve_primes(host_class_work(state), HOST_SIEVE_COSTS, fewest);
#else
  return gpusieve_auto_primes(state.bit_max_stage, state.exponent);
#endif
}

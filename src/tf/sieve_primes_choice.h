// The automatic count of sieving primes: on a GPU the table of gpusieve_auto_primes; on
// the host device the count at which a stage's classes cost the least, from the measured
// costs of sieving and of testing a candidate there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/run_state.h"

// What one sieving prime costs a class on the host device, per worker, in nanoseconds:
// its bit to clear (set_up_ns, once a class), its pass over the first 64K-bit sieve
// block of a segment (first_block_ns) and over each later block (block_ns, which finds
// the prime's first bit in the block anew), and each bit it clears (clear_ns).
struct sieve_costs {
  double set_up_ns;
  double first_block_ns;
  double block_ns;
  double clear_ns;
};

// Measured with bench/tf_stage_bench on one worker of an AMD EPYC: the set-up and sieve
// shares of MM31 60->61 (one block a class) and of the Fermat stage E = 30, 64->65
// (57 blocks a class) at 19766 and 200246 primes.
inline constexpr sieve_costs HOST_SIEVE_COSTS{3.45, 0.75, 2.7, 1.35};

// The sieve work of one class and the test time of one of its candidates.
struct class_work {
  uint64_t bits;      // candidates of the class before sieving: its k, 4620 apart
  uint64_t segments;  // sieve segments of gpusieve_size bits
  double test_ns;     // one candidate's factor test
};

// The modelled time of a class with `primes` sieving primes (the first `primes` primes):
// the primes' set-up and sieve passes, their clears and the survivors' tests.
double class_cost_ns(const class_work& work, const sieve_costs& costs, uint32_t primes);

// The prime count, of those the sieve tables take and not below fewest_primes, at which
// class_cost_ns is least.
int cheapest_sieve_primes(const class_work& work, const sieve_costs& costs, int fewest_primes);

// The fewest primes an automatic choice takes with factor-test blocks of process_bits on
// a device of limit_bytes shared memory a block. On the host device 1846 (fewer leave more
// survivors than a block of GPUSieveProcessSize 32 lists in 48 KiB), or more where the
// block's list of survivors fits only with more; 1846 when no count makes it fit. On a GPU
// the fewest of the table's counts.
int fewest_automatic_sieve_primes(int process_bits, std::size_t limit_bytes);

#ifdef GREL_HOST_DEVICE
// The class work of the stage in state (its k range, kernel cost and sieve size) on the
// host device.
class_work host_class_work(const run_state& state);
#endif

// The automatic count for the stage in state (is_fermat, exponent, bit levels, k range).
int stage_sieve_primes(const run_state& state);

// SegSieve on the host device in sieve bits per second, and the per-class cost of the
// bit-to-clear set-up (per class and per sieving prime), for the automatic prime counts
// of the smallest stages (90678) and the largest (1050166). GREL_HOST_THREADS=1
// measures one worker.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "driver/run_state.h"
#include "gpusieve/gpusieve_init.h"
#include "gpusieve/gpusieve_launch.h"

namespace {

constexpr int segment_mi = 16;

// The sieve set up for MM89 with `primes` sieving primes, kept across benchmarks of the
// same count.
run_state& sieve_for(int primes) {
  static run_state state{};
  static int current = 0;
  if (current != primes) {
    if (current != 0) gpusieve_release(state);
    run_state_init(state);
    state.exponent = 89;
    state.bit_min = 100;
    state.bit_max = 101;
    state.bit_max_stage = 101;
    state.gpusieve_size = segment_mi << 20;
    state.gpusieve_primes = primes;
    state.gpusieve_primes_auto = 0;
    state.gpusieve_process_size = 8192;
    gpusieve_init(state);
    gpusieve_init_exponent(state);
    gpusieve_init_class(state, 4620 * 1000 + 1);
    current = primes;
  }
  return state;
}

// Arguments: the prime count and the segment's sieve blocks (0: the whole array). A
// class of a small stage is a segment of one block, which one worker sieves alone.
void SegSieveSegment(benchmark::State& bench) {
  run_state& state = sieve_for(static_cast<int>(bench.range(0)));
  const auto bits = bench.range(1) == 0 ? static_cast<uint64_t>(state.gpusieve_size)
                                        : static_cast<uint64_t>(bench.range(1)) * 65536;
  for (auto _ : bench) gpusieve_sieve_segment(state, bits);
  bench.counters["bits/s"] =
      benchmark::Counter(static_cast<double>(bits * bench.iterations()), benchmark::Counter::kIsRate);
  // Seconds per sieving prime and sieve block, shown with an SI prefix ("n" for ns).
  bench.counters["per_prime_block"] = benchmark::Counter(
      static_cast<double>(bits / 65536 * static_cast<uint64_t>(state.gpusieve_primes) * bench.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// A segment of 57 blocks is a class of F30 64 to 65 bits: its later blocks take the
// reductions.
BENCHMARK(SegSieveSegment)
    ->Args({90678, 0})
    ->Args({1050166, 0})
    ->Args({90678, 1})
    ->Args({90678, 57})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void CalcBitToClearPerClass(benchmark::State& bench) {
  run_state& state = sieve_for(static_cast<int>(bench.range(0)));
  uint64_t k = 4620 * 1000 + 1;
  for (auto _ : bench) gpusieve_init_class(state, k += 4620);
  // Seconds per sieving prime, shown with an SI prefix ("n" for ns).
  bench.counters["per_prime"] = benchmark::Counter(static_cast<double>(state.gpusieve_primes),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(CalcBitToClearPerClass)->Arg(90678)->Arg(1050166)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

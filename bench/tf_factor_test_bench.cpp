// Candidates tested per second (c/s) by the factor-test kernels of every family, launched
// on the host device as class processing launches them, over a bit array with a sieve's
// share of survivors; beside GMP's mpz_powm on the same candidates on one core, in the
// same run. GREL_HOST_THREADS=1 measures one worker; GREL_HOST_ISA forces the squaring
// chains, and the context line host_arithmetic names them.
// Counters: c/s, gmp_c/s, gmp_ratio (c/s over GMP's per worker), c/s_per_worker, and
// ns/squaring, one modular squaring's time on one worker.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "hostgpu/gpu_runtime.h"
#include "tf/candidate_space.h"
#include "tf/kernel_selection.h"
#include "gmp_candidates.h"
#include "host_path_main.h"

namespace {

constexpr uint32_t process_bits = 8192;
constexpr double survivor_share = 0.22;
constexpr int gmp_candidates = 2000;

struct family {
  const char* name;
  int is_fermat;
  uint32_t exponent;
  int bit_level;  // candidates just above 2^(bit_level - 1)
};

constexpr family families[] = {
    {"MM31_61", 0, 31, 61},     {"MM61_90", 0, 61, 90},      {"MM89_120", 0, 89, 120},
    {"MM127_185", 0, 127, 185}, {"F30_64", 1, 30, 64},       {"F100_140", 1, 100, 140},
    {"F150_190", 1, 150, 190},  {"F200_230", 1, 200, 230},
};

int workers() {
  cudaDeviceProp properties{};
  cudaGetDeviceProperties(&properties, 0);
  return properties.multiProcessorCount;
}

// mpz_powm's candidates per second on the first of the launch's candidates.
double gmp_rate(const family& f, const std::vector<uint64_t>& ks) {
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 2, f.is_fermat ? f.exponent - 2 : f.exponent);
  const mpz_class two = 2;
  mpz_class r;
  const auto start = std::chrono::steady_clock::now();
  for (uint64_t k : ks) {
    const mpz_class q = bench_gmp::candidate(f.is_fermat, f.exponent, k);
    mpz_powm(r.get_mpz_t(), two.get_mpz_t(), power.get_mpz_t(), q.get_mpz_t());
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  return static_cast<double>(ks.size()) / seconds.count();
}

void FactorTest(benchmark::State& bench, const family& f) {
  static run_state state{};
  static uint32_t host_words[RESULT_WORDS];
  // 32 blocks a worker, as many as fit below the stage's largest k: the launch ends
  // there, so no candidate needs more words than q just below 2^bit_level.
  const uint64_t k_hi = calculate_k_max(f.is_fermat, f.exponent, f.bit_level);
  const uint64_t fitting_blocks = k_hi / (uint64_t{NUM_CLASSES} * process_bits) - 1;
  const auto blocks = static_cast<uint32_t>(std::min<uint64_t>(32 * workers(), fitting_blocks));
  const uint32_t bits = blocks * process_bits;
  run_state_init(state);
  state.h_RES = host_words;
  state.is_fermat = f.is_fermat;
  state.exponent = f.exponent;
  state.bit_min = f.bit_level - 1;
  state.bit_max_stage = f.bit_level;
  state.gpusieve_process_size = process_bits;
  cudaMalloc(reinterpret_cast<void**>(&state.d_RES), RESULT_WORDS * 4);
  cudaMalloc(reinterpret_cast<void**>(&state.d_bitarray), bits / 8);

  uint64_t k_base = k_hi - uint64_t{NUM_CLASSES} * bits;
  while (!class_is_tested(f.is_fermat, f.exponent, k_base, 0)) --k_base;
  std::vector<uint32_t> words(bits / 32, 0);
  std::vector<uint64_t> ks;
  std::mt19937_64 random(f.exponent);
  std::bernoulli_distribution survives(survivor_share);
  uint64_t candidates = 0;
  for (uint32_t bit = 0; bit < bits; ++bit) {
    if (!survives(random)) continue;
    words[bit / 32] |= 1u << (bit % 32);
    ++candidates;
    if (ks.size() < gmp_candidates) ks.push_back(k_base + uint64_t{NUM_CLASSES} * bit);
  }
  cudaMemcpy(state.d_bitarray, words.data(), bits / 8, cudaMemcpyHostToDevice);
  const factor_test_kernel& kernel = choose_launch_kernel(state);
  const std::size_t shared_bytes = process_bits * 22 / 25;

  for (auto _ : bench) {
    cudaMemset(state.d_RES, 0, 4);
    launch_factor_test(kernel, state, int96_from_k(k_base), blocks, shared_bytes);
    cudaThreadSynchronize();
  }
  const double gmp = gmp_rate(f, ks);
  const double rate = static_cast<double>(candidates) * static_cast<double>(bench.iterations());
  bench.counters["c/s"] = benchmark::Counter(rate, benchmark::Counter::kIsRate);
  bench.counters["c/s_per_worker"] = benchmark::Counter(rate / workers(), benchmark::Counter::kIsRate);
  // One squaring's time on one worker: what the host device's sieving-prime choice weighs.
  const double squarings = f.is_fermat ? f.exponent - 2 : f.exponent;
  bench.counters["ns/squaring"] =
      benchmark::Counter(rate / workers() * squarings / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  bench.counters["gmp_c/s"] = gmp;
  bench.SetLabel(std::string(factor_test_kernel_name(kernel)) + ", " + std::to_string(blocks) + " blocks");
  // The ratio is per worker: every worker against one core of GMP.
  bench.counters["gmp_ratio"] =
      benchmark::Counter(rate / workers() / gmp, benchmark::Counter::kIsRate);
  cudaFree(state.d_RES);
  cudaFree(state.d_bitarray);
}

const bool registered = [] {
  for (const family& f : families) {
    benchmark::RegisterBenchmark(f.name, FactorTest, f)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) { return bench_main::run_on_host_path(argc, argv); }

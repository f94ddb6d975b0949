// Candidates per second (c/s) of the factor-test arithmetic on one core, both paths
// beside GMP's mpz_powm on the same candidates (q just below 2^bits). Counters:
//   gmp_ratio      c/s over mpz_powm's c/s, measured in the same run;
//   mul_share      the share of one core's 64x64->128 product rate (1.8e9/s) that
//                  arith64 uses, counting the products its method needs per candidate.
#include <benchmark/benchmark.h>
#include <gmpxx.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tf_barrett96_gs/residue.cuh"
#include "gmp_candidates.h"

namespace {

constexpr double products_per_second = 1.8e9;
constexpr int candidate_count = 1024;

struct bench_case {
  const char* name;
  bool fermat;
  uint32_t exponent;
  int bits;
};

constexpr bench_case cases[] = {
    {"MM31_61", false, 31, 61},  {"MM61_90", false, 61, 90},    {"MM89_120", false, 89, 120},
    {"MM127_185", false, 127, 185}, {"F30_64", true, 30, 64},   {"F100_140", true, 100, 140},
    {"F150_190", true, 150, 190},   {"F200_230", true, 200, 230},
};

uint32_t squarings(const bench_case& c) { return c.fermat ? c.exponent - 2 : c.exponent; }

// k whose candidates lie in the top eighth below 2^bits.
std::vector<uint64_t> candidate_ks(const bench_case& c) {
  const mpz_class one = 1;
  const mpz_class step = c.fermat ? mpz_class(one << c.exponent) : mpz_class(2 * ((one << c.exponent) - 1));
  const mpz_class k_highest = ((one << c.bits) - 2) / step;
  uint64_t k_top = 0;
  mpz_export(&k_top, nullptr, -1, sizeof(k_top), 0, 0, k_highest.get_mpz_t());
  std::mt19937_64 random(c.exponent);
  std::uniform_int_distribution<uint64_t> k(k_top - k_top / 8, k_top);
  std::vector<uint64_t> ks(candidate_count);
  for (uint64_t& value : ks) value = k(random);
  return ks;
}

// mpz_powm's candidates per second for a case, measured once per run.
double gmp_rate(const bench_case& c) {
  static std::map<std::string, double> rates;
  auto found = rates.find(c.name);
  if (found != rates.end()) return found->second;
  const std::vector<uint64_t> ks = candidate_ks(c);
  const mpz_class two = 2;
  const mpz_class exponent = mpz_class(1) << squarings(c);
  mpz_class r;
  const auto start = std::chrono::steady_clock::now();
  double seconds = 0;
  long done = 0;
  while (seconds < 0.3) {
    const mpz_class q = bench_gmp::candidate(c.fermat, c.exponent, ks[done % candidate_count]);
    mpz_powm(r.get_mpz_t(), two.get_mpz_t(), exponent.get_mpz_t(), q.get_mpz_t());
    benchmark::DoNotOptimize(r.get_mpz_t());
    ++done;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return rates[c.name] = static_cast<double>(done) / seconds;
}

void GmpPowm(benchmark::State& state, const bench_case& c) {
  const std::vector<uint64_t> ks = candidate_ks(c);
  const mpz_class two = 2;
  const mpz_class exponent = mpz_class(1) << squarings(c);
  mpz_class r;
  size_t next = 0;
  for (auto _ : state) {
    const mpz_class q = bench_gmp::candidate(c.fermat, c.exponent, ks[next]);
    mpz_powm(r.get_mpz_t(), two.get_mpz_t(), exponent.get_mpz_t(), q.get_mpz_t());
    benchmark::DoNotOptimize(r.get_mpz_t());
    next = (next + 1) % candidate_count;
  }
  state.counters["c/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

#ifdef __SIZEOF_INT128__
// 64x64->128 products (and low products) per candidate of arith64's method: a squaring
// takes W(W+1)/2 products for x² and, per word of the reduction, one low product for
// the multiplier m and one product per word of q; a Fermat q with E >= 64 needs no low
// product and has only two words to multiply, a = E/64 and a + 1 (if below W).
double arith64_products(const bench_case& c, int W) {
  const double square = W * (W + 1) / 2.0;
  double reduce = W + W * W;
  if (c.fermat && W > 1 && c.exponent >= 64) {
    const int a = static_cast<int>(c.exponent / 64);
    reduce = W * ((a < W) + (a + 1 < W));
  }
  return (square + reduce) * squarings(c);
}
#endif

// Sets the counters c/s (candidates per second), gmp_ratio and, given the products per
// candidate, mul_share.
template <class Number, class Form, class Residues>
void run_form(benchmark::State& state, const bench_case& c, Form form, int lanes, double products,
              Residues residues) {
  const std::vector<uint64_t> ks = candidate_ks(c);
  Number q[8];
  Number r[8];
  size_t next = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    residues(form, &ks[next], lanes, q, r);
    benchmark::DoNotOptimize(r);
    next = (next + static_cast<size_t>(lanes)) % candidate_count;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double rate = static_cast<double>(state.iterations()) * lanes / seconds;
  state.counters["c/s"] = rate;
  state.counters["gmp_ratio"] = rate / gmp_rate(c);
  if (products > 0) state.counters["mul_share"] = rate * products / products_per_second;
}

// residues(form, k, count, q, r) is one path's power_residues for Number.
template <class Number, class Residues>
void run_path(benchmark::State& state, const bench_case& c, int lanes, double products, Residues residues) {
  if (c.fermat) {
    run_form<Number>(state, c, fermat_form{c.exponent}, lanes, products, residues);
  } else {
    run_form<Number>(state, c, mersenne_form{c.exponent}, lanes, products, residues);
  }
}

template <size_t index>
void register_case() {
  constexpr bench_case c = cases[index];
  const std::string name = c.name;
  benchmark::RegisterBenchmark(("GmpPowm/" + name).c_str(), GmpPowm, c);
#ifdef __SIZEOF_INT128__
  benchmark::RegisterBenchmark(("Arith64/" + name).c_str(), [](benchmark::State& state) {
    constexpr int W = arith64::words_for_bits(c.bits);
    run_path<arith64::number<W>>(state, cases[index], arith64::lanes, arith64_products(cases[index], W),
                                 [](auto form, const uint64_t* k, int count, auto* q, auto* r) {
                                   arith64::power_residues<W>(form, k, count, q, r);
                                 });
  });
#endif
  benchmark::RegisterBenchmark(("Arith32/" + name).c_str(), [](benchmark::State& state) {
    constexpr int W = arith32::words_for_bits(c.bits);
    run_path<arith32::number<W>>(state, cases[index], arith32::lanes, 0,
                                 [](auto form, const uint64_t* k, int count, auto* q, auto* r) {
                                   arith32::power_residues<W>(form, k, count, q, r);
                                 });
  });
}

}  // namespace

int main(int argc, char** argv) {
  [&]<size_t... index>(std::index_sequence<index...>) {
    (register_case<index>(), ...);
  }(std::make_index_sequence<std::size(cases)>{});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

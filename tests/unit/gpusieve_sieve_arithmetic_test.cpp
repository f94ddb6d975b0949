// The sieve kernels' arithmetic against plain remainders and GMP: the reciprocal
// reduction that places each prime's first bit in a sieve block (a wrong place clears
// survivors), and the modular helpers of the bit-to-clear kernels.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "device/gpusieve_sieve_oracle.h"
#include "gpusieve/bit_to_clear.cuh"
#include "gpusieve/segsieve.cuh"
#include "gpusieve/sieve_layout.h"

namespace {

// Every prime a sieve row can hold: 257 up to 2^24.
const std::vector<uint32_t>& row_primes() {
  static const std::vector<uint32_t> primes = [] {
    std::vector<uint32_t> all = gpusieve_oracle::first_primes(1077871);
    std::vector<uint32_t> rows;
    for (uint32_t p : all) {
      if (p > 251 && p < (1u << 24)) rows.push_back(p);
    }
    return rows;
  }();
  return primes;
}

uint32_t expected_offset(uint32_t b, uint32_t start, uint32_t p) { return (b + p - start % p) % p; }

using gpusieve_oracle::test_iterations;
using gpusieve_oracle::test_seed;

constexpr uint64_t two_32 = uint64_t{1} << 32;

const gpusieve_oracle::number numbers[] = {{0, 31}, {0, 61}, {0, 89}, {0, 107}, {0, 127},
                                           {1, 28}, {1, 63}, {1, 100}, {1, 223}};

// Every sieving prime: 13 to 251 and the row primes.
std::vector<uint32_t> sieving_primes() {
  const std::vector<uint32_t> small = gpusieve_oracle::first_primes(sieve_layout::row_free_primes);
  std::vector<uint32_t> primes(small.begin() + sieve_layout::first_sieved_position, small.end());
  primes.insert(primes.end(), row_primes().begin(), row_primes().end());
  return primes;
}

template <size_t... i>
void expect_small_prime_offsets(std::index_sequence<i...>) {
  const std::vector<uint32_t> primes = gpusieve_oracle::first_primes(sieve_layout::row_free_primes);
  auto expect_prime = [&]<uint32_t p>(size_t index) {
    ASSERT_EQ(p, primes[sieve_layout::first_sieved_position + index]);
    // Every thread run of every block of the largest segment, 2^27 bits.
    for (uint32_t start = 0; start < (1u << 27); start += segsieve::thread_bits) {
      const uint32_t b = start / segsieve::thread_bits % p;
      ASSERT_EQ(segsieve::small_prime_offset<p>(b, start), expected_offset(b, start, p)) << "p " << p << " start "
                                                                                           << start;
    }
    // A run whose first hit comes last (offset p - 1) holds the sure hits; one whose
    // first hit is its first bit holds at most one more.
    ASSERT_EQ((segsieve::thread_bits - p) / p + 1, segsieve::sure_hits(p)) << p;
    ASSERT_LE((segsieve::thread_bits - 1) / p + 1, segsieve::sure_hits(p) + 1) << p;
  };
  (expect_prime.template operator()<segsieve::small_primes[i]>(i), ...);
}

TEST(SieveReduction, SmallPrimesPlaceEveryThreadRunOfEverySegmentExactly) {
  expect_small_prime_offsets(std::make_index_sequence<segsieve::small_prime_count>());
}

TEST(SieveReduction, RowPrimesInBothReciprocalFormsPlaceEveryBlockStartExactly) {
  const unsigned seed = test_seed();
  std::mt19937 random(seed);
  const std::vector<uint32_t> fixed_starts = {0, 65536, 63 * 65536, 2047 * 65536, (1u << 27) - 65536, 0x7FFFFFFFu};
  for (uint32_t p : row_primes()) {
    const uint32_t ceiling = sieve_layout::reciprocal_ceiling(p);
    const uint32_t nearest = sieve_layout::reciprocal_nearest(p);
    std::vector<uint32_t> starts = fixed_starts;
    // Block starts right at, before and after a multiple of p, where a quotient off by
    // one shows.
    const uint32_t multiple = ((1u << 27) / p) * p;
    starts.push_back(multiple & ~0xFFFFu);
    starts.push_back(multiple);
    starts.push_back(multiple - 1);
    std::vector<uint32_t> bs = {0, p - 1};
    for (int i = 0; i < test_iterations(); ++i) {
      starts.push_back(static_cast<uint32_t>(random() % (1u << 31)));
      bs.push_back(static_cast<uint32_t>(random() % p));
    }
    for (uint32_t start : starts) {
      for (uint32_t b : bs) {
        const uint32_t expected = expected_offset(b, start, p);
        ASSERT_EQ(segsieve::first_offset<false>(b, start, p, ceiling), expected)
            << "ceiling form, p " << p << " start " << start << " b " << b << " seed " << seed;
        ASSERT_EQ(segsieve::first_offset<true>(b, start, p, nearest), expected)
            << "nearest form, p " << p << " start " << start << " b " << b << " seed " << seed;
      }
    }
  }
}

// The primes of group 1 and row 25 (257 to 67369) clear their sure hits in every block
// without a test: a count one too high would clear a bit of the next block's range.
TEST(SieveReduction, SureHitsOfGroupOneAndRow25PrimesAreExact) {
  for (uint32_t p : row_primes()) {
    if (p > 67369) break;
    ASSERT_EQ(segsieve::sure_block_hits(p, sieve_layout::reciprocal_ceiling(p)), segsieve::block_bits / p) << p;
  }
}

TEST(BitToClearArithmetic, InverseOfEveryResidueClassOfEveryRowPrime) {
  const unsigned seed = test_seed();
  std::mt19937 random(seed);
  for (uint32_t p : row_primes()) {
    std::vector<uint32_t> values = {1, 2, p - 1};
    for (int i = 0; i < test_iterations(); ++i) values.push_back(1 + static_cast<uint32_t>(random() % (p - 1)));
    for (uint32_t a : values) {
      const uint32_t inverse = bit_to_clear::inverse_mod(a, p);
      ASSERT_LT(inverse, p);
      ASSERT_EQ(static_cast<uint64_t>(a) * inverse % p, 1u) << "a " << a << " p " << p << " seed " << seed;
    }
  }
}

// 4620^-1 mod p from the step inverse against the inverse by Fermat's little theorem,
// for every sieving prime and every form.
TEST(BitToClearArithmetic, InverseOfClassCountMatchesFermatInverseForEverySievingPrime) {
  for (uint32_t p : sieving_primes()) {
    const uint32_t expected = gpusieve_oracle::power_mod(bit_to_clear::class_count % p, p - 2, p);
    for (const gpusieve_oracle::number& n : numbers) {
      const uint32_t factor = bit_to_clear::form_factor_mod(n.is_fermat, n.exponent, p);
      const uint32_t step_inverse = bit_to_clear::inverse_mod(bit_to_clear::step_mod(factor, p), p);
      ASSERT_EQ(bit_to_clear::class_count_inverse(step_inverse, factor, p), expected)
          << "exponent " << n.exponent << " p " << p;
    }
  }
}

TEST(BitToClearArithmetic, FormFactorsAndFirstBitsMatchGmp) {
  const unsigned seed = test_seed();
  std::mt19937_64 random(seed);
  const std::vector<uint32_t> primes = sieving_primes();
  for (const gpusieve_oracle::number& n : numbers) {
    const mpz_class step = gpusieve_oracle::step(n);
    // Every prime from 13 to 251, then a sample of the row primes.
    const size_t stride = 997 / test_iterations() + 1;
    for (size_t i = 0; i < primes.size(); i += i < segsieve::small_prime_count ? 1 : stride) {
      const uint32_t p = primes[i];
      const uint32_t factor = bit_to_clear::form_factor_mod(n.is_fermat, n.exponent, p);
      const uint32_t step_mod = bit_to_clear::step_mod(factor, p);
      ASSERT_EQ(step_mod, mpz_fdiv_ui(step.get_mpz_t(), p)) << n.exponent << " p " << p;
      // A random k, the ends of the 64 bits and of the low word, the largest k with the
      // remainder 4619 by 4620 (the largest sum before the reduction), and the k whose q
      // p divides (b = 0).
      const uint64_t largest_sum_k = UINT64_MAX - UINT64_MAX % bit_to_clear::class_count - 1;
      const uint64_t ks[] = {random(), 0, UINT64_MAX, two_32 - 1, two_32, largest_sum_k,
                             p - bit_to_clear::inverse_mod(factor, p)};
      const uint32_t step_inverse = bit_to_clear::inverse_mod(step_mod, p);
      const uint32_t class_count_inverse = bit_to_clear::class_count_inverse(step_inverse, factor, p);
      for (uint64_t k : ks) {
        const uint32_t b = bit_to_clear::first_bit_to_clear(k, step_inverse, p, class_count_inverse);
        ASSERT_LT(b, p);
        ASSERT_TRUE(gpusieve_oracle::divides(p, gpusieve_oracle::candidate(n, k), step, b))
            << "exponent " << n.exponent << " p " << p << " k " << k << " seed " << seed;
      }
    }
  }
}

}  // namespace

// SegSieve over whole segments of a class, after the class set-up and after advances,
// against the oracle's own bits to clear: no survivor cleared, every multiple of 13..251
// cleared, misses of larger primes rare. Cases cover both forms, every double Mersenne
// exponent, and every group layout of the tables (R = 0 to 4202 rows).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "device/gpusieve_sieve_device.h"
#include "device/gpusieve_sieve_oracle.h"

namespace {

using gpusieve_oracle::number;
using gpusieve_test::SieveDevice;

struct segment_case {
  const char* name;
  number form;
  int primes;  // a count the set-up keeps: 54 + 256·R
  uint64_t k;  // the class's first k
  int segments;
  int size_mi = 4;  // GPUSieveSize: segment of size_mi Mi bits
};

void PrintTo(const segment_case& c, std::ostream* out) { *out << c.name; }

constexpr uint64_t two_32 = uint64_t{1} << 32;

const segment_case segment_cases[] = {
    {"MM31_R0", {0, 31}, 54, 1, 3},
    {"MM61_R1_k_above_2_32", {0, 61}, 310, two_32 + 17, 2},
    {"MM89_R25", {0, 89}, 6454, 123456789, 2},
    {"MM107_R27_k_above_2_32", {0, 107}, 6966, (uint64_t{1} << 41) + 3, 2},
    {"MM127_R48", {0, 127}, 12342, 5, 2},
    {"MM61_R322_k_near_2_62", {0, 61}, 82486, (uint64_t{1} << 62) + 1234567, 2},
    {"MM127_R4202_k_above_2_32", {0, 127}, 1075766, (uint64_t{1} << 40) + 4620 * 7 + 1, 2},
    // The default segment of 2048 sieve blocks and the default prime count: the
    // reciprocal reductions of the far blocks meet their largest quotients.
    {"MM89_R322_default_segment", {0, 89}, 82486, 98765, 1, 128},
    {"F28_R49", {1, 28}, 12598, 3, 3},
    {"F31_R317_k_above_2_32", {1, 31}, 81206, (uint64_t{1} << 33) + 1, 2},
    {"F40_R318", {1, 40}, 81462, 999999937, 2},
    {"F63_R322_k_above_2_32", {1, 63}, 82486, (uint64_t{1} << 50) + 7, 2},
    {"F100_R4202_32Mi", {1, 100}, 1075766, 4620 * 1000 + 9, 1, 32},
    {"F159_R25", {1, 159}, 6454, two_32 - 1, 2},
    {"F223_R1", {1, 223}, 310, 1234567891, 2},
};

class SegmentSieve : public ::testing::TestWithParam<segment_case> {};

TEST_P(SegmentSieve, ClearsExactlyTheCandidatesWithSmallFactors) {
  const segment_case& c = GetParam();
  SieveDevice device(c.form, c.primes, c.size_mi);
  ASSERT_EQ(device.prime_count(), static_cast<uint32_t>(c.primes));
  const std::vector<uint32_t> primes = gpusieve_oracle::first_primes(device.prime_count());
  const mpz_class step = gpusieve_oracle::step(c.form);

  gpusieve_init_exponent(device.state);
  gpusieve_init_class(device.state, c.k);
  for (int s = 0; s < c.segments; ++s) {
    if (s > 0) gpusieve_advance(device.state);
    gpusieve_sieve_segment(device.state, device.size());
    const mpz_class k_base =
        gpusieve_oracle::from_u64(c.k) + mpz_class(4620) * s * gpusieve_oracle::from_u64(device.size());
    const auto verdict = gpusieve_test::check_segment(device.bit_array(), device.size(), primes,
                                                      gpusieve_oracle::candidate(c.form, k_base), step);
    gpusieve_test::expect_sound(verdict, std::string(c.name) + " segment " + std::to_string(s));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SegmentSieve, ::testing::ValuesIn(segment_cases),
                         [](const ::testing::TestParamInfo<segment_case>& info) { return info.param.name; });

// Random numbers, row counts and k, GREL_TEST_ITERATIONS of them.
TEST(SegmentSieve, RandomNumbersRowCountsAndClasses) {
  const unsigned seed = gpusieve_oracle::test_seed();
  std::mt19937_64 random(seed);
  const uint32_t mersenne_exponents[] = {31, 61, 89, 107, 127};
  for (int i = 0; i < gpusieve_oracle::test_iterations(); ++i) {
    const int is_fermat = static_cast<int>(random() % 2);
    const uint32_t exponent = is_fermat ? 28 + static_cast<uint32_t>(random() % 196) : mersenne_exponents[random() % 5];
    uint32_t rows = static_cast<uint32_t>(random() % 330);
    while (!sieve_layout::is_valid_row_count(rows)) ++rows;
    const uint64_t k = random() >> 1;
    const std::string what = (is_fermat ? "F" : "MM") + std::to_string(exponent) + " R " + std::to_string(rows) +
                             " k " + std::to_string(k) + " seed " + std::to_string(seed);
    SCOPED_TRACE(what);
    const number form{is_fermat, exponent};
    SieveDevice device(form, static_cast<int>(sieve_layout::sieve_primes(rows)));
    const std::vector<uint32_t> primes = gpusieve_oracle::first_primes(device.prime_count());
    const mpz_class step = gpusieve_oracle::step(form);
    gpusieve_init_exponent(device.state);
    gpusieve_init_class(device.state, k);
    gpusieve_advance(device.state);
    gpusieve_sieve_segment(device.state, device.size());
    const mpz_class k_base = gpusieve_oracle::from_u64(k) + mpz_class(4620) * gpusieve_oracle::from_u64(device.size());
    gpusieve_test::expect_sound(gpusieve_test::check_segment(device.bit_array(), device.size(), primes,
                                                             gpusieve_oracle::candidate(form, k_base), step),
                                what);
  }
}

// A prime that divides the class's first candidate itself has bit to clear 0: bit 0 and
// every p-th bit after it are cleared.
TEST(SegmentSieve, PrimeDividingTheFirstCandidateClearsBitZero) {
  const number form{0, 89};
  SieveDevice device(form, 13622);  // R = 53: groups 1 to 3, and 4 with compressed rows
  const std::vector<uint32_t> primes = gpusieve_oracle::first_primes(device.prime_count());
  // k with q(k) divisible by 13 (reserved block), 997 (group 1) and primes of row 25,
  // group 3 and group 4 (header and compressed rows), by the Chinese remainder theorem.
  const std::vector<uint32_t> divisors = {13, 997, primes[6454 + 100], primes[6710 + 401], primes[12342 + 77]};
  const mpz_class step = gpusieve_oracle::step(form);
  mpz_class k = 0;
  mpz_class modulus = 1;
  for (uint32_t p : divisors) {
    // q(k) = factor·k + 1 = 0 (mod p)
    const mpz_class factor = gpusieve_oracle::candidate(form, 1) - 1;
    mpz_class root;
    mpz_class inverse;
    mpz_class prime = p;
    mpz_invert(inverse.get_mpz_t(), factor.get_mpz_t(), prime.get_mpz_t());
    root = (prime - 1) * inverse % prime;
    // k + modulus·t = root (mod p)
    mpz_class modulus_inverse;
    mpz_invert(modulus_inverse.get_mpz_t(), modulus.get_mpz_t(), prime.get_mpz_t());
    mpz_class t = (root - k) * modulus_inverse % prime;
    if (t < 0) t += prime;
    k += modulus * t;
    modulus *= p;
  }
  ASSERT_LT(k, gpusieve_oracle::from_u64(UINT64_MAX));
  for (uint32_t p : divisors) ASSERT_TRUE(gpusieve_oracle::divides(p, gpusieve_oracle::candidate(form, k), step, 0));

  gpusieve_init_exponent(device.state);
  gpusieve_init_class(device.state, gpusieve_oracle::to_u64(k));
  const std::vector<uint32_t> pinfo = device.pinfo();
  for (const auto& slot : gpusieve_test::prime_slots(device.rowinfo(), device.rows())) {
    for (uint32_t p : divisors) {
      if (slot.prime == p) {
        EXPECT_EQ(gpusieve_test::bit_to_clear_in(slot, pinfo), 0u) << p;
      }
    }
  }
  gpusieve_sieve_segment(device.state, device.size());
  const std::vector<uint8_t> bits = device.bit_array();
  EXPECT_FALSE(gpusieve_test::byte_view_bit(bits, 0));
  const auto verdict = gpusieve_test::check_segment(bits, device.size(), primes,
                                                    gpusieve_oracle::candidate(form, k), step);
  gpusieve_test::expect_sound(verdict, "q(k) divisible");
}

}  // namespace

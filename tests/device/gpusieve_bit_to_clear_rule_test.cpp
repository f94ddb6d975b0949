// The bit-to-clear kernels through gpusieve_init_exponent, gpusieve_init_class and
// gpusieve_advance: after the class set-up with k and after m advances every sieving
// prime p keeps b < p with p | q(k + 4620·(m·size + b)), checked in GMP; the masked bits
// of its word and every word that holds no bit to clear stay as uploaded.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "device/gpusieve_sieve_device.h"
#include "device/gpusieve_sieve_oracle.h"

namespace {

using gpusieve_oracle::number;
using gpusieve_test::prime_slot;
using gpusieve_test::SieveDevice;

struct rule_case {
  const char* name;
  number form;
  int primes;  // 54 + 256·R
  uint64_t k;
  int advances;
};

void PrintTo(const rule_case& c, std::ostream* out) { *out << c.name; }

constexpr uint64_t two_32 = uint64_t{1} << 32;

const rule_case rule_cases[] = {
    {"MM31_R0", {0, 31}, 54, 1, 3},
    {"MM61_R1_k_above_2_32", {0, 61}, 310, two_32 + 4620 * 3 + 1, 2},
    {"MM89_R25", {0, 89}, 6454, 2000000001, 2},
    {"MM107_R27_k_above_2_32", {0, 107}, 6966, (uint64_t{1} << 45) + 5, 2},
    {"MM127_R49", {0, 127}, 12598, 4620 * 77 + 4, 2},
    {"MM61_R4202_k_near_2_63", {0, 61}, 1075766, (uint64_t{1} << 63) + 12345, 1},
    {"F28_R48", {1, 28}, 12342, 3, 2},
    {"F63_R317", {1, 63}, 81206, two_32 - 3, 2},
    {"F100_R318_k_above_2_32", {1, 100}, 81462, (uint64_t{1} << 40) + 1, 2},
    {"F223_R322", {1, 223}, 82486, 987654321, 3},
    // Other double Mersenne exponents go to CalcBitToClear; 2^13 - 1 and 2^17 - 1 are
    // primes above the largest sieving prime of these tables.
    {"M13_R1_generic_kernel", {0, 13}, 310, 4620 + 1, 2},
    {"M17_R27_generic_kernel", {0, 17}, 6966, two_32 + 9, 2},
};

class BitToClearRule : public ::testing::TestWithParam<rule_case> {};

// Checks every slot's bit to clear for the segment starting at candidate q0.
void expect_rule(const std::vector<prime_slot>& slots, const std::vector<uint32_t>& pinfo, const mpz_class& q0,
                 const mpz_class& step, int segment) {
  for (const prime_slot& slot : slots) {
    const uint32_t b = gpusieve_test::bit_to_clear_in(slot, pinfo);
    ASSERT_LT(b, slot.prime) << "position " << slot.position << " segment " << segment;
    ASSERT_TRUE(gpusieve_oracle::divides(slot.prime, q0, step, b))
        << "p " << slot.prime << " b " << b << " segment " << segment;
  }
}

// Masked bits and every word without a bit to clear as uploaded.
void expect_only_bits_to_clear_changed(const std::vector<prime_slot>& slots, const std::vector<uint32_t>& uploaded,
                                       const std::vector<uint32_t>& pinfo) {
  std::vector<uint32_t> free_bits(pinfo.size(), 0);
  for (const prime_slot& slot : slots) free_bits[slot.word] = ~slot.mask;
  for (size_t w = 0; w < pinfo.size(); ++w) {
    ASSERT_EQ(pinfo[w] & ~free_bits[w], uploaded[w] & ~free_bits[w]) << "pinfo word " << w;
  }
}

TEST_P(BitToClearRule, EveryPrimeKnowsItsFirstMultipleAfterSetUpAndAdvances) {
  const rule_case& c = GetParam();
  SieveDevice device(c.form, c.primes);
  ASSERT_EQ(device.prime_count(), static_cast<uint32_t>(c.primes));
  const std::vector<uint32_t> uploaded = device.pinfo();
  const std::vector<uint32_t> primes = gpusieve_oracle::first_primes(device.prime_count());
  const mpz_class step = gpusieve_oracle::step(c.form);

  gpusieve_init_exponent(device.state);
  const std::vector<int32_t> rowinfo = device.rowinfo();
  const std::vector<prime_slot> slots = gpusieve_test::prime_slots(rowinfo, device.rows());
  // The slots name every sieving prime once.
  std::vector<int> seen(primes.size(), 0);
  for (const prime_slot& slot : slots) {
    ASSERT_LT(slot.position, primes.size());
    ASSERT_EQ(slot.prime, primes[slot.position]);
    ++seen[slot.position];
  }
  for (size_t i = sieve_layout::first_sieved_position; i < primes.size(); ++i) ASSERT_EQ(seen[i], 1) << i;

  gpusieve_init_class(device.state, c.k);
  std::vector<uint32_t> pinfo = device.pinfo();
  expect_rule(slots, pinfo, gpusieve_oracle::candidate(c.form, c.k), step, 0);
  expect_only_bits_to_clear_changed(slots, uploaded, pinfo);

  const uint32_t size = static_cast<uint32_t>(device.size());
  uint64_t wrapped = 0;
  for (int m = 1; m <= c.advances; ++m) {
    const std::vector<uint32_t> before = pinfo;
    gpusieve_advance(device.state);
    pinfo = device.pinfo();
    const mpz_class k_base = gpusieve_oracle::from_u64(c.k) + mpz_class(4620) * m * size;
    expect_rule(slots, pinfo, gpusieve_oracle::candidate(c.form, k_base), step, m);
    expect_only_bits_to_clear_changed(slots, uploaded, pinfo);
    for (const prime_slot& slot : slots) {
      const uint32_t old_b = gpusieve_test::bit_to_clear_in(slot, before);
      const uint32_t passed = size % slot.prime;
      if (passed > old_b) {
        ++wrapped;
        ASSERT_EQ(gpusieve_test::bit_to_clear_in(slot, pinfo), old_b - passed + slot.prime) << slot.prime;
      }
    }
  }
  if (c.advances > 0) {
    EXPECT_GT(wrapped, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BitToClearRule, ::testing::ValuesIn(rule_cases),
                         [](const ::testing::TestParamInfo<rule_case>& info) { return info.param.name; });

}  // namespace

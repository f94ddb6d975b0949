#include "verify/fermat_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/known_factors.h"
#include "verify/bignum.h"
#include "verify_gmp.h"

namespace {

struct fermat_factor {
  uint32_t exponent;  // E: q = k * 2^E + 1 with k odd
  int m;              // q divides F_m
  mpz_class q;
};

// The form F rows of the published factors, each checked here with GMP.
std::vector<fermat_factor> published_fermat_factors() {
  std::vector<fermat_factor> factors;
  for (const grel_test::known_factor& row : grel_test::read_known_factors()) {
    if (row.form != "F") continue;
    fermat_factor factor{row.exponent, row.m, mpz_class(row.q)};
    mpz_class k(row.k);
    EXPECT_EQ(factor.q, (k << factor.exponent) + 1) << row.q;
    EXPECT_TRUE(mpz_odd_p(k.get_mpz_t())) << row.q;
    factors.push_back(factor);
  }
  return factors;
}

// 2^(2^m) = -1 mod q: q divides F_m.
bool divides_fermat_number(const mpz_class& q, int m) {
  mpz_class exponent = mpz_class(1) << m;
  mpz_class power;
  mpz_class two = 2;
  mpz_powm(power.get_mpz_t(), two.get_mpz_t(), exponent.get_mpz_t(), q.get_mpz_t());
  return power == q - 1;
}

constexpr uint32_t UNTOUCHED = 0xA5A5A5A5u;

// A result buffer holding the factors as records of `length` words each, the
// words outside the records left as garbage.
std::vector<uint32_t> result_buffer(const std::vector<mpz_class>& factors, uint32_t length,
                                    size_t first_index) {
  std::vector<uint32_t> buffer(RESULT_WORDS, UNTOUCHED);
  buffer[0] = static_cast<uint32_t>(first_index + factors.size());
  buffer[1] = length;
  for (size_t i = 0; i < factors.size(); ++i) {
    uint32_t word[BIGNUM_ELEMENTS] = {};
    verify_test::from_mpz(factors[i], word);
    EXPECT_LE(word[0], length);
    std::copy(word + 1, word + 1 + length, buffer.begin() + 2 + (first_index + i) * length);
  }
  return buffer;
}

int fermat_index_of_record(uint32_t exponent, std::vector<uint32_t>& buffer, int index) {
  run_state state;
  run_state_init(state);
  state.is_fermat = 1;
  state.exponent = exponent;
  state.h_RES = buffer.data();
  return fermat_index(state, index);
}

uint32_t word_count(const mpz_class& value) {
  return static_cast<uint32_t>((mpz_sizeinbase(value.get_mpz_t(), 2) + 31) / 32);
}

}  // namespace

// Factors of one exponent share a buffer, as the factors of one class do; the
// records are minimal or wider with zero words on top, at the start of the
// factor area or at its end.
TEST(FermatIndex, PublishedFactorsAreNamedByTheirFermatNumber) {
  std::map<uint32_t, std::vector<fermat_factor>> by_exponent;
  for (const fermat_factor& factor : published_fermat_factors()) {
    ASSERT_TRUE(divides_fermat_number(factor.q, factor.m)) << factor.q.get_str() << " F" << factor.m;
    by_exponent[factor.exponent].push_back(factor);
  }
  bool below_e_minus_2 = false, at_e_minus_2 = false;
  for (const auto& [exponent, factors] : by_exponent) {
    std::vector<mpz_class> values;
    uint32_t length = 0;
    for (const fermat_factor& factor : factors) {
      values.push_back(factor.q);
      length = std::max(length, word_count(factor.q));
      (factor.m == static_cast<int>(exponent) - 2 ? at_e_minus_2 : below_e_minus_2) = true;
    }
    for (uint32_t record_length : {length, length + 2}) {
      size_t records_that_fit = 78 / record_length;
      for (size_t first_index : {size_t{0}, records_that_fit - values.size()}) {
        std::vector<uint32_t> buffer = result_buffer(values, record_length, first_index);
        const std::vector<uint32_t> before = buffer;
        for (size_t i = 0; i < factors.size(); ++i) {
          int index = static_cast<int>(first_index + i);
          EXPECT_EQ(fermat_index_of_record(exponent, buffer, index), factors[i].m)
              << factors[i].q.get_str() << " for E " << exponent << ", record " << index << " of "
              << record_length << " words";
        }
        EXPECT_EQ(buffer, before) << "the result buffer is only read";
      }
    }
  }
  EXPECT_TRUE(at_e_minus_2) << "the data holds no factor of F_(E-2)";
  EXPECT_TRUE(below_e_minus_2) << "the data holds no factor of a smaller Fermat number";
}

// Far below the assignment's F_(E-2) the search passes many m before it stops;
// at F_5 it stops untested.
TEST(FermatIndex, SearchRunsDownToSmallFermatNumbers) {
  struct small_case {
    const char* q;
    int m;
    uint32_t exponent;
  };
  const small_case cases[] = {
      {"274177", 6, 8},
      {"274177", 6, 40},
      {"67280421310721", 6, 33},
      {"641", 5, 60},
      {"6700417", 5, 28},
      {"641", 5, 7},
  };
  for (const small_case& c : cases) {
    mpz_class q(c.q);
    ASSERT_TRUE(divides_fermat_number(q, c.m)) << c.q;
    std::vector<uint32_t> buffer = result_buffer({q}, word_count(q), 0);
    EXPECT_EQ(fermat_index_of_record(c.exponent, buffer, 0), c.m) << c.q << " for E " << c.exponent;
  }
}

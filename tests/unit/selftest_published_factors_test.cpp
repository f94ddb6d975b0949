// The table of published factors built into grel holds the rows of the repository's
// list, and each factor is what its row says: q of the number's form with that k, of
// that bit level, dividing the Fermat number named.
#include "selftest/published_factors.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <string>

#include "support/known_factors.h"

namespace {

mpz_class candidate(const published_factor& factor) {
  const mpz_class k(std::to_string(factor.k));
  const mpz_class power = mpz_class(1) << factor.exponent;
  if (factor.is_fermat) return mpz_class(k * power + 1);
  return mpz_class(2 * k * (power - 1) + 1);
}

// 2^(2^n) mod q.
mpz_class power_of_power_of_two(unsigned n, const mpz_class& q) {
  mpz_class exponent = mpz_class(1) << n;
  mpz_class r;
  mpz_powm(r.get_mpz_t(), mpz_class(2).get_mpz_t(), exponent.get_mpz_t(), q.get_mpz_t());
  return r;
}

TEST(PublishedFactors, TheBuiltInTableHoldsTheRowsOfTheList) {
  const std::vector<grel_test::known_factor> rows = grel_test::read_known_factors();
  const std::span<const published_factor> table = published_factors();
  ASSERT_EQ(table.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].q);
    EXPECT_EQ(table[i].is_fermat, rows[i].form == "F" ? 1 : 0);
    EXPECT_EQ(table[i].exponent, rows[i].exponent);
    EXPECT_EQ(table[i].fermat_m, table[i].is_fermat ? rows[i].m : -1);
    EXPECT_EQ(std::to_string(table[i].k), rows[i].k);
    EXPECT_EQ(std::string(table[i].q), rows[i].q);
  }
}

TEST(PublishedFactors, EachIsQOfItsKAtItsBitLevelAndDividesItsNumber) {
  for (const published_factor& factor : published_factors()) {
    SCOPED_TRACE(factor.q);
    const mpz_class q(factor.q);
    EXPECT_EQ(candidate(factor), q);
    EXPECT_EQ(static_cast<int>(mpz_sizeinbase(q.get_mpz_t(), 2)) - 1, factor.bit_level);
    if (factor.is_fermat) {
      EXPECT_EQ(power_of_power_of_two(static_cast<unsigned>(factor.fermat_m), q), q - 1);
    } else {
      EXPECT_EQ(power_of_power_of_two(factor.exponent, q), 2);
    }
  }
}

}  // namespace

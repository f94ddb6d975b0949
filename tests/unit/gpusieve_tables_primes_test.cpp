// tiny_soe against an independent prime list.
#include <gmp.h>
#include <gtest/gtest.h>

#include <vector>

#include "gpusieve/tiny_soe.h"
#include "gpusieve_tables_reference_primes.h"

namespace {

using gpusieve_test::reference_primes;

TEST(GpusieveTablesReference, AgreesWithGmpAndThePublishedCountBelow2To24) {
  const std::vector<uint32_t>& primes = reference_primes();
  ASSERT_GE(primes.size(), 1100000u);
  mpz_t p;
  mpz_init_set_ui(p, 1);
  for (uint32_t i = 0; i < 100000; ++i) {
    mpz_nextprime(p, p);
    ASSERT_EQ(mpz_get_ui(p), primes[i]) << "prime number " << i + 1;
  }
  mpz_clear(p);
  // pi(2^24) = 1077871: the largest prime below 2^24 is the 1077871st.
  EXPECT_LT(primes[1077870], 1u << 24);
  EXPECT_GT(primes[1077871], 1u << 24);
}

// The counts grel asks for (54 with no rows, 310, the default 82486, the largest
// 1075766, the automatic 90678, 269878 and 1050166), counts near the sieve's square-root
// limit, and small counts whose primes all come from the first loop.
TEST(TinySoe, GivesTheFirstCountPrimesAndWritesNoFurther) {
  const std::vector<uint32_t>& expected = reference_primes();
  const uint32_t counts[] = {1,     2,     3,     5,     13,     53,     54,     55,     310,     566,    1078,
                             6454,  6710,  12342, 81206, 82486,  90678,  269878, 300598, 1050166, 1075766};
  constexpr uint32_t sentinel = 0xDEADBEEF;
  for (const uint32_t count : counts) {
    SCOPED_TRACE(count);
    std::vector<uint32_t> out(count + 16, sentinel);
    tiny_soe(count, out.data());
    for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(out[i], expected[i]) << "position " << i;
    for (uint32_t i = count; i < out.size(); ++i) ASSERT_EQ(out[i], sentinel) << "written past the end at " << i;
  }
}

TEST(TinySoe, KnownPositionsOfThePrimeList) {
  std::vector<uint32_t> out(82486);
  tiny_soe(82486, out.data());
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(out[4], 11u);
  EXPECT_EQ(out[5], 13u);
  EXPECT_EQ(out[53], 251u);
  EXPECT_EQ(out[54], 257u);
  EXPECT_EQ(out[6453], 64513u);  // last prime of group 1
  EXPECT_EQ(out[6454], 64553u);  // first of row 25
  EXPECT_EQ(out[6709], 67369u);  // last of row 25
  EXPECT_EQ(out[12341], 132199u);   // last of group 3
  EXPECT_EQ(out[81205], 1037053u);  // last of group 4
}

}  // namespace

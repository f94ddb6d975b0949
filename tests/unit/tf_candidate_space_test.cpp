#include "tf/candidate_space.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/entry_outcome.h"

namespace {

constexpr uint32_t DOUBLE_MERSENNE_EXPONENTS[] = {31, 61, 89, 107, 127};
constexpr uint32_t FIRST_FERMAT_EXPONENT = 28;
constexpr uint32_t LAST_FERMAT_EXPONENT = 223;

// Not unsigned long: that is 32 bits wide in the 32-bit build.
mpz_class to_mpz(uint64_t value) {
  // Built from two 32-bit halves, high half first, so that each one fits what mpz_class takes in
  // either build.
  mpz_class result = static_cast<uint32_t>(value >> 32);
  result <<= 32;
  result += static_cast<uint32_t>(value);
  return result;
}

mpz_class pow2(unsigned n) {
  mpz_class result = 1;
  result <<= n;
  return result;
}

mpz_class candidate(int is_fermat, uint32_t exponent, const mpz_class& k) {
  if (is_fermat) return k * pow2(exponent) + 1;
  return 2 * k * (pow2(exponent) - 1) + 1;
}

// A k can give a factor when q is free of 3, 5, 7 and 11 and k has the parity a
// factor needs: q = +-1 mod 8 for MM_p (k = 0 or 1 mod 4), k odd for the Fermat form.
bool k_can_give_factor(int is_fermat, uint32_t exponent, const mpz_class& k) {
  mpz_class q = candidate(is_fermat, exponent, k);
  if (is_fermat) {
    // An even k gives the same q as k / 2 with the exponent one higher.
    if (mpz_even_p(k.get_mpz_t())) return false;
  } else {
    // 2^p is 0 mod 8 here, so q is 1 - 2k mod 8: k = 0, 1, 2, 3 mod 4 give 1, 7, 5, 3, and the
    // first two pass.
    unsigned long q_mod_8 = mpz_fdiv_ui(q.get_mpz_t(), 8);
    if (q_mod_8 != 1 && q_mod_8 != 7) return false;
  }
  for (unsigned long r : {3ul, 5ul, 7ul, 11ul}) {
    if (mpz_divisible_ui_p(q.get_mpz_t(), r)) return false;
  }
  return true;
}

struct assignment_form {
  int is_fermat;
  uint32_t exponent;
};

std::vector<assignment_form> every_supported_form() {
  std::vector<assignment_form> forms;
  for (uint32_t p : DOUBLE_MERSENNE_EXPONENTS) forms.push_back({0, p});
  for (uint32_t e = FIRST_FERMAT_EXPONENT; e <= LAST_FERMAT_EXPONENT; ++e) forms.push_back({1, e});
  return forms;
}

int test_iterations() {
  // Unset, non-numeric, zero and negative values all end up as one iteration.
  const char* text = std::getenv("GREL_TEST_ITERATIONS");
  int n = text ? std::atoi(text) : 1;
  return n > 0 ? n : 1;
}

std::string form_name(const assignment_form& form) {
  return (form.is_fermat ? "k*2^" : "MM") + std::to_string(form.exponent);
}

}  // namespace

TEST(ClassIsTested, ExactlyNineHundredSixtyClassesForEveryFormAndStart) {
  const uint64_t starts[] = {0, 1, 2, 3, 4619, 4620, 524288, 4294967298ull, (1ull << 63) + 5,
                             UINT64_MAX - 4619, UINT64_MAX - 615, UINT64_MAX};
  for (const assignment_form& form : every_supported_form()) {
    for (uint64_t k_lo : starts) {
      int tested = 0;
      for (int c = 0; c < 4620; ++c) tested += class_is_tested(form.is_fermat, form.exponent, k_lo, c);
      EXPECT_EQ(tested, 960) << form_name(form) << " k_lo " << k_lo;
    }
  }
}

// Every k of a class shares its residue mod 4620, so the verdict for the class's
// first k must hold for k further along the class too. GMP decides each k.
TEST(ClassIsTested, AgreesWithGmpForEveryKOfTheClass) {
  unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (int iteration = 0; iteration < test_iterations(); ++iteration) {
    for (const assignment_form& form : every_supported_form()) {
      // Below 2^62, so adding a class number cannot wrap.
      uint64_t k_lo = random() >> 2;
      uint64_t far_step = random() >> 20;
      for (int c = 0; c < 4620; ++c) {
        bool tested = class_is_tested(form.is_fermat, form.exponent, k_lo, c);
        mpz_class first_k = to_mpz(k_lo) + c;
        const mpz_class ks[] = {first_k, first_k + 4620, first_k + 4620 * to_mpz(far_step)};
        for (const mpz_class& k : ks) {
          ASSERT_EQ(tested, k_can_give_factor(form.is_fermat, form.exponent, k))
              << form_name(form) << " k_lo " << k_lo << " class " << c << " k " << k.get_str();
        }
      }
    }
  }
}

// Near 2^64 the first k of a class, k_lo + c, lies past 2^64 - 1 for the last classes;
// their verdict is still that of the k they stand for, as GMP decides it.
TEST(ClassIsTested, AgreesWithGmpWhereKLoPlusTheClassPassesTwoToTheSixtyFour) {
  for (const assignment_form& form : every_supported_form()) {
    for (uint64_t k_lo : {UINT64_MAX - 4618, UINT64_MAX - 615, UINT64_MAX}) {
      for (int c = 0; c < 4620; ++c) {
        const mpz_class k = to_mpz(k_lo) + c;
        ASSERT_EQ(class_is_tested(form.is_fermat, form.exponent, k_lo, c),
                  k_can_give_factor(form.is_fermat, form.exponent, k))
            << form_name(form) << " k_lo " << k_lo << " class " << c;
      }
    }
  }
}

// A class holds k_lo + c, k_lo + c + 4620, ... up to k_hi; its range is empty (lo above
// hi) when that first k lies past k_hi, also where it would pass 2^64 - 1.
TEST(ClassKRange, FromTheClassesFirstKToTheStagesLastWithoutWrapping) {
  struct class_case {
    const char* what;
    k_range stage;
    int class_index;
    bool empty;
    uint64_t lo;
  };
  const uint64_t top = UINT64_MAX;
  const class_case cases[] = {
      {"class 0", {1000, 900000}, 0, false, 1000},
      {"the last class", {1000, 900000}, 4619, false, 5619},
      {"a first k at k_hi", {1000, 5000}, 4000, false, 5000},
      {"a first k past k_hi", {1000, 5000}, 4001, true, 0},
      {"the top of the space", {top - 615, top}, 615, false, top},
      {"one past the top of the space", {top - 615, top}, 616, true, 0},
      {"k_lo at the top", {top, top}, 4619, true, 0},
      {"k_max below k_min", {1500000000000000, 1200000000000000}, 0, true, 0},
  };
  for (const class_case& c : cases) {
    const k_range range = class_k_range(c.stage, c.class_index);
    if (c.empty) {
      EXPECT_GT(range.lo, range.hi) << c.what;
      continue;
    }
    EXPECT_EQ(range.lo, c.lo) << c.what;
    EXPECT_EQ(range.hi, c.stage.hi) << c.what;
  }
}

TEST(KBounds, EdgeValues) {
  struct bounds_case {
    int is_fermat;
    uint32_t exponent;
    int bits;
    uint64_t k_min;
    uint64_t k_max;
  };
  // MM31 at 64 bits: 2^64 / (2 * (2^31 - 1)) is 2^32 + 2 and a fraction, so k_min is 4294967298
  // and k_max one less. For E = 30 at 94 bits k_min would be 2^64 and is clamped, which makes both
  // bounds UINT64_MAX. For E = 223 at 223 bits even k = 1 reaches the level, so k_max is 0.
  const bounds_case cases[] = {
      {0, 31, 64, 4294967298ull, 4294967297ull},
      {0, 61, 122, 1152921504606846976ull, 1152921504606846975ull},
      {0, 61, 123, 2305843009213693953ull, 2305843009213693952ull},
      {1, 30, 93, 9223372036854775808ull, 9223372036854775807ull},
      {1, 30, 94, UINT64_MAX, UINT64_MAX},
      {1, 223, 223, 1, 0},
  };
  for (const bounds_case& c : cases) {
    SCOPED_TRACE(form_name({c.is_fermat, c.exponent}) + " bit level " + std::to_string(c.bits));
    EXPECT_EQ(calculate_k_min(c.is_fermat, c.exponent, c.bits), c.k_min);
    EXPECT_EQ(calculate_k_max(c.is_fermat, c.exponent, c.bits), c.k_max);
  }
}

// For MM_p the lowest k of bit level b is floor(2^b / (2 * M_p)): the leading
// terms of the quotient are all of it, since the rest stays below 1.
TEST(KBounds, DoubleMersenneBoundsAreTheQuotientByTwiceMp) {
  for (uint32_t p : DOUBLE_MERSENNE_EXPONENTS) {
    for (int b = static_cast<int>(p) + 20; b <= static_cast<int>(p) + 64; ++b) {
      mpz_class quotient = pow2(b) / (2 * (pow2(p) - 1));
      EXPECT_EQ(to_mpz(calculate_k_min(0, p, b)), quotient) << "MM" << p << " bit level " << b;
      EXPECT_EQ(to_mpz(calculate_k_max(0, p, b)), quotient - 1) << "MM" << p << " bit level " << b;
    }
  }
}

// k_min is the lowest k with q >= 2^b (clamped to 64 bits), k_max the highest
// with q < 2^b.
TEST(KBounds, FermatBoundsEncloseTheBitLevel) {
  const mpz_class all_ones = to_mpz(UINT64_MAX);
  for (uint32_t e = FIRST_FERMAT_EXPONENT; e <= LAST_FERMAT_EXPONENT; ++e) {
    for (int d = 0; d <= 64; ++d) {
      int b = static_cast<int>(e) + d;
      // k * 2^e + 1 >= 2^b means k >= (2^b - 1) / 2^e, rounded up here by adding 2^e - 1. With b =
      // e this gives lowest 1 and highest 0, an empty range below the level.
      mpz_class lowest = (pow2(b) - 1 + pow2(e) - 1) / pow2(e);
      mpz_class highest = (pow2(b) - 2) / pow2(e);
      if (lowest > all_ones) lowest = all_ones;
      EXPECT_EQ(to_mpz(calculate_k_min(1, e, b)), lowest) << "k*2^" << e << "+1 bit level " << b;
      EXPECT_EQ(to_mpz(calculate_k_max(1, e, b)), highest) << "k*2^" << e << "+1 bit level " << b;
    }
  }
}

TEST(EffectiveKRange, BitBoundsNarrowedByExplicitBounds) {
  struct range_case {
    const char* what;
    int is_fermat;
    uint32_t exponent;
    int bit_lo;
    int bit_hi;
    uint64_t k_min;
    uint64_t k_max;
    uint64_t lo;
    uint64_t hi;
  };
  const uint64_t top_bit = 1ull << 63;
  // A k bound of 0 means none, and the top is the last k below 2^bit_hi: MM61 from 81 to 82 runs
  // from 2^19 to 2^20 - 1. The rows above 2^63 would come out differently if the bounds were
  // compared as signed numbers.
  const range_case cases[] = {
      {"bit levels only", 0, 61, 81, 82, 0, 0, 524288, 1048575},
      {"both k bounds inside", 0, 61, 81, 83, 1000000, 2000000, 1000000, 2000000},
      {"k bounds outside the bit levels", 0, 61, 81, 83, 1000, 3000000, 524288, 2097151},
      {"k_max equal to the bit bound", 0, 61, 81, 83, 0, 2097151, 524288, 2097151},
      {"k bounds above 2^63 compare unsigned", 1, 30, 93, 94, top_bit + 7, UINT64_MAX - 1, top_bit + 7,
       UINT64_MAX - 1},
      {"k_max 0 keeps the clamped top", 1, 30, 93, 94, 0, 0, top_bit, UINT64_MAX},
      {"k_max above 2^63 is no narrowing", 1, 30, 92, 93, 0, top_bit + 1, top_bit / 2, top_bit - 1},
      {"MM31 at 64 bits", 0, 31, 64, 65, 0, 0, 4294967298ull, 8589934595ull},
  };
  for (const range_case& c : cases) {
    k_range range = effective_k_range(c.is_fermat, c.exponent, c.bit_lo, c.bit_hi, c.k_min, c.k_max);
    EXPECT_EQ(range.lo, c.lo) << c.what;
    EXPECT_EQ(range.hi, c.hi) << c.what;
  }
}

TEST(KBounds, UnsupportedDoubleMersenneExponentEndsTheProgram) {
  for (uint32_t exponent : {0u, 1u, 30u, 32u, 100u, 128u, UINT32_MAX}) {
    SCOPED_TRACE("MM" + std::to_string(exponent));
    const auto k_min = grel_test::run_as_entry([exponent] { calculate_k_min(0, exponent, 150); });
    EXPECT_EQ(k_min.exit_code, 1);
    EXPECT_EQ(k_min.out, "Bad calculate_k_min call\n");
    const auto k_max = grel_test::run_as_entry([exponent] { calculate_k_max(0, exponent, 150); });
    EXPECT_EQ(k_max.exit_code, 1);
    EXPECT_EQ(k_max.out, "Bad calculate_k_max call\n");
  }
}

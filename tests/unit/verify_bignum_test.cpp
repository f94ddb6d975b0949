/*
 * Checks multi-word unsigned integer arithmetic against GMP. A number is an array whose word 0
 * holds its length and whose words from 1 up hold the value, lowest word first. The randomised
 * tests draw operands from one seeded generator, take their GMP values before the call under test,
 * since that call may overwrite its input, and compare the results afterwards. Fixed tables add
 * the borrow, carry and rounding edges that random words seldom hit. Mul, sub and mod also run
 * with the destination on top of an operand.
 */
#include "verify/bignum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "verify_gmp.h"

using verify_test::from_mpz;
using verify_test::test_iterations;
using verify_test::to_mpz;

namespace {

constexpr int RANDOM_CASES = 20000;
// Two operands of 18 words give a product of at most 36 words, so every product still fits the
// array, even when it is written over an operand.
constexpr uint32_t MAX_OPERAND_WORDS = 18;

using bignum_array = uint32_t[BIGNUM_ELEMENTS];

// Random operands skewed toward the edges of multi-word arithmetic.
class operand_source {
 public:
  explicit operand_source(unsigned seed) : random_(seed) {}

  // The range is 0 to n - 1, and n must not be 0 because it is the divisor.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

  // Five draws in eight give an edge pattern: 0, 1, all ones, a single bit or a run of low ones.
  // Uniform words alone would almost never make a carry run through several words.
  uint32_t word() {
    switch (below(8)) {
      case 0: return 0;
      case 1: return 1;
      case 2: return 0xFFFFFFFFu;
      case 3: return uint32_t{1} << below(32);
      case 4: return (uint32_t{1} << below(32)) - 1;
      default: return static_cast<uint32_t>(random_());
    }
  }

  // A value of min_words..max_words words (the top word may come out 0, so the
  // value may be shorter), sometimes with zero words on top of its length.
  void fill(uint32_t* a, uint32_t min_words, uint32_t max_words) {
    // The + 1 makes max_words reachable: for 0 to 18 words the draw is below(19). With equal
    // bounds it is below(1), which is 0, so n is exactly min_words.
    uint32_t n = min_words + below(max_words - min_words + 1);
    // The whole array is cleared, so words above n are true zeros and the length can later be
    // raised over them without changing the value.
    std::memset(a, 0, BIGNUM_ELEMENTS * sizeof(uint32_t));
    switch (below(6)) {
      case 0:  // all-ones words
        for (uint32_t i = 1; i <= n; ++i) a[i] = 0xFFFFFFFFu;
        break;
      case 1:  // a power of two
        if (n > 0) a[n] = uint32_t{1} << below(32);
        break;
      case 2:  // just below a power of two
        for (uint32_t i = 1; i < n; ++i) a[i] = 0xFFFFFFFFu;
        if (n > 0) a[n] = (uint32_t{1} << below(32)) - 1;
        break;
      case 3:  // top words close to all ones, where double estimates round up
        for (uint32_t i = 1; i <= n; ++i) a[i] = word();
        if (n > 0) a[n] = 0xFFFFFFFFu;
        if (n > 1) a[n - 1] = 0xFFFFFFFFu - below(4096);
        break;
      default:
        for (uint32_t i = 1; i <= n; ++i) a[i] = word();
        break;
    }
    a[0] = n;
    // In a quarter of the draws the length grows by one or two zero words, giving an operand that
    // is not normalised. The bound keeps the last word in the array: with 64 elements, n = 61 may
    // grow to 63, while 62 and 63 stay as they are.
    if (below(4) == 0 && n + 2 < BIGNUM_ELEMENTS) a[0] += 1 + below(2);
  }

  // A value that is not 0.
  void fill_nonzero(uint32_t* a, uint32_t min_words, uint32_t max_words) {
    // Draws again until the value is not 0, which is possible even for n > 0 when all words come
    // out 0. max_words must be at least 1, or the loop would not end.
    do fill(a, min_words, max_words);
    while (to_mpz(a) == 0);
  }

 private:
  std::mt19937_64 random_;
};

// Each run tests new operands. The seed is printed on failure through trace(), and as the
// generator is not reseeded between iterations, a replay has to start with that seed at iteration
// 0.
unsigned fresh_seed() { return std::random_device{}(); }

std::string trace(unsigned seed, int iteration) {
  return "seed " + std::to_string(seed) + " iteration " + std::to_string(iteration);
}

// The length a normalised number must have. mpz_sizeinbase returns 1 for 0, so 0 needs its own
// case. Otherwise the bits are rounded up to words: 2^32 has 33 bits, and (33 + 31) / 32 = 2.
uint32_t word_count(const mpz_class& value) {
  return value == 0 ? 0 : static_cast<uint32_t>((mpz_sizeinbase(value.get_mpz_t(), 2) + 31) / 32);
}

std::string decimal(uint32_t* a) {
  char text[BIGNUM_DECIMAL_CHARS];
  bignum_to_decimal(a, text);
  return text;
}

}  // namespace

TEST(Bignum, NormalizeAndCopyKeepTheValueAndDropZeroTopWords) {
  unsigned seed = fresh_seed();
  operand_source source(seed);
  for (int iteration = 0; iteration < RANDOM_CASES * test_iterations(); ++iteration) {
    SCOPED_TRACE(trace(seed, iteration));
    bignum_array a, b, dst;
    source.fill(a, 0, MAX_OPERAND_WORDS);
    // b keeps the form with possible zero words on top, so bignum_copy below gets a source that
    // still has to be normalised.
    std::memcpy(b, a, sizeof a);
    mpz_class value = to_mpz(a);
    bignum_normalize(a);
    ASSERT_EQ(a[0], word_count(value));
    ASSERT_EQ(to_mpz(a), value);
    // The garbage makes a word or length that the copy fails to write show up in the comparison.
    std::memset(dst, 0xA5, sizeof dst);
    bignum_copy(b, dst);
    ASSERT_EQ(b[0], word_count(value)) << "the source is normalised in place";
    ASSERT_EQ(dst[0], word_count(value));
    ASSERT_EQ(to_mpz(dst), value);
  }
}

TEST(Bignum, CompareAndEqualAgreeWithGmp) {
  unsigned seed = fresh_seed();
  operand_source source(seed);
  for (int iteration = 0; iteration < RANDOM_CASES * test_iterations(); ++iteration) {
    SCOPED_TRACE(trace(seed, iteration));
    bignum_array a, b;
    source.fill(a, 0, MAX_OPERAND_WORDS);
    // Two independent random operands are hardly ever equal or close, so three of the four cases
    // derive b from a.
    switch (source.below(4)) {
      case 0:  // the same value, perhaps with other zero words on top
        std::memcpy(b, a, sizeof a);
        // fill() cleared the words above a's length, so raising the length by up to two adds only
        // zeros. The value is unchanged and both functions have to look past the differing
        // lengths.
        b[0] = to_mpz(a) == 0 ? source.below(3) : word_count(to_mpz(a)) + source.below(3);
        break;
      case 1:  // a neighbour
        // One more or one less can change the word count, as from 2^64 - 1 to 2^64. The format has
        // no sign, so 0 only gets the neighbour above it.
        from_mpz(source.below(2) || to_mpz(a) == 0 ? mpz_class(to_mpz(a) + 1) : mpz_class(to_mpz(a) - 1), b);
        break;
      case 2:  // differing in one low word only
        std::memcpy(b, a, sizeof a);
        if (b[0] > 1) b[1] ^= 1u << source.below(32);
        break;
      default:
        source.fill(b, 0, MAX_OPERAND_WORDS);
        break;
    }
    mpz_class x = to_mpz(a), y = to_mpz(b);
    // bignum_compare answers "greater or equal" and not a three-way order, so both directions are
    // checked; for equal values both must be true.
    ASSERT_EQ(bignum_compare(a, b), x >= y) << x.get_str() << " >= " << y.get_str();
    ASSERT_EQ(bignum_compare(b, a), y >= x) << y.get_str() << " >= " << x.get_str();
    ASSERT_EQ(bignum_equal(a, b), x == y) << x.get_str() << " == " << y.get_str();
    ASSERT_TRUE(bignum_compare(a, a));
    ASSERT_TRUE(bignum_equal(a, a));
  }
}

// Operands held in arrays of their own length: equal must read no word beyond the
// shorter one (AddressSanitizer sees such a read).
TEST(Bignum, EqualReadsNoWordBeyondTheShorterOperand) {
  std::vector<uint32_t> longer{2, 5, 7};
  // The low words match, so only the second word of the longer operand tells the two apart. This
  // vector has two elements, and reading its word 2 would leave the allocation.
  std::vector<uint32_t> shorter{1, 5};
  std::vector<uint32_t> zero{0};
  EXPECT_FALSE(bignum_equal(longer.data(), shorter.data()));
  EXPECT_FALSE(bignum_equal(shorter.data(), longer.data()));
  EXPECT_FALSE(bignum_equal(longer.data(), zero.data()));
  EXPECT_TRUE(bignum_equal(zero.data(), zero.data()));
}

TEST(Bignum, ModU32AgreesWithGmp) {
  unsigned seed = fresh_seed();
  operand_source source(seed);
  const uint32_t fixed_divisors[] = {1, 2, 3, 10, 251, 65536, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
  for (int iteration = 0; iteration < RANDOM_CASES * test_iterations(); ++iteration) {
    SCOPED_TRACE(trace(seed, iteration));
    bignum_array a;
    source.fill(a, 0, MAX_OPERAND_WORDS);
    mpz_class value = to_mpz(a);
    for (uint32_t d : fixed_divisors) {
      ASSERT_EQ(bignum_mod_u32(a, d), mpz_fdiv_ui(value.get_mpz_t(), d)) << value.get_str() << " mod " << d;
    }
    uint32_t d = source.word();
    // A divisor of 0 has no remainder, and GMP raises a division by zero for it.
    if (d == 0) d = 7;
    ASSERT_EQ(bignum_mod_u32(a, d), mpz_fdiv_ui(value.get_mpz_t(), d)) << value.get_str() << " mod " << d;
  }
  bignum_array zero = {0};
  EXPECT_EQ(bignum_mod_u32(zero, 13), 0u);
}

namespace {

enum class aliasing { none, dst_is_a, dst_is_b, all_three };

const aliasing EVERY_ALIASING[] = {aliasing::none, aliasing::dst_is_a, aliasing::dst_is_b, aliasing::all_three};

const char* aliasing_name(aliasing how) {
  switch (how) {
    case aliasing::none: return "separate dst";
    case aliasing::dst_is_a: return "dst = a";
    case aliasing::dst_is_b: return "dst = b";
    default: return "dst = a = b";
  }
}

// Runs op(a, b, dst) with dst aliased as asked and returns the result's value.
// For all_three both operands are a.
template <typename Operation>
mpz_class run_aliased(Operation op, aliasing how, const uint32_t* a_in, const uint32_t* b_in,
                      uint32_t* result_length) {
  // The operation works on copies because it may overwrite them. The caller's operands stay intact
  // and serve every aliasing in turn.
  bignum_array a, b, dst;
  std::memcpy(a, a_in, sizeof a);
  std::memcpy(b, b_in, sizeof b);
  std::memset(dst, 0xA5, sizeof dst);
  // Follows the destination, so that the length and value are read from the array the operation
  // wrote.
  uint32_t* out = dst;
  switch (how) {
    case aliasing::none: op(a, b, dst); break;
    case aliasing::dst_is_a: op(a, b, a); out = a; break;
    case aliasing::dst_is_b: op(a, b, b); out = b; break;
    case aliasing::all_three: op(a, a, a); out = a; break;
  }
  *result_length = out[0];
  return to_mpz(out);
}

}  // namespace

TEST(Bignum, MulAgreesWithGmpWhereverTheProductGoes) {
  unsigned seed = fresh_seed();
  operand_source source(seed);
  for (int iteration = 0; iteration < RANDOM_CASES * test_iterations(); ++iteration) {
    SCOPED_TRACE(trace(seed, iteration));
    bignum_array a, b;
    source.fill(a, 0, MAX_OPERAND_WORDS);
    source.fill(b, 0, MAX_OPERAND_WORDS);
    mpz_class x = to_mpz(a), y = to_mpz(b);
    for (aliasing how : EVERY_ALIASING) {
      SCOPED_TRACE(aliasing_name(how));
      mpz_class second = how == aliasing::all_three ? x : y;
      uint32_t length;
      mpz_class product = run_aliased(bignum_mul, how, a, b, &length);
      ASSERT_EQ(product, x * second) << x.get_str() << " * " << second.get_str();
      // The length is the sum of the normalised operand lengths and is not trimmed: 2 * 3 has
      // length 2 although 6 fits one word, and 0 times a three-word number has length 3 with zero
      // words.
      ASSERT_EQ(length, word_count(x) + word_count(second));
    }
  }
}

TEST(Bignum, MulOfNineWordsBySelfHasEighteenWords) {
  // The value is 2^256 + 2^32 - 1, as word 9 has the weight 2^(32 * 8). Its square is a little
  // above 2^512 and needs 17 words, yet the length is 9 + 9 = 18.
  bignum_array a = {9, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0, 1};
  mpz_class x = to_mpz(a);
  bignum_mul(a, a, a);
  EXPECT_EQ(a[0], 18u);
  EXPECT_EQ(a[18], 0u) << "the square stays below 2^544: the top word is 0";
  EXPECT_EQ(to_mpz(a), x * x);
}

TEST(Bignum, SubAgreesWithGmpWhereverTheDifferenceGoes) {
  unsigned seed = fresh_seed();
  operand_source source(seed);
  for (int iteration = 0; iteration < RANDOM_CASES * test_iterations(); ++iteration) {
    SCOPED_TRACE(trace(seed, iteration));
    bignum_array a, b;
    source.fill(a, 0, MAX_OPERAND_WORDS);
    source.fill(b, 0, MAX_OPERAND_WORDS);
    // Equal operands make every word of the difference 0, which independent draws would hardly
    // produce.
    if (source.below(5) == 0) std::memcpy(b, a, sizeof a);
    // The format holds no negative value, so the larger operand has to come first.
    if (to_mpz(a) < to_mpz(b)) std::swap(a, b);
    mpz_class x = to_mpz(a), y = to_mpz(b);
    for (aliasing how : EVERY_ALIASING) {
      SCOPED_TRACE(aliasing_name(how));
      mpz_class second = how == aliasing::all_three ? x : y;
      uint32_t length;
      mpz_class difference = run_aliased(bignum_sub, how, a, b, &length);
      ASSERT_EQ(difference, x - second) << x.get_str() << " - " << second.get_str();
      // Zero words on top of a are dropped from the length, but those that the subtraction creates
      // are kept: 2^32 - 1 has length 2 with a top word of 0.
      ASSERT_EQ(length, word_count(x)) << "the length is a's, not normalised";
    }
  }
}

TEST(Bignum, SubOfEqualValuesLeavesZeroWordsOfTheLength) {
  bignum_array a = {3, 7, 0, 9};
  // The same value as a with one more zero word on top. The result takes its length from a, the
  // first operand.
  bignum_array b = {4, 7, 0, 9, 0};
  bignum_array dst;
  bignum_sub(a, b, dst);
  EXPECT_EQ(dst[0], 3u);
  EXPECT_EQ(dst[1], 0u);
  EXPECT_EQ(dst[2], 0u);
  EXPECT_EQ(dst[3], 0u);
}

TEST(Bignum, DecrementTop) {
  struct decrement_case {
    const char* what;
    bignum_array before;
    bignum_array after;
  };
  // One unit of the top non-zero word is taken off. A top 1 over a zero word is dropped instead
  // and the unit comes from the word below: 2^64 + 8 becomes 2^64 - 2^32 + 8, which is the words 8
  // and 0xFFFFFFFF.
  const decrement_case cases[] = {
      {"1 * 2^64 becomes (2^32 - 1) * 2^32", {3, 0, 0, 1}, {2, 0, 0xFFFFFFFFu}},
      {"a top word above 1 is lowered", {2, 5, 7}, {2, 5, 6}},
      {"the words below a dropped 1 keep their low part", {3, 8, 0, 1}, {2, 8, 0xFFFFFFFFu}},
      {"a zero word on top is not the top word", {3, 0, 2, 0}, {2, 0, 1}},
      {"all ones on top", {2, 0, 0xFFFFFFFFu}, {2, 0, 0xFFFFFFFEu}},
      {"a single word of 1 becomes 0", {1, 1}, {0}},
  };
  for (const decrement_case& c : cases) {
    bignum_array t;
    std::memcpy(t, c.before, sizeof t);
    bignum_decrement_top(t);
    // The loop below is bounded by t[0], so a wrong length has to stop the test first.
    ASSERT_EQ(t[0], c.after[0]) << c.what;
    for (uint32_t i = 1; i <= t[0]; ++i) EXPECT_EQ(t[i], c.after[i]) << c.what << ", word " << i;
  }
}

namespace {

// A divisor of min_words..max_words words, not 0, from the shapes where the
// quotient estimate is weakest as often as from plain random words.
void fill_divisor(operand_source& source, uint32_t* b, uint32_t min_words, uint32_t max_words) {
  source.fill_nonzero(b, min_words, max_words);
  if (source.below(4) == 0) {  // top word 1 or all ones over arbitrary lower words
    // After this b[0] is the index of the highest non-zero word. It is at least 1 because the
    // value is not 0, so the next line changes a value word and not the length.
    bignum_normalize(b);
    b[b[0]] = source.below(2) ? 1 : 0xFFFFFFFFu;
  }
}

}  // namespace

TEST(Bignum, ModAgreesWithGmpWhereverTheRemainderGoes) {
  unsigned seed = fresh_seed();
  operand_source source(seed);
  for (int iteration = 0; iteration < RANDOM_CASES * test_iterations(); ++iteration) {
    SCOPED_TRACE(trace(seed, iteration));
    bignum_array a, b;
    source.fill(a, 0, MAX_OPERAND_WORDS);
    switch (source.below(5)) {
      case 0: fill_divisor(source, b, 1, 1); break;
      // Equal operands have quotient 1 and remainder 0. When a is 0 the divisor becomes 1, since
      // it must not be 0.
      case 1: from_mpz(to_mpz(a) == 0 ? mpz_class(1) : to_mpz(a), b); break;
      case 2: fill_divisor(source, b, 1, 9); break;
      default: fill_divisor(source, b, 1, MAX_OPERAND_WORDS); break;
    }
    mpz_class x = to_mpz(a), y = to_mpz(b);
    // all_three is left out because it would compute a mod a, for which x % y is not the expected
    // value. ModEdgeCases covers that form.
    for (aliasing how : {aliasing::none, aliasing::dst_is_a, aliasing::dst_is_b}) {
      SCOPED_TRACE(aliasing_name(how));
      uint32_t length;
      mpz_class remainder = run_aliased(bignum_mod, how, a, b, &length);
      ASSERT_EQ(remainder, x % y) << x.get_str() << " mod " << y.get_str();
    }
  }
}

TEST(Bignum, ModEdgeCases) {
  struct mod_case {
    const char* what;
    bignum_array a;
    bignum_array b;
  };
  // Some remainders by hand: 5 * 2^32 mod 3 is 2, as 2^32 mod 3 is 1; 2^128 - 1 is a multiple of
  // 2^32 - 1 and leaves 0; modulo 2^32 only the low word remains. Two top words of all ones are
  // 2^64 - 1, which becomes 2^64 as a double.
  const mod_case cases[] = {
      {"a = b", {3, 1, 2, 3}, {3, 1, 2, 3}},
      {"a < b", {2, 5, 6}, {3, 0, 0, 1}},
      {"a = 0", {0}, {2, 9, 9}},
      {"b = 1", {4, 1, 2, 3, 4}, {1, 1}},
      {"one-word b below a's top word", {2, 0, 5}, {1, 3}},
      {"one-word b of all ones", {4, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {1, 0xFFFFFFFFu}},
      {"one-word b over all-ones top", {3, 0, 0, 0xFFFFFFFFu}, {1, 2}},
      {"b = 2^32 exactly", {3, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, {2, 0, 1}},
      {"top words round up as doubles", {4, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, {3, 0xFFFFFFFFu, 0, 1}},
      {"a one below b times a word", {3, 0xFFFFFFFFu, 0xFFFFFFFEu, 6}, {2, 0, 7}},
  };
  for (const mod_case& c : cases) {
    bignum_array a, b, dst;
    std::memcpy(a, c.a, sizeof a);
    std::memcpy(b, c.b, sizeof b);
    mpz_class x = to_mpz(a), y = to_mpz(b);
    bignum_mod(a, b, dst);
    EXPECT_EQ(to_mpz(dst), x % y) << c.what;
  }
  bignum_array same = {2, 4, 4};
  bignum_mod(same, same, same);
  EXPECT_EQ(to_mpz(same), 0) << "a = b = dst";
}

// 63 words are the most an operand may have; the products inside the division
// then reach 64 words.
TEST(Bignum, ModOfTheLargestOperands) {
  unsigned seed = fresh_seed();
  operand_source source(seed);
  for (int iteration = 0; iteration < 1000 * test_iterations(); ++iteration) {
    SCOPED_TRACE(trace(seed, iteration));
    bignum_array a, b;
    source.fill(a, BIGNUM_ELEMENTS - 1, BIGNUM_ELEMENTS - 1);
    a[0] = BIGNUM_ELEMENTS - 1;
    // A non-zero top word makes the dividend really 63 words long, since fill() may leave it 0.
    a[BIGNUM_ELEMENTS - 1] = 0xFFFFFFFFu;
    fill_divisor(source, b, 1, BIGNUM_ELEMENTS - 1);
    mpz_class x = to_mpz(a), y = to_mpz(b);
    bignum_mod(a, b, a);
    ASSERT_EQ(to_mpz(a), x % y) << x.get_str() << " mod " << y.get_str();
  }
}

TEST(Bignum, ToDecimalAgreesWithGmp) {
  unsigned seed = fresh_seed();
  operand_source source(seed);
  for (int iteration = 0; iteration < RANDOM_CASES * test_iterations(); ++iteration) {
    SCOPED_TRACE(trace(seed, iteration));
    bignum_array a;
    // Up to 24 words, so that lengths on both sides of the 16-word limit occur.
    source.fill(a, 0, 24);
    uint32_t low[BIGNUM_ELEMENTS];
    std::memcpy(low, a, sizeof low);
    // Cutting the length is enough, because to_mpz reads no more words than word 0 says.
    if (low[0] > 16) low[0] = 16;
    ASSERT_EQ(decimal(a), to_mpz(low).get_str()) << "words above the 16th are ignored";
  }
}

TEST(Bignum, ToDecimalEdgeValues) {
  bignum_array zero = {0};
  EXPECT_EQ(decimal(zero), "0");
  bignum_array zero_words = {3, 0, 0, 0};
  EXPECT_EQ(decimal(zero_words), "0");
  bignum_array two_pow_32 = {2, 0, 1};
  EXPECT_EQ(decimal(two_pow_32), "4294967296");
  bignum_array all_ones = {16};
  for (int i = 1; i <= 16; ++i) all_ones[i] = 0xFFFFFFFFu;
  mpz_class two_pow_512_minus_1 = (mpz_class(1) << 512) - 1;
  EXPECT_EQ(decimal(all_ones), two_pow_512_minus_1.get_str());
  // 512 * log10(2) is about 154.1, so the largest 16-word value has 155 digits.
  EXPECT_EQ(decimal(all_ones).size(), 155u);
}

#include "tools/split.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/test_names.h"
#include "unit/verify_gmp.h"

namespace {

mpz_class to_mpz(uint64_t value) {
  mpz_class result = static_cast<uint32_t>(value >> 32);
  result <<= 32;
  return result + static_cast<uint32_t>(value);
}

mpz_class pow2(unsigned n) {
  mpz_class result = 1;
  result <<= n;
  return result;
}

// The lowest k whose candidate reaches bit level b, from the forms themselves: 2^(b-e) for
// k*2^e+1 (2^64 clamped to 2^64 - 1), and the whole part of 2^(b-1) / M_p for 2k*M_p+1.
mpz_class oracle_k_min(bool fermat, unsigned exponent, unsigned b) {
  if (fermat) return b - exponent == 64 ? pow2(64) - 1 : pow2(b - exponent);
  mpz_class quotient = pow2(b - 1) / (pow2(exponent) - 1);
  return quotient;
}

mpz_class oracle_k_max(bool fermat, unsigned exponent, unsigned b) {
  if (fermat && b - exponent == 64) return pow2(64) - 1;
  return oracle_k_min(fermat, exponent, b) - 1;
}

struct bounds {
  mpz_class lo;
  mpz_class hi;
};

// The k range of bit levels bit_min to bit_max narrowed by k bounds (0: none).
bounds oracle_range(bool fermat, unsigned exponent, unsigned bit_min, unsigned bit_max, uint64_t k_min,
                    uint64_t k_max) {
  bounds r{oracle_k_min(fermat, exponent, bit_min), oracle_k_max(fermat, exponent, bit_max)};
  if (to_mpz(k_min) > r.lo) r.lo = to_mpz(k_min);
  if (k_max != 0 && to_mpz(k_max) < r.hi) r.hi = to_mpz(k_max);
  return r;
}

struct split_case {
  const char* line;
  uint64_t pieces;
  bool fermat;
  unsigned exponent;
  unsigned bit_min;  // the line's bit levels and k bounds, as its fields say them
  unsigned bit_max;
  uint64_t k_min;
  uint64_t k_max;
  uint64_t most_shared;  // k two neighbours may share
  uint64_t size_slack;   // how far a piece may lie from the even size
};

void PrintTo(const split_case& c, std::ostream* out) { *out << c.pieces << " pieces of " << c.line; }

// The pieces of c tile its range, as computed from the forms, with no gap, sharing at most
// c.most_shared k between neighbours, each within c.size_slack of the even size.
void expect_tiles(const split_case& c) {
  work_line whole;
  ASSERT_EQ(read_work_line(c.line, whole), LINE_OK);
  const bounds expected = oracle_range(c.fermat, c.exponent, c.bit_min, c.bit_max, c.k_min, c.k_max);
  ASSERT_EQ(to_mpz(whole.range.lo), expected.lo);
  ASSERT_EQ(to_mpz(whole.range.hi), expected.hi);

  const split_result result = split_assignment(whole, c.pieces);
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.pieces.size(), c.pieces);
  const mpz_class even = (expected.hi - expected.lo + 1) / to_mpz(c.pieces);
  std::vector<bounds> stages;
  for (const piece& p : result.pieces) {
    SCOPED_TRACE(p.line);
    work_line read;
    ASSERT_EQ(read_work_line(p.line, read), LINE_OK);
    const Assignment& a = read.assignment;
    const bounds own = oracle_range(c.fermat, c.exponent, static_cast<unsigned>(a.bit_min),
                                    static_cast<unsigned>(a.bit_max), a.k_min, a.k_max);
    EXPECT_EQ(to_mpz(p.range.lo), own.lo);
    EXPECT_EQ(to_mpz(p.range.hi), own.hi);
    const mpz_class size = own.hi - own.lo + 1;
    EXPECT_LE(abs(size - even), to_mpz(c.size_slack + 1));
    for (int level = a.bit_min; level < a.bit_max; ++level) {
      const unsigned b = static_cast<unsigned>(level);
      bounds s = oracle_range(c.fermat, c.exponent, b, b + 1, a.k_min, a.k_max);
      if (s.lo <= s.hi) stages.push_back(s);
    }
  }
  // The stages grel runs for all the pieces, in order, cover every k once, but for the k
  // neighbours share.
  std::sort(stages.begin(), stages.end(), [](const bounds& x, const bounds& y) { return x.lo < y.lo; });
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.front().lo, expected.lo);
  EXPECT_EQ(stages.back().hi, expected.hi);
  for (size_t i = 1; i < stages.size(); ++i) {
    const mpz_class shared = stages[i - 1].hi + 1 - stages[i].lo;
    EXPECT_GE(shared, 0) << "gap before k " << stages[i].lo;
    EXPECT_LE(shared, to_mpz(c.most_shared)) << "overlap at k " << stages[i].lo;
  }
}

class SplitTiles : public testing::TestWithParam<split_case> {};

TEST_P(SplitTiles, PiecesTileTheEffectiveRangeAsGrelReadsThem) { expect_tiles(GetParam()); }

constexpr uint64_t E18 = 1000000000000000000ULL;

INSTANTIATE_TEST_SUITE_P(
    Forms, SplitTiles,
    testing::Values(
        split_case{"MMFactor=31,20000000,40000000", 3, false, 31, 56, 58, 20000000, 40000000, 0, 1},
        split_case{"MMFactor=31,56,60", 5, false, 31, 56, 60, 0, 0, 0, 1},
        split_case{"MMFactor=61,81,84", 7, false, 61, 81, 84, 0, 0, 0, 1},
        split_case{"MMFactor=127,150,152", 4, false, 127, 150, 152, 0, 0, 0, 1},
        split_case{"FermatFactor=36,25709319000,25709320000", 3, true, 36, 70, 71, 25709319000, 25709320000, 0, 1},
        split_case{"FermatFactor=100,130,140", 6, true, 100, 130, 140, 0, 0, 0, 1},
        // Up to k = 2^64 - 1; bounds in the e notation are multiples of 1000 from 10^15 on.
        split_case{"FermatFactor=30,90,94", 3, true, 30, 90, 94, 0, 0, 1, 1000},
        split_case{"MMFactor=31,1e18,1.000000000000003e18", 3, false, 31, 91, 92, E18, E18 + 3000, 1, 1000},
        // Pieces of one k.
        split_case{"MMFactor=31,1000000,1000004", 5, false, 31, 51, 52, 1000000, 1000004, 0, 0},
        // 2^32 and 2^32 + 1 cannot start a line (k = 2^32 + 1 reads as bit level 64, whose
        // range starts at 2^32 + 2): the cut moves below them.
        split_case{"MMFactor=31,4294967286,4294967306", 2, false, 31, 63, 65, 4294967286, 4294967306, 0, 2},
        split_case{"MMFactor=31,4294967297,4294967310", 7, false, 31, 64, 65, 4294967297, 4294967310, 0, 1}),
    [](const testing::TestParamInfo<split_case>& info) {
      return grel_test::test_name(std::string(info.param.line) + "_" + std::to_string(info.param.pieces));
    });

// The bit levels grel runs: least bit_min and greatest bit_max of each row of numbers,
// where the kernels reach (MM127 to 188).
struct number_row {
  bool fermat;
  unsigned first_exponent;
  unsigned last_exponent;
  unsigned least_bit_min;
  unsigned greatest_bit_max;
};

constexpr number_row NUMBER_ROWS[] = {
    {false, 31, 31, 51, 95},     {false, 61, 61, 81, 125},    {false, 89, 89, 109, 153},
    {false, 107, 107, 127, 171}, {false, 127, 127, 147, 188}, {true, 28, 31, 64, 96},
    {true, 32, 63, 64, 128},     {true, 64, 95, 96, 160},     {true, 96, 127, 128, 183},
    {true, 128, 159, 160, 215},  {true, 160, 191, 192, 247},  {true, 192, 223, 224, 252},
};

constexpr uint64_t E15 = 1000000000000000ULL;

unsigned bits_of(uint64_t k) {
  unsigned bits = 0;
  for (; k != 0; k >>= 1) ++bits;
  return bits;
}

// A random line grel runs, of bit levels or of k bounds below 10^15, or nothing.
std::optional<split_case> random_case(std::mt19937_64& random, std::string& text) {
  const number_row& row = NUMBER_ROWS[random() % std::size(NUMBER_ROWS)];
  const unsigned exponent = row.first_exponent + static_cast<unsigned>(random() % (row.last_exponent - row.first_exponent + 1));
  const unsigned form_bits = row.fermat ? 0 : 1;
  const unsigned top = std::min(row.greatest_bit_max, exponent + 64);
  split_case c{nullptr, 1, row.fermat, exponent, 0, 0, 0, 0, 0, 0};
  const std::string keyword = row.fermat ? "FermatFactor=" : "MMFactor=";
  if (random() % 2 == 0) {
    if (row.least_bit_min >= top) return std::nullopt;
    c.bit_min = row.least_bit_min + static_cast<unsigned>(random() % (top - row.least_bit_min));
    c.bit_max = std::min(top, c.bit_min + 1 + static_cast<unsigned>(random() % 3));
    text = keyword + std::to_string(exponent) + "," + std::to_string(c.bit_min) + "," + std::to_string(c.bit_max);
  } else {
    c.k_min = 1000 + (random() >> (14 + random() % 50)) % (E15 / 2);
    c.k_max = c.k_min + (random() >> (14 + random() % 50)) % (E15 / 2);
    // ceil(log2 k) is the bit count of k - 1; floor(log2 k) one less than that of k.
    c.bit_min = exponent + form_bits + bits_of(c.k_min) - 1;
    c.bit_max = exponent + form_bits + bits_of(c.k_max - 1);
    if (c.bit_min < row.least_bit_min || c.bit_max > top || c.bit_max <= c.bit_min) return std::nullopt;
    text = keyword + std::to_string(exponent) + "," + std::to_string(c.k_min) + "," + std::to_string(c.k_max);
  }
  c.line = text.c_str();
  work_line whole;
  if (read_work_line(text, whole) != LINE_OK) return std::nullopt;
  const uint64_t size = whole.range.hi - whole.range.lo + 1;
  // Below 1000 only bit levels can bound a piece.
  const uint64_t most = whole.range.lo < 1000 ? c.bit_max - c.bit_min : std::min<uint64_t>(12, size);
  c.pieces = 1 + random() % most;
  const bool coarse = whole.range.hi >= E15;
  c.most_shared = coarse ? 1 : 0;
  // Cuts move off the k that cannot start a line: all but multiples of 1000 from 10^15 on
  // (and of a step of doubles, 2^-52 of k, from 2^53 thousands on),
  // and for MM31 the 2^(f-31) k from each 2^f on, which read as the next bit level.
  // Below 1000 a field is a bit level, so only bit levels start or end a line there.
  c.size_slack = (coarse ? 1000 + (whole.range.hi >> 51) : 1) + (!row.fermat && exponent == 31 ? whole.range.hi >> 30 : 0) +
                 (whole.range.lo < 1000 ? 1000 : 0);
  return c;
}

TEST(Split, RandomLinesTile) {
  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 random(seed);
  for (int i = 0; i < 300 * verify_test::test_iterations(); ++i) {
    std::string text;
    const std::optional<split_case> c = random_case(random, text);
    if (!c) continue;
    SCOPED_TRACE(text + " in " + std::to_string(c->pieces));
    expect_tiles(*c);
    if (testing::Test::HasFailure()) return;
  }
}

struct refused_split {
  const char* line;
  uint64_t pieces;
  const char* error_part;
};

TEST(Split, RefusesWhatNoWorkLinesCanSay) {
  for (const refused_split& c : {
           refused_split{"MMFactor=31,1000000,1000004", 6, "only 5 k"},
           refused_split{"MMFactor=31,56,60", 0, "between 1 and 1000000"},
           refused_split{"MMFactor=31,56,60", MOST_PIECES + 1, "between 1 and 1000000"},
           // Below 1000 only bit levels bound a line: 2^4 to 2^6 holds two pieces, not three.
           refused_split{"FermatFactor=60,64,66", 3, "only bit levels"},
       }) {
    SCOPED_TRACE(c.line);
    work_line whole;
    ASSERT_EQ(read_work_line(c.line, whole), LINE_OK);
    const split_result result = split_assignment(whole, c.pieces);
    EXPECT_NE(result.error.find(c.error_part), std::string::npos) << result.error;
    EXPECT_TRUE(result.pieces.empty());
  }
}

TEST(Split, OnePieceIsTheAssignmentItself) {
  work_line whole;
  ASSERT_EQ(read_work_line("FermatFactor=36,25709319000,25709320000", whole), LINE_OK);
  const split_result result = split_assignment(whole, 1);
  ASSERT_EQ(result.pieces.size(), 1u);
  EXPECT_EQ(result.pieces[0].line, "FermatFactor=36,25709319000,25709320000");
}

struct refused_line {
  const char* line;
  int code;
};

TEST(WorkLine, RefusesWhatGrelSkips) {
  for (const refused_line& c : {
           refused_line{"MMFactor=61,82,82", LINE_BAD_DATA},
           refused_line{"MMFactor=61,81", LINE_BAD_FORMAT},
           refused_line{"Factor=61,81,82", LINE_MERSENNE},
           refused_line{"MMFactor=67,90,100", LINE_RANGE_REFUSED},
           refused_line{"FermatFactor=30,64,96", LINE_RANGE_REFUSED},
           refused_line{"MMFactor=127,188,189", LINE_NO_KERNEL},
           refused_line{"// a comment", LINE_COMMENT},
       }) {
    work_line line;
    EXPECT_EQ(read_work_line(c.line, line), c.code) << c.line;
  }
}

}  // namespace

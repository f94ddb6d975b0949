// The k range text: the largest unit that divides both ends of the range.
#include "report/k_range_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Compares the complete output of k_range_text with fixed strings. Each row gives both ends of a
// range, a bit level and the expected text, and one parameterised test body runs for every row.
struct RangeCase {
  uint64_t k_lo;
  uint64_t k_hi;
  int bit_max_stage;
  const char* text;
};

class KRangeText : public testing::TestWithParam<RangeCase> {};

TEST_P(KRangeText, UsesTheLargestCommonUnit) {
  const RangeCase& c = GetParam();
  EXPECT_EQ(k_range_text(c.k_lo, c.k_hi, c.bit_max_stage), c.text);
}

// A unit is used only when both ends are whole multiples of it: 1500T is not a whole number of P,
// so that range drops to T, and 4500000 is not a multiple of a million, so it is printed in full.
// Zero divides by every unit and so takes P. The rows from 2^63 upwards need unsigned 64-bit
// arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Ranges, KRangeText,
    testing::Values(RangeCase{0, 1000000000000000ULL, 83, "k range: 0P to 1P (83-bit factors)"},
                    RangeCase{2000000000000000ULL, 5000000000000000ULL, 84, "k range: 2P to 5P (84-bit factors)"},
                    RangeCase{1000000000000000ULL, 1500000000000000ULL, 84,
                              "k range: 1000T to 1500T (84-bit factors)"},
                    RangeCase{3000000000000ULL, 7000000000000ULL, 70, "k range: 3T to 7T (70-bit factors)"},
                    RangeCase{3000000000ULL, 4000000000ULL, 66, "k range: 3G to 4G (66-bit factors)"},
                    RangeCase{2000000, 7000000, 60, "k range: 2M to 7M (60-bit factors)"},
                    RangeCase{3000000, 4500000, 60, "k range: 3000000 to 4500000 (60-bit factors)"},
                    RangeCase{524288, 1048575, 82, "k range: 524288 to 1048575 (82-bit factors)"},
                    RangeCase{0, 0, 5, "k range: 0P to 0P (5-bit factors)"},
                    RangeCase{9223372036854775808ULL, 18446744073709551615ULL, 94,
                              "k range: 9223372036854775808 to 18446744073709551615 (94-bit factors)"},
                    RangeCase{18000000000000000000ULL, 18446000000000000000ULL, 94,
                              "k range: 18000P to 18446P (94-bit factors)"}));

}  // namespace

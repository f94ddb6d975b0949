// The README's table of automatic sieving-prime counts, read from the README itself: for
// both ends of each row's bit levels and exponents, the request grel makes, the count it
// uses and the number the progress lines show.
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>
#include <utility>

#include "gpusieve/sieve_tables.h"
#include "support/scratch.h"

namespace {

// "up to 89", "90 to 120", "64 and up", "any": the lowest and highest value meant.
std::pair<int, int> span_of(const std::string& text, int highest) {
  std::smatch m;
  if (std::regex_match(text, m, std::regex(R"(up to (\d+))"))) return {1, std::stoi(m[1])};
  if (std::regex_match(text, m, std::regex(R"((\d+) to (\d+))"))) return {std::stoi(m[1]), std::stoi(m[2])};
  if (std::regex_match(text, m, std::regex(R"((\d+) and up)"))) return {std::stoi(m[1]), highest};
  EXPECT_EQ(text, "any");
  return {1, highest};
}

int used_count(int requested) { return 54 + 256 * static_cast<int>(gpusieve_row_count(requested)); }

TEST(ReadmeSievePrimes, AutomaticCountsAreWhatTheSieveUses) {
  const std::string readme = grel_test::read_file(std::string(GREL_SOURCE_DIR) + "/README.md");
  const std::regex row(R"(\| ((?:up to | and up|any| to |\d)+) \| ((?:up to | and up|any| to |\d)+) \| (\d+) \| (\d+) \| (\d+) \|)");
  int rows = 0;
  for (std::sregex_iterator it(readme.begin(), readme.end(), row), end; it != end; ++it, ++rows) {
    const std::smatch& m = *it;
    const auto [low_bits, high_bits] = span_of(m[1], 252);
    const auto [low_exponent, high_exponent] = span_of(m[2], 223);
    const int requested = std::stoi(m[3]);
    const int used = std::stoi(m[4]);
    for (const int bits : {low_bits, high_bits}) {
      for (const int exponent : {low_exponent, high_exponent}) {
        EXPECT_EQ(gpusieve_auto_primes(bits, static_cast<uint32_t>(exponent)), requested)
            << m[0] << " at " << bits << " bits, exponent " << exponent;
      }
    }
    EXPECT_EQ(used_count(requested), used) << m[0];
    EXPECT_EQ(std::stoi(m[5]), used - 1) << m[0];
  }
  EXPECT_EQ(rows, 10);
}

TEST(ReadmeSievePrimes, RoundingExamples) {
  for (const int requested : {0, 10, 100, 309}) EXPECT_EQ(used_count(requested), 54) << requested;
  EXPECT_EQ(used_count(310), 310);
  EXPECT_EQ(used_count(1000), 1078);
  EXPECT_EQ(used_count(1075000), 1075766);
}

}  // namespace

// The sieve's prime count: the automatic table and the adjustment to a valid row count.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpusieve/sieve_layout.h"
#include "gpusieve/sieve_tables.h"

namespace {

struct AutoCase {
  int bit_max_stage;
  uint32_t exponent;
  int primes;
  int adjusted;
};

// Both sides of every boundary of the table; bit_max_stage compares as signed and the
// exponent as unsigned, so a negative stage is small and 2^32 - 1 is large.
const AutoCase auto_cases[] = {
    {-1, 127, 90000, 90678},         {0, 31, 90000, 90678},
    {89, 0xFFFFFFFFu, 90000, 90678}, {90, 0, 200000, 200246},
    {90, 40, 200000, 200246},        {120, 41, 210000, 210486},
    {100, 48, 210000, 210486},       {100, 49, 240000, 240182},
    {100, 54, 240000, 240182},       {100, 55, 270000, 269878},
    {100, 63, 270000, 269878},       {100, 64, 300000, 300598},
    {120, 0xFFFFFFFFu, 300000, 300598}, {121, 61, 600000, 600630},
    {152, 80, 600000, 600630},       {121, 81, 650000, 649782},
    {152, 0xFFFFFFFFu, 650000, 649782}, {153, 31, 810000, 810550},
    {185, 127, 810000, 810550},      {186, 31, 1050000, 1050166},
    {252, 223, 1050000, 1050166},
};

TEST(GpusieveAutoPrimes, TableAndAdjustedCounts) {
  for (const AutoCase& c : auto_cases) {
    SCOPED_TRACE(testing::Message() << "bit_max_stage " << c.bit_max_stage << ", exponent " << c.exponent);
    const int primes = gpusieve_auto_primes(c.bit_max_stage, c.exponent);
    EXPECT_EQ(primes, c.primes);
    EXPECT_EQ(sieve_layout::sieve_primes(gpusieve_row_count(primes)), static_cast<uint32_t>(c.adjusted));
  }
}

struct CountCase {
  int requested;
  uint32_t rows;
};

// Requests on and just past row boundaries; 6710 asks for exactly 26 rows, which become 27.
const CountCase count_cases[] = {
    {-5, 0},      {0, 0},       {53, 0},       {54, 0},         {309, 0},        {310, 1},
    {311, 1},     {566, 4},     {1000, 4},     {1078, 4},       {1079, 4},       {1334, 7},
    {6454, 25},   {6455, 25},   {6710, 27},    {6711, 27},      {6966, 27},      {7222, 30},
    {12342, 48},  {12598, 49},  {81206, 317},  {81462, 318},    {82486, 322},    {1075000, 4202},
    {1075766, 4202},
};

TEST(GpusieveRowCount, AdjustsUpToTheNextValidRowCount) {
  for (const CountCase& c : count_cases) {
    SCOPED_TRACE(c.requested);
    EXPECT_EQ(gpusieve_row_count(c.requested), c.rows);
  }
}

// The valid row counts as listed: 0, 1, 4, ..., 25; 27, 30, ..., 48; 49, 53, ..., 317;
// 318, 322, ... up to rowinfo's room.
std::vector<uint32_t> listed_valid_row_counts() {
  std::vector<uint32_t> valid{0};
  for (uint32_t r = 1; r <= 25; r += 3) valid.push_back(r);
  for (uint32_t r = 27; r <= 48; r += 3) valid.push_back(r);
  for (uint32_t r = 49; r <= 317; r += 4) valid.push_back(r);
  for (uint32_t r = 318; r <= sieve_layout::rowinfo_rows; r += 4) valid.push_back(r);
  return valid;
}

TEST(GpusieveRowCount, EveryRowCountGoesToTheFirstListedValidOneAtOrAboveIt) {
  const std::vector<uint32_t> valid = listed_valid_row_counts();
  size_t next = 0;
  for (uint32_t r = 0; r <= valid.back(); ++r) {
    while (valid[next] < r) ++next;
    SCOPED_TRACE(r);
    EXPECT_EQ(sieve_layout::is_valid_row_count(r), valid[next] == r);
    // Every request with (request - 54) / 256 = r, first and last.
    const int first = static_cast<int>(sieve_layout::sieve_primes(r));
    EXPECT_EQ(gpusieve_row_count(first), valid[next]);
    EXPECT_EQ(gpusieve_row_count(first + 255), valid[next]);
  }
}

}  // namespace

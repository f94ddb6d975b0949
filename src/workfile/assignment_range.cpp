// check_assignment_range: the exponents and bit ranges the factor-test kernels cover.
#include "workfile/assignment_line.h"

#include <cstdio>

namespace {

// The exponents and bit levels that grel's factor-test kernels cover.
struct bit_range_row {
  uint32_t first_exponent;
  uint32_t last_exponent;
  int least_bit_min;
  int greatest_bit_max;
};

// Each row spans exponent + 20 to exponent + 64: for 31 that is 51 to 95, for 127 it is 147 to
// 191.
constexpr bit_range_row double_mersenne_rows[] = {
    {31, 31, 51, 95},       {61, 61, 81, 125},      {89, 89, 109, 153},
    {107, 107, 127, 171},   {127, 127, 147, 191},
};

// The rows must follow each other without a gap from 28 to 223, because fermat_problem uses the
// row it finds without testing for nullptr.
constexpr bit_range_row fermat_rows[] = {
    {28, 31, 64, 96},       {32, 63, 64, 128},      {64, 95, 96, 160},    {96, 127, 128, 183},
    {128, 159, 160, 215},   {160, 191, 192, 247},   {192, 223, 224, 252},
};

// Fermat factors k*2^e+1 need k below 2^64.
constexpr uint32_t greatest_fermat_k_bits = 64;

template <size_t n>
const bit_range_row* find_row(const bit_range_row (&rows)[n], uint32_t exponent) {
  for (const bit_range_row& row : rows) {
    if (exponent >= row.first_exponent && exponent <= row.last_exponent) return &row;
  }
  return nullptr;
}

// Both limits are inclusive, so exponent 31 from 51 to 95 passes. The order of bit_min and bit_max
// is not tested here; the parser has already refused an upper level that is not above the lower.
bool row_allows(const bit_range_row& row, int bit_min, int bit_max) {
  return bit_min >= row.least_bit_min && bit_max <= row.greatest_bit_max;
}

// The reason a range cannot be run, or nullptr when it can.
const char* double_mersenne_problem(uint32_t exponent, int bit_min, int bit_max) {
  const bit_range_row* row = find_row(double_mersenne_rows, exponent);
  if (row == nullptr) return "WARNING: Only double Mersennes 31, 61, 89, 107, 127 are supported!\n";
  if (!row_allows(*row, bit_min, bit_max)) return "WARNING: bit range doesn't make sense!\n";
  return nullptr;
}

const char* fermat_problem(uint32_t exponent, int bit_min, int bit_max) {
  if (exponent <= 27) return "WARNING: Exponents <= 27 are not supported in Fermat factoring!\n";
  if (exponent >= 224) return "WARNING: Exponents >= 224 are not supported in Fermat factoring!\n";
  const bit_range_row* row = find_row(fermat_rows, exponent);
  // Unsigned, so that bit_max below the exponent fails too.
  const uint32_t k_bits = static_cast<uint32_t>(bit_max) - exponent;
  // The limit on k can be tighter than the row. Exponent 40 has a row up to 128, but bit_max 104
  // leaves 64 bits for k and passes, while 105 leaves 65 and is refused.
  if (!row_allows(*row, bit_min, bit_max) || k_bits > greatest_fermat_k_bits) {
    return "WARNING: bit range isn't supported!\n";
  }
  return nullptr;
}

}  // namespace

// A null problem means the range is accepted. The verbosity decides only what is printed, never
// the result, so a quiet run skips the same lines as a verbose one.
bool check_assignment_range(int is_fermat, uint32_t exponent, int bit_min, int bit_max, int verbosity) {
  const char* problem = is_fermat ? fermat_problem(exponent, bit_min, bit_max)
                                  : double_mersenne_problem(exponent, bit_min, bit_max);
  if (problem == nullptr) return true;
  if (verbosity >= 1) {
    std::printf("%s", problem);
    std::printf("         Ignoring TF exponent %u from 2^%d to 2^%d!\n", exponent, bit_min, bit_max);
  }
  return false;
}

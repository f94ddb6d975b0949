// The automatic count of sieving primes, the row count, and the host images of pinfo and rowinfo.
#include "gpusieve/sieve_tables.h"

#include <cstdio>

#include "gpusieve/sieve_layout.h"

using namespace sieve_layout;

// Decides how many primes to sieve with and lays out the two tables in host memory. The automatic
// count, or another request, becomes a row count, and both builders then walk rows 0 to R - 1.
// They take every position from the sieve_layout functions, which keeps a row's pinfo words and
// its rowinfo entries in step. Words for the bits to clear and the inverses are left untouched, so
// the images must arrive zeroed.
int gpusieve_auto_primes(int bit_max_stage, uint32_t exponent) {
  if (bit_max_stage <= 89) return 90000;
  if (bit_max_stage <= 120) {
    if (exponent <= 40) return 200000;
    if (exponent <= 48) return 210000;
    if (exponent <= 54) return 240000;
    if (exponent <= 63) return 270000;
    return 300000;
  }
  if (bit_max_stage <= 152) return exponent <= 80 ? 600000 : 650000;
  if (bit_max_stage <= 185) return 810000;
  return 1050000;
}

uint32_t gpusieve_row_count(int requested_primes) {
  // The test keeps small requests from going negative before the unsigned cast. A request of
  // 200000 gives 781 rows, which is not valid as 464 is a multiple of 4, so the loop settles on
  // 782.
  uint32_t rows = requested_primes < 310 ? 0 : static_cast<uint32_t>(requested_primes - 54) / row_primes;
  while (!is_valid_row_count(rows)) ++rows;
  return rows;
}

namespace {

void place_group1_row(std::span<const uint32_t> primes, uint32_t r, std::span<uint32_t> pinfo) {
  const uint32_t word = row_word(r);
  for (uint32_t c = 0; c < row_primes; ++c) {
    const uint32_t p = primes[row_first_position(r) + c];
    // Primes up to position 6453 are below 65536 and fit the upper half; the lower half starts as
    // bit to clear 0.
    pinfo[word + c] = p << 16;
    pinfo[word + row_primes + c] = reciprocal_ceiling(p);
  }
}

// Row 25 and the group headers: bit to clear, reciprocal, prime.
void place_header_row(std::span<const uint32_t> primes, uint32_t r, uint32_t rows,
                      std::span<uint32_t> pinfo) {
  const uint32_t g = row_group(r);
  const uint32_t word = row_word(r);
  for (uint32_t c = 0; c < row_primes; ++c) {
    // Row 25 steps by 1, a group header by the group's row count. With R = 1054, group 5 has 737
    // rows, so its header takes positions 81206, 81943 and so on.
    const uint32_t p = primes[row_first_position(r) + c * row_position_step(r, rows)];
    pinfo[word + row_primes + c] = group_reciprocal(g, p);
    pinfo[word + 2 * row_primes + c] = p;
  }
}

uint32_t place_compressed_row(std::span<const uint32_t> primes, uint32_t r, uint32_t rows,
                              std::span<uint32_t> pinfo) {
  const uint32_t g = row_group(r);
  const uint32_t t = r - group_first_row(g);
  const uint32_t step = row_position_step(r, rows);
  const uint32_t column0 = group_first_position(g);
  const uint32_t word = row_word(r);
  uint32_t bad = 0;
  for (uint32_t c = 0; c < row_primes; ++c) {
    const uint32_t p = primes[column0 + c * step + t];
    // In group 4, rows t = 1 to 4 are encoded against the header and t = 5 to 8 against row 4.
    const uint32_t p0 = primes[column0 + c * step + run_base_row(g, t)];
    // Both primes are odd, so halving the difference loses nothing, and 7 bits reach a distance of
    // 254.
    const uint32_t gap = (p - p0) / 2;
    // Never negative, because p is above p0 and the reciprocal does not grow with the prime.
    const uint32_t delta = group_reciprocal(g, p0) - group_reciprocal(g, p);
    // An oversized gap would carry into the drop: 128 reads back as gap 0 with the drop one
    // larger.
    if (gap > gap_max || delta > delta_max(g)) {
      std::printf("Bad compress: %d, %d, %d\n", static_cast<int>(p), static_cast<int>(gap),
                  static_cast<int>(delta));
      ++bad;
    }
    pinfo[word + c] = compressed_word(g, gap, delta);
  }
  return bad;
}

}  // namespace

uint32_t build_pinfo(std::span<const uint32_t> primes, uint32_t rows, std::span<uint32_t> pinfo) {
  uint32_t bad = 0;
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t g = row_group(r);
    if (g == 1) {
      place_group1_row(primes, r, pinfo);
    } else if (g == 2 || r == group_first_row(g)) {
      place_header_row(primes, r, rows, pinfo);
    } else {
      bad += place_compressed_row(primes, r, rows, pinfo);
    }
  }
  return bad;
}

void build_rowinfo(std::span<const uint32_t> primes, uint32_t rows, std::span<uint32_t> rowinfo) {
  for (uint32_t r = 0; r < rows; ++r) {
    // In bytes, not words: row 1 starts at word 768, so its entry is 3072.
    rowinfo[rowinfo_offset + r] = 4 * row_word(r);
    rowinfo[rowinfo_position + r] = row_first_position(r);
    rowinfo[rowinfo_step + r] = row_position_step(r, rows);
    rowinfo[rowinfo_mask + r] = row_mask(r);
  }
  // Runs over positions, not rows, so the primes 13 to 251, which have no row, get their pairs
  // even when R is 0.
  for (uint32_t i = first_sieved_position; i < sieve_primes(rows); ++i) rowinfo[pair_word(i)] = primes[i];
}

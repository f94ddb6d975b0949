// The fixed layout of the GPU sieve's two device tables, pinfo and rowinfo, shared by
// the host set-up (sieve_tables.cpp) and the sieve kernels.
//
// Prime list. Position i holds the (i+1)-th prime. Positions 0..4 (2 to 11) divide the
// class count and are never sieved. Positions 5..53 (13 to 251) belong to no row: the
// kernels keep their bits to clear in the reserved block at the start of pinfo. Every
// further prime sits in a row of 256 primes, one per column, so K = 54 + 256·R.
//
// pinfo, in 32-bit words, in this order (row_word(r) gives each row's first word):
//   reserved block   256 words, owned by the kernels.
//   group 1          rows 0..24, 512 words each, primes at 54 + 256·r + c:
//                    word c = prime << 16 | bit to clear (low 16 bits),
//                    word 256 + c = ceiling reciprocal.
//   group 2          row 25 alone, 768 words, primes at 6454 + c:
//                    word c = bit to clear (all 32 bits), 256 + c = ceiling
//                    reciprocal, 512 + c = prime.
//   groups 3, 4, 5   rows 26..47, 48..316 and 317..R-1, each present group being a
//                    header row of 768 words laid out like row 25, then n - 1
//                    compressed rows of 256 words (n = group_rows(g, R)).
//                    Columns are interleaved: column c of the group holds the n
//                    consecutive primes at f + c·n + t, t = 0 in the header and t in
//                    compressed row t (f = group_first_position(g)).
//
// Compressed word (row t >= 1 of a group, shift S = bit_field_bits(g)):
//   bits 0..S-1 the bit to clear, bits S..S+6 the gap g = (p - p0) / 2, bits S+7..31
//   the drop d = reciprocal(p0) - reciprocal(p) of the group's reciprocal form.
//   p0 is the prime of row run_base_row(g, t): rows come in runs of run_length(g), and
//   every row of a run is encoded against the row just before the run (the header for
//   the first run). Walking a column: p = p0 + 2·g, reciprocal(p) = reciprocal(p0) - d,
//   and after the last row of a run that row's prime becomes the next p0.
//
// Reciprocals: ceiling form (2^32 - 1) / p + 1 in groups 1, 2 and 3; nearest form
// floor(2^32 / p - 0.5) in groups 4 and 5.
//
// rowinfo, in 32-bit words: four arrays of rowinfo_rows entries indexed by row
// (rowinfo_offset, _position, _step, _mask), then K (prime, inverse) pairs, pair i at
// word pair_word(i). For row r, column c: the pinfo word is at byte rowinfo_offset[r]
// + 4·c, the prime position is rowinfo_position[r] + c·rowinfo_step[r], and
// rowinfo_mask[r] covers the bits of that word which are not the bit to clear.
#pragma once

#include <cstdint>

#include "hostgpu/host_device.h"

namespace sieve_layout {

// prime list
inline constexpr uint32_t first_sieved_position = 5;  // 13; 2..11 are the classes' job
inline constexpr uint32_t row_free_primes = 54;       // primes below 256, in no row
inline constexpr uint32_t row_primes = 256;           // columns of a row

// rows and groups
inline constexpr uint32_t group_count = 5;
inline constexpr uint32_t row_25 = 25;               // group 2
// Room in rowinfo. Group 5's primes, and so their bits to clear, fit in 24 bits up to
// R = 4210; the largest configurable count gives R = 4202.
inline constexpr uint32_t rowinfo_rows = 4224;

// pinfo sizes and places, in words
inline constexpr uint32_t reserved_words = 256;
inline constexpr uint32_t group1_row_words = 512;
inline constexpr uint32_t header_row_words = 768;
inline constexpr uint32_t compressed_row_words = 256;

// compressed word fields
inline constexpr uint32_t gap_bits = 7;
inline constexpr uint32_t gap_max = (1u << gap_bits) - 1;

// rowinfo, in words
inline constexpr uint32_t rowinfo_offset = 0;
inline constexpr uint32_t rowinfo_position = rowinfo_rows;
inline constexpr uint32_t rowinfo_step = 2 * rowinfo_rows;
inline constexpr uint32_t rowinfo_mask = 3 * rowinfo_rows;
inline constexpr uint32_t rowinfo_pairs = 4 * rowinfo_rows;  // word 16896

GREL_HD constexpr uint32_t sieve_primes(uint32_t rows) { return row_free_primes + row_primes * rows; }

// First row of group g (1..5); the group ends where the next begins, or at R for group 5.
GREL_HD constexpr uint32_t group_first_row(uint32_t g) {
  switch (g) {
    case 1: return 0;
    case 2: return 25;
    case 3: return 26;
    case 4: return 48;
    default: return 317;
  }
}

GREL_HD constexpr uint32_t group_end_row(uint32_t g, uint32_t rows) {
  const uint32_t end = g == group_count ? rows : group_first_row(g + 1);
  return rows < end ? rows : end;
}

// Rows of group g present with R rows (0 when the group is absent).
GREL_HD constexpr uint32_t group_rows(uint32_t g, uint32_t rows) {
  const uint32_t first = group_first_row(g);
  const uint32_t end = group_end_row(g, rows);
  return end > first ? end - first : 0;
}

GREL_HD constexpr uint32_t row_group(uint32_t r) {
  return r < 25 ? 1 : r == 25 ? 2 : r < 48 ? 3 : r < 317 ? 4 : 5;
}

// Position in the prime list of the first prime of group g.
GREL_HD constexpr uint32_t group_first_position(uint32_t g) {
  return row_free_primes + row_primes * group_first_row(g);
}

// Low bits of a row's bit-to-clear words that hold the bit to clear.
GREL_HD constexpr uint32_t bit_field_bits(uint32_t g) {
  switch (g) {
    case 1: return 16;
    case 2: return 32;
    case 3: return 18;
    case 4: return 20;
    default: return 24;
  }
}

GREL_HD constexpr uint32_t bit_field_mask(uint32_t g) {
  return g == 2 ? 0xFFFFFFFFu : (1u << bit_field_bits(g)) - 1;
}

// Rows per run of compressed rows (groups 3, 4 and 5).
GREL_HD constexpr uint32_t run_length(uint32_t g) { return g == 3 ? 3 : 4; }

// Bits of the reciprocal drop d in a compressed word (groups 3, 4 and 5).
GREL_HD constexpr uint32_t delta_bits(uint32_t g) {
  return g == 3 ? 7 : g == 4 ? 5 : 1;
}

GREL_HD constexpr uint32_t delta_max(uint32_t g) { return (1u << delta_bits(g)) - 1; }

// The row whose prime compressed row t (t >= 1) of group g is encoded against.
GREL_HD constexpr uint32_t run_base_row(uint32_t g, uint32_t t) {
  return run_length(g) * ((t - 1) / run_length(g));
}

GREL_HD constexpr uint32_t reciprocal_ceiling(uint32_t p) { return 0xFFFFFFFFu / p + 1; }

GREL_HD constexpr uint32_t reciprocal_nearest(uint32_t p) {
  return static_cast<uint32_t>(4294967296.0 / p - 0.5);
}

GREL_HD constexpr bool uses_nearest_reciprocal(uint32_t g) { return g >= 4; }

GREL_HD constexpr uint32_t group_reciprocal(uint32_t g, uint32_t p) {
  return uses_nearest_reciprocal(g) ? reciprocal_nearest(p) : reciprocal_ceiling(p);
}

GREL_HD constexpr uint32_t compressed_word(uint32_t g, uint32_t gap, uint32_t delta) {
  return ((delta << gap_bits) + gap) << bit_field_bits(g);
}

GREL_HD constexpr uint32_t compressed_gap(uint32_t g, uint32_t word) {
  return (word >> bit_field_bits(g)) & gap_max;
}

GREL_HD constexpr uint32_t compressed_delta(uint32_t g, uint32_t word) {
  return word >> (bit_field_bits(g) + gap_bits);
}

// Words of a group-3/4/5 block with n rows: the header and n - 1 compressed rows.
GREL_HD constexpr uint32_t interleaved_group_words(uint32_t n) {
  return n == 0 ? 0 : header_row_words + compressed_row_words * (n - 1);
}

// Word offset in pinfo of the first row of group g. A group starts after full earlier
// groups, so this does not depend on R.
GREL_HD constexpr uint32_t group_first_word(uint32_t g) {
  constexpr uint32_t group2 = reserved_words + group1_row_words * 25;  // 13056
  constexpr uint32_t group3 = group2 + header_row_words;               // 13824
  constexpr uint32_t group4 = group3 + interleaved_group_words(22);    // 19968
  constexpr uint32_t group5 = group4 + interleaved_group_words(269);   // 89344
  switch (g) {
    case 1: return reserved_words;
    case 2: return group2;
    case 3: return group3;
    case 4: return group4;
    default: return group5;
  }
}

// Word offset in pinfo of row r's first word (its column-0 bit-to-clear word), for any
// r < R: the place of a row depends only on r.
GREL_HD constexpr uint32_t row_word(uint32_t r) {
  const uint32_t g = row_group(r);
  const uint32_t t = r - group_first_row(g);
  if (g == 1) return reserved_words + group1_row_words * t;
  if (g == 2 || t == 0) return group_first_word(g);
  return group_first_word(g) + header_row_words + compressed_row_words * (t - 1);
}

// Words of the whole pinfo image with R rows.
GREL_HD constexpr uint32_t pinfo_words(uint32_t rows) {
  if (rows <= 25) return reserved_words + group1_row_words * rows;
  const uint32_t g = row_group(rows - 1);
  if (g == 2) return group_first_word(3);
  return group_first_word(g) + interleaved_group_words(group_rows(g, rows));
}

// Position in the prime list of row r's column-0 prime, and the step from column to
// column (1 in groups 1 and 2, the group's row count n in groups 3, 4 and 5).
GREL_HD constexpr uint32_t row_first_position(uint32_t r) {
  const uint32_t g = row_group(r);
  if (g <= 2) return row_free_primes + row_primes * r;
  return group_first_position(g) + (r - group_first_row(g));
}

GREL_HD constexpr uint32_t row_position_step(uint32_t r, uint32_t rows) {
  const uint32_t g = row_group(r);
  return g <= 2 ? 1 : group_rows(g, rows);
}

// rowinfo's mask entry: the bits of the row's bit-to-clear words that are not the bit
// to clear (0 where the bit to clear has the whole word: row 25 and group headers).
GREL_HD constexpr uint32_t row_mask(uint32_t r) {
  const uint32_t g = row_group(r);
  if (g == 1) return ~bit_field_mask(1);
  if (g == 2 || r == group_first_row(g)) return 0;
  return ~bit_field_mask(g);
}

// A valid R makes every group's compressed rows (and group 1's rows after row 0) come
// in whole runs; R = 26 is excluded as well.
GREL_HD constexpr bool is_valid_row_count(uint32_t rows) {
  if (rows == 0) return true;
  if (rows <= 25) return rows % 3 == 1;
  if (rows <= 48) return rows != 26 && (rows - 26) % 3 == 1;
  if (rows <= 317) return rows % 4 == 1;
  return (rows - 317) % 4 == 1;
}

GREL_HD constexpr uint32_t rowinfo_words(uint32_t rows) { return rowinfo_pairs + 2 * sieve_primes(rows); }

GREL_HD constexpr uint32_t pair_word(uint32_t position) { return rowinfo_pairs + 2 * position; }

}  // namespace sieve_layout

// The GPU sieve's prime count and the host images of its two tables, pinfo and rowinfo
// (layout in sieve_layout.h). Pure host work: gpusieve_init uploads the images.
#pragma once

#include <cstdint>
#include <span>

// The automatic prime count for a stage, before adjustment: more primes for larger
// factors, where a candidate's test costs more.
int gpusieve_auto_primes(int bit_max_stage, uint32_t exponent);

// The row count R for a requested prime count: the first valid R at or above
// (requested - 54) / 256, and 0 below 310. K = 54 + 256·R may fall a little short of
// the request (270000 gives 269878).
uint32_t gpusieve_row_count(int requested_primes);

// Lays out pinfo for the primes of R rows (primes = the first 54 + 256·R primes) in
// pinfo, which has at least sieve_layout::pinfo_words(R) words and comes zeroed: the
// reserved block and the bits to clear stay 0. Prints "Bad compress" for every
// compressed word whose fields overflow, stores it all the same and returns how many.
uint32_t build_pinfo(std::span<const uint32_t> primes, uint32_t rows, std::span<uint32_t> pinfo);

// Lays out rowinfo (at least sieve_layout::rowinfo_words(R) words, zeroed): the four
// entries of each row and the prime of pairs 5 to K - 1; the inverse words and the
// entries of rows from R on stay 0.
void build_rowinfo(std::span<const uint32_t> primes, uint32_t rows, std::span<uint32_t> rowinfo);

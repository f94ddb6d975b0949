// The candidate space of a stage: which k a range of bit levels covers, and
// which of the 4620 classes of k can hold a factor at all.
//
// A candidate is q = 2*k*(2^p - 1) + 1 for MM_p (is_fermat 0) and q = k*2^e + 1
// for the Fermat form (is_fermat 1). Class c of a stage holds k_lo + c + 4620*j.
#pragma once

#include <cstdint>

// Lowest k of bit level `bits`. For MM_p only p = 31, 61, 89, 107 and 127 are
// supported; any other exponent ends the run with exit code 1 (grel_error).
uint64_t calculate_k_min(int is_fermat, uint32_t exponent, int bits);

// Highest k below bit level `bits`; the same exponents as calculate_k_min.
uint64_t calculate_k_max(int is_fermat, uint32_t exponent, int bits);

// True when class `class_index` (0..4619) of a stage starting at k_lo can hold
// a factor: k has the parity a factor needs and q has no factor 3, 5, 7 or 11.
// 960 of the 4620 classes pass, whatever k_lo is.
bool class_is_tested(int is_fermat, uint32_t exponent, uint64_t k_lo, int class_index);

struct k_range {
  uint64_t lo;
  uint64_t hi;
};

// The k range searched from bit level bit_lo to bit level bit_hi, narrowed by an
// assignment's explicit bounds k_min and k_max (0 means no bound). An assignment whose
// k_max lies below its k_min gives lo above hi: a stage without candidates.
k_range effective_k_range(int is_fermat, uint32_t exponent, int bit_lo, int bit_hi, uint64_t k_min,
                          uint64_t k_max);

// The k of class `class_index` of a stage: from stage.lo + class_index up to stage.hi.
// A class whose first k lies past stage.hi holds none: then lo is above hi, also where
// that first k would lie past 2^64 - 1.
k_range class_k_range(const k_range& stage, int class_index);

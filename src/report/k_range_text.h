// The text naming a stage's k range, shared by the stage announcement and the
// results summary, and the units it writes k in, which the results-line reader reads.
#pragma once

#include <cstdint>
#include <string>

struct k_unit {
  uint64_t size;
  const char* suffix;
};

// Largest first, the order in which the text tries them.
inline constexpr k_unit K_UNITS[] = {
    {1000000000000000ULL, "P"}, {1000000000000ULL, "T"}, {1000000000ULL, "G"}, {1000000ULL, "M"}};

// "k range: 2P to 5P (83-bit factors)": both ends in the largest of the units
// 10^15 (P), 10^12 (T), 10^9 (G) and 10^6 (M) that divides both, else plain.
std::string k_range_text(uint64_t k_lo, uint64_t k_hi, int bit_max_stage);

// Splitting an assignment into work lines for many machines: the lines' effective k
// ranges tile the assignment's, as evenly as the bounds a line can hold allow.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/work_line.h"

struct piece {
  std::string line;
  k_range range;       // as grel reads the line back
  uint64_t overlap;    // k shared with the piece before (0 for the first)
};

struct split_result {
  std::vector<piece> pieces;
  std::string error;  // empty when the split worked
};

// The most pieces one split makes.
inline constexpr uint64_t MOST_PIECES = 1000000;

// Splits the assignment, which grel must accept, into `count` lines.
split_result split_assignment(const work_line& whole, uint64_t count);

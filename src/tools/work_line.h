// One work line as grel itself reads it: grel's parser, its range check, the kernels
// its stages need and the k range they cover. The tools prove their lines with these.
#pragma once

#include <cstdint>
#include <string>

#include "tf/candidate_space.h"
#include "workfile/assignment_line.h"

// Result of read_work_line beside the parser's own codes: parsed, but grel skips it.
inline constexpr int LINE_RANGE_REFUSED = 100;
inline constexpr int LINE_NO_KERNEL = 101;

struct work_line {
  Assignment assignment;
  int is_fermat;
  k_range range;  // the effective k range of the whole line
};

// Parses text (one line, without its newline) as grel does. LINE_OK when grel runs
// it; otherwise the parser's code, LINE_RANGE_REFUSED or LINE_NO_KERNEL.
int read_work_line(const std::string& text, work_line& line);

// Prints, in grel's own words, why grel skips a line that read_work_line did not accept.
void print_refusal(const std::string& text, int code);

// The name grel gives the number: "MM31" or "k*2^36+1".
std::string assignment_name(const work_line& line);

// The text of a work line for the same number with the given second and third field.
std::string line_with_fields(const work_line& line, const std::string& second, const std::string& third);

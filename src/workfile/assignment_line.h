// One line of the work file: its grammar, the numbers grel can run, and the
// reasons printed for a line that is skipped.
#pragma once

#include <cstdint>
#include <cstdio>

// Kinds of assignment line, by keyword.
inline constexpr int KIND_MERSENNE = 0;         // "Factor=": never run by grel
inline constexpr int KIND_DOUBLE_MERSENNE = 1;  // "MMFactor="
inline constexpr int KIND_FERMAT = 2;           // "FermatFactor="

// Results of parse_assignment_line. LINE_END_OF_FILE is for the readers of the file;
// the parser never returns it.
inline constexpr int LINE_OK = 0;
inline constexpr int LINE_END_OF_FILE = 1;
inline constexpr int LINE_TOO_LONG = 2;
inline constexpr int LINE_NO_KEYWORD = 3;
inline constexpr int LINE_BAD_FORMAT = 4;
inline constexpr int LINE_MERSENNE = 5;
inline constexpr int LINE_BAD_DATA = 6;
inline constexpr int LINE_BLANK = 7;
inline constexpr int LINE_COMMENT = 8;

// Read-line buffer of the work file: 100 characters and the terminator.
inline constexpr int LINE_BUFFER_SIZE = 101;

struct Assignment {
  int kind;
  uint32_t exponent;  // p of MM_p, or e of the factor form k*2^e+1
  int bit_min;
  int bit_max;
  uint64_t k_min;  // 0 when the second field is a bit level
  uint64_t k_max;  // 0 when the third field is a bit level
  char assignment_key[LINE_BUFFER_SIZE];  // text before the first of three commas; may be empty
};

// Parses line, just read from file with fgets into a LINE_BUFFER_SIZE buffer. The rest of
// an over-long line is read from file and discarded. assignment is meaningful for LINE_OK
// and LINE_TOO_LONG only. When line_copy (LINE_BUFFER_SIZE bytes) is given, it receives the
// line as read, and *line_tail is set to the place in it just behind the third number.
int parse_assignment_line(FILE* file, const char* line, Assignment& assignment,
                          char* line_copy = nullptr, char** line_tail = nullptr);

// True when grel can run this number and bit range. Otherwise, at verbosity 1 or more,
// prints why and the "Ignoring TF exponent" line.
bool check_assignment_range(int is_fermat, uint32_t exponent, int bit_min, int bit_max, int verbosity);

// Prints the reason of the skip warning for a parse code other than LINE_OK.
void print_skip_reason(int code, const char* line_copy);

// The work file as grel's queue of work: take the first runnable assignment, and after a
// bit level remove it or raise its lower bit level. Every call reads the file from the top.
#pragma once

#include <cstdint>

inline constexpr int QUEUE_OK = 0;
inline constexpr int QUEUE_CANT_OPEN = 1;                // get_next_assignment
inline constexpr int QUEUE_NO_VALID_ASSIGNMENT = 2;      // get_next_assignment
inline constexpr int QUEUE_CANT_OPEN_WORKFILE = 3;       // clear / modify
inline constexpr int QUEUE_CANT_OPEN_TEMPFILE = 4;       // clear / modify: also when it cannot be written
inline constexpr int QUEUE_NOT_FOUND = 5;                // clear / modify
inline constexpr int QUEUE_CANT_RENAME = 6;              // clear / modify
inline constexpr int QUEUE_LINE_TOO_LONG = 7;            // modify: no rewritten line reads back; printed here

// The file every rewrite is written to before it replaces the work file, made beside the
// work file (beside the file a symbolic link points to).
inline constexpr const char* WORK_FILE_TEMP_NAME = "__worktodo__.tmp";

// The first line of work_file that parses and that grel can run; the outputs are written
// only for QUEUE_OK. At verbosity 1 or more every line skipped on the way is reported.
int get_next_assignment(const char* work_file, int& is_fermat, uint32_t& exponent, int& bit_min,
                        int& bit_max, uint64_t& k_min, uint64_t& k_max, int verbosity);

// Finds the first line holding the assignment and, when bit_min < bit_min_new < bit_max,
// rewrites it to start at bit_min_new; otherwise removes it together with the comment
// block above it (its comment and blank lines). The work file is replaced in one step, so
// it is never left half written; a symbolic link is followed and the file keeps its mode.
// Lines appended to the file during the rewrite are carried over into the new one. The rewritten line always reads
// back as the same assignment at bit_min_new: its comment is dropped, with a warning, when
// the line would otherwise be too long.
int clear_assignment(const char* work_file, int is_fermat, uint32_t exponent, int bit_min, int bit_max,
                     uint64_t k_min, uint64_t k_max, int bit_min_new);

inline int modify_assignment(const char* work_file, int is_fermat, uint32_t exponent, int bit_min,
                             int bit_max, uint64_t k_min, uint64_t k_max, int bit_min_new) {
  return clear_assignment(work_file, is_fermat, exponent, bit_min, bit_max, k_min, k_max, bit_min_new);
}

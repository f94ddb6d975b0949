// get_next_assignment: the first work-file line grel can run, warning of each line skipped.
#include "workfile/assignment_queue.h"

#include <cstdio>

#include "workfile/assignment_line.h"
#include "workfile/regular_file.h"

// Each line goes first to the parser for its syntax and then to check_assignment_range for its
// numbers, and the first one to pass both ends the loop. Nothing is kept between calls, so an
// unchanged file yields the same assignment again until clear_assignment rewrites it.
int get_next_assignment(const char* work_file, int& is_fermat, uint32_t& exponent, int& bit_min,
                        int& bit_max, uint64_t& k_min, uint64_t& k_max, int verbosity) {
  FILE* file = open_regular_file(work_file, "r");
  if (file == nullptr) {
    if (exists_but_not_regular(work_file)) {
      std::printf("Can't open workfile %s: it is not a regular file\n", work_file);
    } else {
      std::printf("Can't open workfile %s\n", work_file);
    }
    return QUEUE_CANT_OPEN;
  }

  char line[LINE_BUFFER_SIZE];
  char line_copy[LINE_BUFFER_SIZE];
  Assignment assignment{};
  unsigned line_number = 0;
  bool found = false;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    ++line_number;
    // For an over-long line the parser also consumes the rest from file, so the next fgets does
    // not take that rest for a new line. Such a line returns LINE_TOO_LONG and is skipped, even
    // though its fields were parsed.
    int code = parse_assignment_line(file, line, assignment, line_copy);
    if (code == LINE_BLANK || code == LINE_COMMENT) continue;
    if (code == LINE_OK) {
      found = check_assignment_range(assignment.kind == KIND_FERMAT, assignment.exponent,
                                     assignment.bit_min, assignment.bit_max, verbosity);
      if (found) break;
      // A line grel cannot run is reported as invalid data, after the range check's reason.
      code = LINE_BAD_DATA;
    }
    if (verbosity >= 1) {
      std::printf("WARNING: ignoring line %u in \"%s\"! Reason: ", line_number, work_file);
      print_skip_reason(code, line_copy);
    }
  }
  std::fclose(file);
  // After a failed search assignment may still hold the numbers of a rejected line, so it must not
  // reach the outputs.
  if (!found) return QUEUE_NO_VALID_ASSIGNMENT;

  is_fermat = assignment.kind == KIND_FERMAT;
  exponent = assignment.exponent;
  bit_min = assignment.bit_min;
  bit_max = assignment.bit_max;
  k_min = assignment.k_min;
  k_max = assignment.k_max;
  return QUEUE_OK;
}

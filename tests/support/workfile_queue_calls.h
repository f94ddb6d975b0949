// The queue's calls as the assignment loop makes them: an assignment taken from a work file
// and handed back to clear_assignment / modify_assignment.
#pragma once

#include <cstdint>

#include "workfile/assignment_queue.h"

namespace workfile_test {

struct taken {
  int code;
  int is_fermat;
  uint32_t exponent;
  int bit_min;
  int bit_max;
  uint64_t k_min;
  uint64_t k_max;
};

inline taken take_next(const char* work_file, int verbosity = 0) {
  taken t{};
  t.code = get_next_assignment(work_file, t.is_fermat, t.exponent, t.bit_min, t.bit_max, t.k_min, t.k_max,
                               verbosity);
  return t;
}

inline int update(const char* work_file, const taken& t, int bit_min_new) {
  return clear_assignment(work_file, t.is_fermat, t.exponent, t.bit_min, t.bit_max, t.k_min, t.k_max, bit_min_new);
}

}  // namespace workfile_test

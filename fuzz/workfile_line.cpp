// The work-file line parser on any bytes, read as the queue reads them: line by line with
// fgets from a file. Checks what every caller relies on: the tail lies inside the copy, the
// copy is the line as read, and a complete line's numbers are in range.
#include <cstring>

#include "fuzz_input.h"
#include "workfile/assignment_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  char line[LINE_BUFFER_SIZE];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    Assignment assignment{};
    char copy[LINE_BUFFER_SIZE] = {};
    char* tail = nullptr;
    const int code = parse_assignment_line(file, line, assignment, copy, &tail);
    fuzz::require(code >= LINE_OK && code <= LINE_COMMENT && code != LINE_END_OF_FILE);
    fuzz::require(std::strcmp(copy, line) == 0);
    if (code == LINE_OK || code == LINE_TOO_LONG) {
      fuzz::require(tail >= copy && tail <= copy + std::strlen(copy));
      fuzz::require(assignment.kind == KIND_DOUBLE_MERSENNE || assignment.kind == KIND_FERMAT);
      fuzz::require(assignment.bit_min >= 0 && assignment.bit_max <= 255 && assignment.bit_min < assignment.bit_max);
      fuzz::require(assignment.k_min == 0 || assignment.k_max == 0 || assignment.k_min <= assignment.k_max);
    }
  }
  std::fclose(file);
  return 0;
}

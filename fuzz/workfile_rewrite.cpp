// A whole work file of any bytes through the assignment loop's road: take the first
// runnable assignment, raise it one bit level, take it again, clear it. The raised line
// must be taken again as the same assignment at its new level; nothing may fail but the
// rare line that no form fits, which then stays as it was.
#include <string>

#include "fuzz_input.h"
#include "workfile/assignment_queue.h"
#include "workfile_queue_calls.h"

namespace {

constexpr const char* work_file = "worktodo.txt";

std::string contents() {
  std::string text;
  FILE* file = std::fopen(work_file, "rb");
  if (file == nullptr) std::abort();
  for (int c = 0; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

}  // namespace

using workfile_test::take_next;
using workfile_test::taken;
using workfile_test::update;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_file(work_file, data, size);
  taken t = take_next(work_file, 1);
  if (t.code != QUEUE_OK) return 0;
  if (t.bit_min + 1 < t.bit_max) {
    const std::string before = contents();
    const int modified = update(work_file, t, t.bit_min + 1);
    fuzz::require(modified == QUEUE_OK || modified == QUEUE_LINE_TOO_LONG);
    if (modified == QUEUE_LINE_TOO_LONG) {
      fuzz::require(contents() == before);
      return 0;
    }
    const taken again = take_next(work_file, 1);
    fuzz::require(again.code == QUEUE_OK && again.is_fermat == t.is_fermat && again.exponent == t.exponent &&
                  again.bit_min == t.bit_min + 1 && again.bit_max == t.bit_max && again.k_max == t.k_max);
    ++t.bit_min;
  }
  fuzz::require(update(work_file, t, 0) == QUEUE_OK);
  return 0;
}

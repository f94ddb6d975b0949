// A whole work file of any bytes through the assignment loop's road: take the first
// runnable assignment, raise it one bit level, take it again, clear it. The raised line
// must be taken again as the same assignment at its new level; nothing may fail but the
// rare line that no form fits, which then stays as it was.
#include <string>

#include "fuzz_input.h"
#include "workfile/assignment_queue.h"

namespace {

struct taken {
  int code;
  int is_fermat;
  uint32_t exponent;
  int bit_min;
  int bit_max;
  uint64_t k_min;
  uint64_t k_max;
};

taken take() {
  taken t{};
  t.code = get_next_assignment("worktodo.txt", t.is_fermat, t.exponent, t.bit_min, t.bit_max, t.k_min, t.k_max, 1);
  return t;
}

int update(const taken& t, int bit_min_new) {
  return clear_assignment("worktodo.txt", t.is_fermat, t.exponent, t.bit_min, t.bit_max, t.k_min, t.k_max,
                          bit_min_new);
}

std::string contents() {
  std::string text;
  FILE* file = std::fopen("worktodo.txt", "rb");
  if (file == nullptr) std::abort();
  for (int c = 0; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_file("worktodo.txt", data, size);
  taken t = take();
  if (t.code != QUEUE_OK) return 0;
  if (t.bit_min + 1 < t.bit_max) {
    const std::string before = contents();
    const int modified = update(t, t.bit_min + 1);
    fuzz::require(modified == QUEUE_OK || modified == QUEUE_LINE_TOO_LONG);
    if (modified == QUEUE_LINE_TOO_LONG) {
      fuzz::require(contents() == before);
      return 0;
    }
    const taken again = take();
    fuzz::require(again.code == QUEUE_OK && again.is_fermat == t.is_fermat && again.exponent == t.exponent &&
                  again.bit_min == t.bit_min + 1 && again.bit_max == t.bit_max && again.k_max == t.k_max);
    ++t.bit_min;
  }
  fuzz::require(update(t, 0) == QUEUE_OK);
  return 0;
}

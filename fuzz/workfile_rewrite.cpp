// A whole work file of any bytes through the assignment loop's road: take the first
// runnable assignment, raise it one bit level, take it again, clear it. The raised line
// must be taken again as the same assignment at its new level; nothing may fail but the
// rare line that no form fits, which then stays as it was.
//
// Then the same bytes as a work file to which a user appends while grel rewrites it: the
// first byte chooses the moment of the append, the second where the input splits into the
// file and the appended text. The rewritten file must be what a rewrite without the append
// gives, followed by the appended text whole.
#include <string>

#include "fuzz_input.h"
#include "support/workfile_queue_calls.h"
#include "workfile/assignment_queue.h"
#include "workfile/file_replace.h"

namespace {

constexpr const char* work_file = "worktodo.txt";
constexpr const char* unappended_file = "unappended.txt";

std::string contents(const char* name) {
  std::string text;
  FILE* file = std::fopen(name, "rb");
  if (file == nullptr) std::abort();
  for (int c = 0; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

constexpr replace_step append_steps[] = {
    replace_step::temp_opened, replace_step::work_file_copied, replace_step::temp_written,
    replace_step::temp_closed, replace_step::renamed,
};
replace_step append_step = replace_step::temp_opened;
std::string appended_text;
bool appended = false;

void append_at(replace_step step) {
  if (step != append_step || appended) return;
  FILE* file = std::fopen(work_file, "ab");
  if (file == nullptr) std::abort();
  std::fwrite(appended_text.data(), 1, appended_text.size(), file);
  std::fclose(file);
  appended = true;
}

}  // namespace

using workfile_test::take_next;
using workfile_test::taken;
using workfile_test::update;

namespace {

void rewrite_twice(const uint8_t* data, size_t size) {
  fuzz::write_file(work_file, data, size);
  taken t = take_next(work_file, 1);
  if (t.code != QUEUE_OK) return;
  if (t.bit_min + 1 < t.bit_max) {
    const std::string before = contents(work_file);
    const int modified = update(work_file, t, t.bit_min + 1);
    fuzz::require(modified == QUEUE_OK || modified == QUEUE_LINE_TOO_LONG);
    if (modified == QUEUE_LINE_TOO_LONG) {
      fuzz::require(contents(work_file) == before);
      return;
    }
    const taken again = take_next(work_file, 1);
    fuzz::require(again.code == QUEUE_OK && again.is_fermat == t.is_fermat && again.exponent == t.exponent &&
                  again.bit_min == t.bit_min + 1 && again.bit_max == t.bit_max && again.k_max == t.k_max);
    ++t.bit_min;
  }
  fuzz::require(update(work_file, t, 0) == QUEUE_OK);
}

void rewrite_while_appending(const uint8_t* data, size_t size) {
  if (size < 2) return;
  append_step = append_steps[data[0] % std::size(append_steps)];
  const size_t file_size = std::min<size_t>(data[1] * 4, size - 2);
  // The appended text begins a line of its own, as an `echo >>` adds it to a finished line.
  std::string before(reinterpret_cast<const char*>(data + 2), file_size);
  before += '\n';
  appended_text.assign(reinterpret_cast<const char*>(data + 2 + file_size), size - 2 - file_size);

  fuzz::write_file(unappended_file, reinterpret_cast<const uint8_t*>(before.data()), before.size());
  const taken t = take_next(unappended_file, 0);
  if (t.code != QUEUE_OK) return;
  const int bit_min_new = t.bit_min + 1 < t.bit_max ? t.bit_min + 1 : 0;
  const int unappended_code = update(unappended_file, t, bit_min_new);

  fuzz::write_file(work_file, reinterpret_cast<const uint8_t*>(before.data()), before.size());
  appended = false;
  set_replace_step_hook(append_at);
  const int code = update(work_file, t, bit_min_new);
  set_replace_step_hook(nullptr);
  fuzz::require(code == unappended_code);
  const std::string expected = (code == QUEUE_OK ? contents(unappended_file) : before) + (appended ? appended_text : "");
  fuzz::require(contents(work_file) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rewrite_twice(data, size);
  rewrite_while_appending(data, size);
  return 0;
}

// Runs a piece of grel in the test's own process as the entry would run it: what it
// printed, and the exit code when it ended the run with a grel_error.
#pragma once

#include <functional>
#include <string>

namespace grel_test {

struct entry_outcome {
  int exit_code;    // 0 when body returned; the process's status is its low 8 bits
  std::string out;  // standard output, the error's line included where it goes there
  std::string err;  // standard error
};

entry_outcome run_as_entry(const std::function<void()>& body);

}  // namespace grel_test

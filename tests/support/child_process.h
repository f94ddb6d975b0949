// Runs a piece of grel in a forked child, for code that ends the program: the exit
// code and what it printed on standard output.
#pragma once

#include <functional>
#include <string>

namespace grel_test {

struct child_outcome {
  int exit_code;  // 0 when body returned; 128 + signal number when the child was killed
  std::string out;
};

// A child that runs longer than ten seconds is killed.
child_outcome run_in_child(const std::function<void()>& body);

}  // namespace grel_test

// grel_error: how a part of grel ends the run. It throws one, and the entry catches it
// once, prints its message and ends with its exit code: no shut-down, no work-file
// update, as at once after any fatal condition. Nothing else ends the process but the
// entry and the second interrupt.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

class grel_error : public std::runtime_error {
 public:
  // The messages go to standard output, but for the sieve set-up's CUDA errors.
  enum class channel { standard_output, standard_error };

  // message is the whole text the user sees, line end included.
  explicit grel_error(const std::string& message, int exit_code = 1, channel where = channel::standard_output)
      : std::runtime_error(message), exit_code_(exit_code), where_(where) {}

  int exit_code() const { return exit_code_; }
  channel where() const { return where_; }

 private:
  int exit_code_;
  channel where_;
};

// What the entry does with a grel_error: prints its message where it goes and returns
// the exit code to end with.
inline int end_run(const grel_error& error) {
  std::fputs(error.what(), error.where() == grel_error::channel::standard_error ? stderr : stdout);
  return error.exit_code();
}

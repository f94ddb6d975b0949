// A program started in the background, for tests that watch its output while it runs
// and send it signals.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace grel_test {

class RunningProgram {
 public:
  // Starts program with args in directory cwd, with extra environment entries
  // ("NAME=value") replacing the test's own entries of those names, and no standard input.
  RunningProgram(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& cwd,
                 const std::vector<std::string>& extra_env);
  // A program still running is killed.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Reads output until done(standard output so far) holds, the program closes its
  // output or the timeout passes; returns whether done held.
  bool wait_for(const std::function<bool(const std::string&)>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

  void send_signal(int signal_number) const;

  // Reads the rest of the output and waits for the end.
  ProgramResult finish();

 private:
  // Waits up to timeout_ms for output and appends it; false once both pipes are closed.
  bool read_output(int timeout_ms);

  pid_t pid_;
  int out_fd_;
  int err_fd_;
  std::string out_;
  std::string err_;
  bool finished_ = false;
};

}  // namespace grel_test

// The command line: options into run_state, and what the program is to do next.
#pragma once

#include <string>

#include "driver/run_state.h"

enum class command_action {
  run,         // start up and work
  show_usage,  // "-h" was reached
  timer_test,  // "--timertest" was reached
  self_test,   // "-st": start up, then test the factor-test kernels
  fail,        // a bad argument; messages holds the error
};

struct command_line {
  command_action action;
  int device;            // CUDA device number, 0 unless "-d" gave one
  std::string messages;  // warnings and the error, in the order they arose, for standard output
};

// Examines the arguments from left to right and stops at the first one that decides
// the outcome ("-h", "--timertest" or an error). Sets verbosity and nocheck in state.
command_line parse_command_line(int argc, const char* const* argv, run_state& state);

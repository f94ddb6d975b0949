// Acting out a crash: an operation runs in a forked child that ends at once, without
// flushing or closing anything, when a file replacement reaches a chosen step.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "workfile/file_replace.h"

namespace crash_test {

inline constexpr int crashed_exit_code = 86;
inline replace_step crash_step = replace_step::temp_opened;

inline void crash_if_reached(replace_step step) {
  if (step == crash_step) _exit(crashed_exit_code);
}

// True when the child reached step and crashed there.
inline bool crashed_at(replace_step step, const std::function<void()>& operation) {
  crash_step = step;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    set_replace_step_hook(crash_if_reached);
    operation();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == crashed_exit_code;
}

inline constexpr replace_step every_step[] = {
    replace_step::temp_opened, replace_step::temp_written, replace_step::temp_flushed,
    replace_step::temp_synced, replace_step::temp_closed,  replace_step::renamed,
    replace_step::directory_synced,
};

// From the rename on, the new contents are in place.
inline bool replaced_at(replace_step step) { return step >= replace_step::renamed; }

}  // namespace crash_test

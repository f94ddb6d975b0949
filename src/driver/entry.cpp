// grel_main: the command line's action, start-up, the self-test or the work, and the exit code.
#include "driver/entry.h"

#include <cstdio>

#include "driver/assignment_loop.h"
#include "driver/command_line.h"
#include "driver/grel_error.h"
#include "driver/interrupts.h"
#include "driver/run_state.h"
#include "driver/shared_memory_check.h"
#include "driver/shut_down.h"
#include "driver/start_up.h"
#include "driver/timer.h"
#include "driver/usage.h"
#include "selftest/self_test.h"
#include "workfile/work_file_lock.h"

namespace {

// Start-up, then the self-test or the assignments; returns the exit code.
int run(run_state& state, const command_line& options) {
  if (const int exit_code = start_up(state, options.device); exit_code != 0) return exit_code;
  if (options.action == command_action::self_test) {
    const int exit_code = run_self_test(state);
    shut_down(state);
    return exit_code;
  }
  // The self-test has sieve sizes of its own; real work must fit the device with the
  // settings' sizes before anything is written.
  if (!factor_test_blocks_fit(state, options.device)) return 1;
  // Taken before any file is written, held to the end of the process.
  work_file_lock lock;
  if (!lock.take(state.work_file)) return 1;
  // A device failure ends the run at once: nothing is released, the work file stays.
  const run_end end = run_assignments(state);
  if (end == run_end::device_failed) return 1;
  shut_down(state);
  return end == run_end::failed ? 1 : 0;
}

}  // namespace

int grel_main(int argc, char** argv) {
  // The interrupt handler writes to the descriptor directly; whole lines of ours must
  // be out by then, also when standard output is a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  ignore_broken_pipes();

  // Static, so that the interrupt handler can still reach it while the process exits.
  static run_state state;
  run_state_init(state);
  const command_line options = parse_command_line(argc, argv, state);
  std::fputs(options.messages.c_str(), stdout);
  switch (options.action) {
    case command_action::show_usage:
      print_usage(argv[0]);
      return 0;
    case command_action::timer_test:
      timer_self_test();
      return 0;
    case command_action::fail:
      return 1;
    case command_action::run:
    case command_action::self_test:
      break;
  }

  // A fatal condition in any part ends the run here, as a device failure does: nothing
  // is released and the work file stays as it was.
  try {
    return run(state, options);
  } catch (const grel_error& error) {
    return end_run(error);
  }
}

// The values every field of run_state starts with, before the command line and grel.ini.
#include "driver/run_state.h"

#include <cstring>

// Assigns field by field, because the atomic quit makes the record unfit for one memset over the
// whole of it. A field added to run_state needs its own line here, or a record that is not static
// starts with an indeterminate value. grel_main calls this before parse_command_line fills the
// same record; a later call would wipe out the options.
void run_state_init(run_state& state) {
  state.h_RES = nullptr;
  state.d_RES = nullptr;
  state.is_fermat = 0;
  state.nocheck = 0;
  state.exponent = 0;
  state.bit_min = 0;
  state.bit_max = 0;
  state.bit_max_stage = 0;
  state.k_min = 0;
  state.k_max = 0;
  std::memset(state.work_file, 0, sizeof state.work_file);
  std::strcpy(state.results_file, "results.txt");
  state.checkpoints = 0;
  state.checkpoint_delay = 0;
  state.stop_after_factor = 0;
  std::memset(state.assignment_name, 0, sizeof state.assignment_name);
  state.gpusieve_size = 0;
  state.gpusieve_primes = 0;
  state.gpusieve_process_size = 0;
  state.gpusieve_primes_auto = 0;
  state.gpusieve_primes_stage = 0;
  // gpusieve_release hands these three to cudaFree even when gpusieve_init never ran, so they must
  // not start indeterminate.
  state.d_bitarray = nullptr;
  state.d_pinfo = nullptr;
  state.d_rowinfo = nullptr;
  state.print_mode = 0;
  state.timestamp_in_results = 0;
  state.quit.store(0);
  state.results_unwritten = 0;
  state.verbosity = 1;
  std::memset(state.progress_format, 0, sizeof state.progress_format);
  std::memset(state.progress_header, 0, sizeof state.progress_header);
  state.current_class = 0;
  state.class_blocks = 0;
  state.class_time_ms = 0;
  state.cpu_wait = -2.0f;
  state.header_countdown = 0;
  state.classes_done = 0;
  std::memset(state.kernel_name, 0, sizeof state.kernel_name);
  std::memset(state.v5_user_id, 0, sizeof state.v5_user_id);
  std::memset(state.computer_id, 0, sizeof state.computer_id);
}

// One stage: resumed from its checkpoint, run class by class with checkpoints, then its summary.
#include "tf/tf.h"

#include <cstdio>
#include <optional>

#include "checkpoint/checkpoint.h"
#include "driver/timer.h"
#include "gpusieve/gpusieve_init.h"
#include "gpusieve/gpusieve_launch.h"
#include "hostgpu/gpu_runtime.h"
#include "report/k_range_text.h"
#include "report/results.h"
#include "tf/candidate_space.h"
#include "tf/class_lanes.h"
#include "tf/kernel_selection.h"
#include "tf/process_class.h"
#include "tf/sieve_primes_choice.h"
#include "verify/verify_launch.h"

namespace {

// At verbosity 88 the stage ends at its first tested class above this one, which is
// processed but not counted.
constexpr int SHORT_RUN_LAST_CLASS = 10;

struct stage_start {
  int first_class;
  int factor_total;
  int classes_before_restart;
  bool summary_written;  // the stage is over; only its work-file update is left
};

int tested_classes_through(const run_state& state, uint64_t k_lo, int last_class) {
  int tested = 0;
  for (int c = 0; c <= last_class; ++c) tested += class_is_tested(state.is_fermat, state.exponent, k_lo, c);
  return tested;
}

// Where the stage goes on: after the last finished class of a valid checkpoint, or at class 0.
stage_start resume(run_state& state, uint64_t k_lo) {
  if (state.checkpoints != 1) return {0, 0, 0, false};
  int last_class = -1;
  int factor_total = 0;
  const checkpoint_status status = checkpoint_read(state.is_fermat, state.exponent, state.bit_min,
                                                   state.bit_max_stage, state.k_min, state.k_max, state.nocheck,
                                                   last_class, factor_total);
  checkpoint_clear_unusable(state.is_fermat, state.exponent, status);
  if (status != checkpoint_status::valid) return {0, 0, 0, false};
  std::printf("\nfound a valid checkpoint file!\n");
  if (last_class == CHECKPOINT_SUMMARY_WRITTEN) {
    if (state.verbosity >= 1) {
      std::printf("  the stage is finished and its results are in \"%s\"\n\n", state.results_file);
    } else {
      std::printf("\n");
    }
    return {NUM_CLASSES, factor_total, TESTED_CLASSES, true};
  }
  if (state.verbosity >= 1) {
    std::printf("  last finished class was: %d\n", last_class);
    std::printf("  found %d factor(s) already\n\n", factor_total);
  } else {
    std::printf("\n");
  }
  const int done = tested_classes_through(state, k_lo, last_class);
  state.classes_done = done;
  // A stage that stops at its first factor had stopped after the class that found it.
  const int first_class = state.stop_after_factor >= 2 && factor_total > 0 ? NUM_CLASSES : last_class + 1;
  return {first_class, factor_total, done, false};
}

void write_checkpoint(const run_state& state, int last_class, int factor_total) {
  checkpoint_write(state.is_fermat, state.exponent, state.bit_min, state.bit_max_stage, state.k_min, state.k_max,
                   last_class, factor_total);
}

// t in milliseconds, with the fields that the threshold s needs.
void print_duration(uint64_t t, uint64_t s) {
  if (s >= 86400000) std::printf("%llud ", static_cast<unsigned long long>(t / 86400000));
  if (s >= 3600000) std::printf("%2lluh ", static_cast<unsigned long long>(t / 3600000 % 24));
  if (s >= 60000) std::printf("%2llum ", static_cast<unsigned long long>(t / 60000 % 60));
  std::printf("%2llu.%03llus\n", static_cast<unsigned long long>(t / 1000 % 60),
              static_cast<unsigned long long>(t % 1000));
}

void print_time_summary(const timer_value& start, int classes_before_restart) {
  const auto elapsed = static_cast<uint64_t>(timer_elapsed_us(start)) / 1000;
  const auto left = static_cast<uint64_t>(TESTED_CLASSES - classes_before_restart);
  // A checkpoint of a finished stage leaves nothing to extrapolate from.
  const uint64_t estimate = left == 0 ? elapsed : elapsed * TESTED_CLASSES / left;
  if (classes_before_restart == 0) {
    std::printf("tf(): total time spent: ");
    print_duration(elapsed, estimate);
  } else {
    std::printf("tf(): time spent since restart:   ");
    print_duration(elapsed, estimate);
    std::printf("      estimated total time spent: ");
    print_duration(estimate, estimate);
  }
  std::printf("\n");
}

// The class on the whole device, and its CUDA failure.
class_report process_one_class(run_state& state, const k_range& range, int c) {
  const k_range own = class_k_range(range, c);
  const int factors = process_class(own.lo, own.hi, state);
  return {false, factors, cudaGetLastError()};
}

}  // namespace

int tf(run_state& state) {
  state.header_countdown = 0;
  const k_range range = effective_k_range(state.is_fermat, state.exponent, state.bit_min, state.bit_max_stage,
                                          state.k_min, state.k_max);
  std::printf("Starting trial factoring of %s in %s\n", state.assignment_name,
              k_range_text(range.lo, range.hi, state.bit_max_stage).c_str());

  timer_value start;
  timer_start(start);
  timer_value checkpoint_time = start;
  state.classes_done = 0;
  if (state.verbosity >= 1) {
    std::printf(" k_min = %llu\n", static_cast<unsigned long long>(range.lo));
    std::printf(" k_max = %llu\n", static_cast<unsigned long long>(range.hi));
  }
  choose_stage_kernel(state);
  if (state.gpusieve_primes_auto) state.gpusieve_primes_stage = stage_sieve_primes(state);
  // A launch that tests no candidate leaves the verification record as it was; the
  // launch check must then find a record of this number, not one of another number or
  // whatever the allocation held.
  write_stage_verification_record(state, range.lo);

  const stage_start from = resume(state, range.lo);
  if (from.summary_written) return from.factor_total;
  int factor_total = from.factor_total;
  std::optional<class_lanes> lanes;
  if (const int lane_count = class_lane_count(); lane_count > 1) {
    gpusieve_init(state);
    gpusieve_init_exponent(state);
    lanes.emplace(state, range.lo, range.hi, from.first_class, lane_count);
    if (!lanes->started()) lanes.reset();
  }
  int unsaved_class = -1;  // the last finished class, until a checkpoint holds it
  // Once a results line is lost, the checkpoint stays before its class, so that a restart
  // tests that class again and writes the line.
  const auto may_checkpoint = [&] { return state.checkpoints == 1 && state.results_unwritten == 0; };
  // An interrupt ends the stage at a class boundary; the finished classes stay done.
  const auto quit_stage = [&] {
    if (may_checkpoint() && unsaved_class >= 0) write_checkpoint(state, unsaved_class, factor_total);
    if (state.print_mode == 1) std::printf("\n");
    return TF_QUIT;
  };
  for (int c = from.first_class; c < NUM_CLASSES; ++c) {
    if (!class_is_tested(state.is_fermat, state.exponent, range.lo, c)) continue;
    state.current_class = c;
    if (state.quit.load() != 0) return quit_stage();
    ++state.classes_done;
    const class_report done = lanes ? lanes->report_next() : process_one_class(state, range, c);
    if (done.abandoned) {
      --state.classes_done;
      return quit_stage();
    }
    if (done.error != cudaSuccess) {
      std::printf("ERROR: cudaGetLastError() returned %d: %s\n", static_cast<int>(done.error),
                  cudaGetErrorString(done.error));
      return TF_CUDA_ERROR;
    }
    if (state.verbosity == VERBOSITY_SHORT_RUN && c > SHORT_RUN_LAST_CLASS) break;
    factor_total += done.factors;

    unsaved_class = c;
    if (may_checkpoint() && (done.factors > 0 ||
                                   timer_elapsed_us(checkpoint_time) / 1000000 > state.checkpoint_delay ||
                                   state.quit.load() != 0)) {
      timer_start(checkpoint_time);
      write_checkpoint(state, c, factor_total);
      unsaved_class = -1;
    }
    const bool stop_after_class = state.stop_after_factor >= 2 && factor_total > 0;
    std::fflush(nullptr);
    if (stop_after_class) break;
  }
  lanes.reset();
  if (state.print_mode == 1) std::printf("\n");

  report_run_summary(state, factor_total);
  // Until the work file records the stage, a restart finds its summary written and only
  // updates the work file. A stage with a lost line goes on from the checkpoint before it.
  if (may_checkpoint()) write_checkpoint(state, CHECKPOINT_SUMMARY_WRITTEN, factor_total);
  print_time_summary(start, from.classes_before_restart);
  return factor_total;
}

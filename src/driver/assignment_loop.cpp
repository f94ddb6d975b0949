// Takes assignment after assignment from the work file, runs its stages and records each there.
#include "driver/assignment_loop.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "checkpoint/checkpoint.h"
#include "tf/candidate_space.h"
#include "tf/tf.h"
#include "workfile/assignment_queue.h"

namespace {

// False when there is nothing (more) to run; failed is then set when the reason is an
// error: a work file that exists but cannot be read. A missing one is no more work.
bool take_assignment(run_state& state, bool& failed) {
  const int result = get_next_assignment(state.work_file, state.is_fermat, state.exponent, state.bit_min,
                                         state.bit_max, state.k_min, state.k_max, state.verbosity);
  switch (result) {
    case QUEUE_OK:
      return true;
    case QUEUE_CANT_OPEN:
      std::printf("ERROR: get_next_assignment(): can't open \"%s\"\n", state.work_file);
      failed = access(state.work_file, F_OK) == 0 || errno != ENOENT;
      return false;
    case QUEUE_NO_VALID_ASSIGNMENT:
      std::printf("ERROR: get_next_assignment(): no valid assignment found in \"%s\"\n", state.work_file);
      return false;
    default:
      std::printf("ERROR: get_next_assignment(): Unknown error (%d)\n", result);
      failed = true;
      return false;
  }
}

void announce_assignment(run_state& state) {
  // The name is filled in at every verbosity; only the message below depends on the level.
  std::snprintf(state.assignment_name, sizeof state.assignment_name, state.is_fermat ? "k*2^%u+1" : "MM%u",
                state.exponent);
  if (state.verbosity < 1) return;
  const k_range range =
      effective_k_range(state.is_fermat, state.exponent, state.bit_min, state.bit_max, state.k_min, state.k_max);
  const auto lo = static_cast<unsigned long long>(range.lo);
  const auto hi = static_cast<unsigned long long>(range.hi);
  // Factors between 2^70 and 2^71 have 71 bits, so 70 to 71 prints "71-bit", and 70 to 73 prints
  // "71 to 73 bit".
  if (state.bit_min + 1 == state.bit_max) {
    std::printf("got assignment: %s, k range %llu to %llu (%d-bit factors)\n", state.assignment_name, lo, hi,
                state.bit_max);
  } else {
    std::printf("got assignment: %s, k range %llu to %llu (%d to %d bit factors)\n", state.assignment_name, lo, hi,
                state.bit_min + 1, state.bit_max);
  }
}

void print_update_failure(int result, const char* work_file) {
  const char* prefix = "ERROR: clear_assignment() / modify_assignment(): ";
  switch (result) {
    case QUEUE_CANT_OPEN_WORKFILE:
      std::printf("%scan't open \"%s\"\n", prefix, work_file);
      break;
    case QUEUE_CANT_OPEN_TEMPFILE:
      std::printf("%scan't open \"%s\"\n", prefix, WORK_FILE_TEMP_NAME);
      break;
    case QUEUE_NOT_FOUND:
      std::printf("%sassignment not found in \"%s\"\n", prefix, work_file);
      break;
    case QUEUE_CANT_RENAME:
      std::printf("%scan't rename workfiles\n", prefix);
      break;
    default:
      std::printf("%sUnknown error (%d)\n", prefix, result);
      break;
  }
}

// Shares record_stage's return value with the QUEUE_ codes, so it must differ from all of them.
constexpr int STAGE_NOT_RECORDED = -1;

// Records a finished stage that found `factors`: the line goes when the assignment is
// done, else it starts at the next bit level. Returns the work-file update's result.
int record_stage(run_state& state, int factors) {
  // A stage whose results are not in the results file stays in the work file, to be run again.
  if (state.results_unwritten != 0) {
    std::printf("ERROR: results missing from \"%s\", \"%s\" is not updated\n", state.results_file, state.work_file);
    return STAGE_NOT_RECORDED;
  }
  // Raising the stage to bit_max makes the whole assignment count as done: the line is cleared
  // below, and the caller's increment then ends its loop.
  if (state.stop_after_factor > 0 && factors > 0) state.bit_max_stage = state.bit_max;
  // 0 asks for the line to be removed; another value becomes its new lower level. An assignment
  // from 70 to 73 passes 71, 72 and then 0.
  const int bit_min_new = state.bit_max_stage == state.bit_max ? 0 : state.bit_max_stage;
  // bit_min is still the finished stage's lower level here, because the caller advances it only
  // after this returns.
  const int result = clear_assignment(state.work_file, state.is_fermat, state.exponent, state.bit_min,
                                      state.bit_max, state.k_min, state.k_max, bit_min_new);
  if (result != QUEUE_OK) print_update_failure(result, state.work_file);
  return result;
}

}  // namespace

run_end run_assignments(run_state& state) {
  const bool short_run = state.verbosity == VERBOSITY_SHORT_RUN;
  // A short run only tries the set-up: it neither resumes from the checkpoint of a real
  // run nor replaces or deletes it.
  if (short_run) state.checkpoints = 0;
  bool failed = false;
  while (take_assignment(state, failed)) {
    announce_assignment(state);
    state.bit_max_stage = state.bit_max - state.bit_min > 1 ? state.bit_min + 1 : state.bit_max;
    int update_result = QUEUE_OK;
    while (state.quit.load() == 0 && state.bit_max_stage <= state.bit_max) {
      const int result = tf(state);
      if (result == TF_CUDA_ERROR) return run_end::device_failed;
      if (result == TF_QUIT) continue;
      // A short run searched a few classes of the stage only: nothing to record.
      if (short_run) {
        if (state.stop_after_factor > 0 && result > 0) break;
      } else {
        update_result = record_stage(state, result);
        // The finished stage's checkpoint lasts until the work file has recorded the stage,
        // so that a restart after a failed update only repeats the update, and one after a
        // lost results line goes on from the last class whose lines are in the file.
        if (state.checkpoints == 1 && update_result == QUEUE_OK) checkpoint_delete(state.is_fermat, state.exponent);
        // A stage whose results are lost ends the run; a failed work-file update lets the
        // assignment's stages go on, their results in the results file.
        if (update_result == STAGE_NOT_RECORDED) break;
      }
      state.bit_min = state.bit_max_stage;
      ++state.bit_max_stage;
    }
    if (update_result != QUEUE_OK) return run_end::failed;
    if (state.quit.load() != 0) break;
    // The work file still holds the assignment just tried; taking it again would never end.
    if (short_run) {
      std::printf("  verbosity 88: a short run, \"%s\" is left as it was\n", state.work_file);
      break;
    }
  }
  // Also a run ended by an interrupt failed when a factor line could not be written.
  return failed || state.results_unwritten != 0 ? run_end::failed : run_end::done;
}

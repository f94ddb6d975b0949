// The work: assignment after assignment from the work file, each one bit level at a time.
#pragma once

#include "driver/run_state.h"

// How a run ended: no more work or an interrupt; an error (a results line or a work-file
// update failed, or the work file cannot be read); or a device failure, after which the
// work file stays as it was and nothing may be released.
enum class run_end { done, failed, device_failed };

// Runs until no runnable assignment is left, an interrupt was requested, or a work-file
// update failed; each finished stage is recorded in the work file. At verbosity 88 the
// stages of the first assignment run a few classes each, and neither the work file nor
// the checkpoints are touched.
run_end run_assignments(run_state& state);

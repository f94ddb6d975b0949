// The work: assignment after assignment from the work file, each one bit level at a time.
#pragma once

#include "driver/run_state.h"

// Runs until no runnable assignment is left, an interrupt was requested, or a work-file
// update failed; each finished stage is recorded in the work file. Returns 0, or 1 when
// the device failed (the work file then stays as it was).
int run_assignments(run_state& state);

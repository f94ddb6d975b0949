// One stage of an assignment: every candidate of one bit level, class by class.
#pragma once

#include "driver/run_state.h"

// Runs the stage from bit_min to bit_max_stage: announces it, resumes from its
// checkpoint, processes the tested classes, writes the summary line, records in the
// checkpoint that it is written (the caller deletes the checkpoint once the work file
// records the stage) and prints the time spent. A checkpoint that records the summary
// as written ends the stage at once. Returns the stage's factor count, TF_QUIT after an
// interrupt request or TF_CUDA_ERROR when the device failed.
int tf(run_state& state);

// Everything between the command line and the first assignment.
#pragma once

#include "driver/run_state.h"

// Banner, GREL_HOST_ISA (host device), compile-time options, settings, the CUDA version
// and device checks, the result buffers and the interrupt handler. Returns 0 when grel is
// ready to work, otherwise the exit code to end with.
int start_up(run_state& state, int device);

// The progress line printed after every class, and its header.
#pragma once

#include "driver/run_state.h"

// Prints the header when header_countdown says it is due (before the first
// line of a stage and, in full print mode, every 20 lines), then the line built
// from progress_format, ended by "\n" in full mode and "\r" in compact mode.
void print_progress_line(run_state& state);

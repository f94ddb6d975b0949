// The end of a run that did not fail.
#pragma once

#include "driver/run_state.h"

// Releases the result buffers and the sieve buffers (which may never have been allocated).
void shut_down(run_state& state);

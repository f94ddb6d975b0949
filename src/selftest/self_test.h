// "-st": the self-test of the 51 factor-test kernels on the device grel starts up on.
#pragma once

#include "driver/run_state.h"

// Tests every kernel through the sieve, class processing and the launch check: around
// the published factors its stages hold, which must be found and named, and in runs
// where every launch's verification record is checked. Prints one line per kernel and
// a summary; touches no file. Returns the exit code: 0 when every kernel passed.
// GREL_SELFTEST_BREAK=<kernel name> changes that kernel's residues after each launch,
// to show a failing kernel.
int run_self_test(run_state& state);

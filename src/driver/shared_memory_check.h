// Whether the factor-test blocks that the sieve settings ask for fit the device's shared
// memory, checked before the first stage so that a size the device cannot run is named
// as a setting rather than met as a failed launch.
#pragma once

#include "driver/run_state.h"

// True when they fit; otherwise prints which value of GPUSieveProcessSize fits.
bool factor_test_blocks_fit(const run_state& state, int device);

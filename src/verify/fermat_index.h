// Which Fermat number a factor of a Fermat assignment divides.
#pragma once

#include "driver/run_state.h"

// The index m of the Fermat number F_m that factor record `index` of
// state.h_RES divides (driver/result_layout.h), for an assignment of exponent
// E = state.exponent: E - 2 or smaller.
int fermat_index(const run_state& state, int index);

// A run state set to one stage, bit_min to bit_min + 1, as the stage run sees it.
#pragma once

#include <cstdint>

#include "driver/run_state.h"

namespace grel_test {

// k_min = k_max = 0 is the whole stage.
inline run_state one_stage(int is_fermat, uint32_t exponent, int bit_min, uint64_t k_min, uint64_t k_max) {
  run_state state{};
  run_state_init(state);
  state.is_fermat = is_fermat;
  state.exponent = exponent;
  state.bit_min = bit_min;
  state.bit_max = bit_min + 1;
  state.bit_max_stage = bit_min + 1;
  state.k_min = k_min;
  state.k_max = k_max;
  return state;
}

}  // namespace grel_test

// Host side of the segment sieve and the bit-to-clear kernels: one function per step
// of class processing, each launching its kernel and waiting for the device.
#pragma once

#include <cstdint>

#include "driver/run_state.h"

// The number the step inverses in rowinfo were last computed for; all zero at start.
struct inverse_key {
  uint32_t exponent;
  int is_fermat;
  int bit_max_stage;

  bool operator==(const inverse_key&) const = default;
};

extern inverse_key gpusieve_inverse_key;

// Computes the step inverses of every sieving prime, unless they are already in place
// for (exponent, is_fermat, bit_max_stage).
void gpusieve_init_exponent(run_state& state);

// Every sieving prime's bit to clear for the first segment of a class starting at k.
void gpusieve_init_class(run_state& state, uint64_t k);

// Sieves the smaller of gpusieve_size and num bits (whole sieve blocks) into d_bitarray.
void gpusieve_sieve_segment(run_state& state, uint64_t num);

// Clears bits first .. end - 1 of the bit array: candidates beyond the class's last k.
void gpusieve_clear_tail(run_state& state, uint32_t first, uint32_t end);

// Moves every bit to clear on to the next segment, gpusieve_size candidates further.
void gpusieve_advance(run_state& state);

// The launch check: after each of the first launches of a class, the verification
// record the kernel left in words 80..99 of the result buffer is read back and its
// residue recomputed on the host.
#pragma once

#include <cstdint>

#include "driver/run_state.h"

// Copies the verification area from d_RES into h_RES and checks it: the candidate must
// be one the class choice and the sieve let through, and its residue 2^(2^n) mod q
// (n = exponent, or exponent - 2 for a Fermat number) must match. A record with
// residue 0 is skipped while fewer than 16 candidates were left (av). Any failure
// prints its line and ends the program with exit code 1.
void verify_launch(run_state& state, uint64_t av);

// Writes a verification record that checks out into words 80..99 of d_RES: the first
// candidate from k_first on that the class choice and the sieve keep, with its residue.
// Called at the start of a stage, so that a launch that tests no candidate, and so leaves
// the record as it was, never shows the check a record of another number.
void write_stage_verification_record(run_state& state, uint64_t k_first);

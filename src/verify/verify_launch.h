// The launch check: after each of the first launches of a class, the verification
// record the kernel left in words 80..99 of the result buffer is read back and its
// residue recomputed on the host.
#pragma once

#include <cstdint>
#include <string>

#include "driver/run_state.h"

// Copies the verification area from d_RES into h_RES and checks it: the candidate must
// be one the class choice and the sieve let through, and its residue 2^(2^n) mod q
// (n = exponent, or exponent - 2 for a Fermat number) must match. A record with
// residue 0 is skipped while fewer than 16 candidates were left (av). Any failure ends
// the run with its line and exit code 1 (grel_error).
void verify_launch(run_state& state, uint64_t av);

// What the launch check found in a verification record.
enum class launch_check_result { passed, skipped, class_problem, sieve_problem, exponentiation_failure };

struct launch_check_outcome {
  launch_check_result result;
  uint32_t divisor;  // for sieve_problem: the smallest sieved prime dividing the candidate
};

// The launch check without the ending: reads and checks the record as verify_launch
// does, with the same verbose line and warnings, and returns what it found.
launch_check_outcome check_launch(run_state& state, uint64_t av);

// The error line that verify_launch prints for a failed outcome; empty for the others.
std::string launch_check_error(const launch_check_outcome& outcome);

// Writes a verification record that checks out into words 80..99 of d_RES: the first
// candidate from k_first on that the class choice and the sieve keep, with its residue.
// Called at the start of a stage, so that a launch that tests no candidate, and so leaves
// the record as it was, never shows the check a record of another number.
void write_stage_verification_record(run_state& state, uint64_t k_first);

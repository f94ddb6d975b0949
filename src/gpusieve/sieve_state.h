// The GPU sieve's module state, kept for the whole run beside run_state.
#pragma once

#include <cstdint>

// Set once the sieve tables and the three device buffers exist.
extern int gpusieve_initialized;
// The automatic prime count, before adjustment, of the last set-up.
extern int gpusieve_last_auto_primes;
// The row count R of the tables in place: K = 54 + 256·R sieving primes.
extern uint32_t gpusieve_rows;

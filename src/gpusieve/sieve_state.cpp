// The GPU sieve's run-long state: set up or not, its last automatic prime count, its rows.
#include "gpusieve/sieve_state.h"

int gpusieve_initialized = 0;
int gpusieve_last_auto_primes = 0;
uint32_t gpusieve_rows = 0;

// The settings file "grel.ini" and the "Runtime options" report.
#pragma once

#include "driver/run_state.h"
#include "settings/settings_file.h"

inline constexpr const char* SETTINGS_FILE = "grel.ini";

// The range GPUSievePrimes is held to.
inline constexpr int SIEVE_PRIMES_MIN = 0;
inline constexpr int SIEVE_PRIMES_MAX = 1075000;

// Reads every setting from "grel.ini" in the current directory into state, in one
// read of the file and in the order of settings_keys(), with a warning and the default
// for each missing or out-of-range value, and prints the report lines from verbosity 1
// on. Returns 0; a WorkFile name longer than its field ends the run (grel_error, exit
// code 1).
int read_settings(run_state& state);
